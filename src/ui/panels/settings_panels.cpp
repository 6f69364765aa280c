#include "ui/panels/settings_panels.hpp"

#include "ui/file_dialogs.hpp"
#include "ui/key_handler.hpp"
#include "ui/panels/effects_panel.hpp"
#include "ui/panels/mask_panel.hpp"
#include "ui/panels/mask_requests.hpp"
#include "ui/region_guard.hpp"

namespace velmora {

bool ownsEscape(const QWidget* focus) {
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (w->property("ownsEscape").toBool()) return true;
    }
    return false;
}

bool keepsEscape(const QWidget* focus) { return ownsEscape(focus) || isTextField(focus); }

SettingsPanels::SettingsPanels(SceneStore& store, FileDialogs& dialogs, QWidget* window)
    : QObject(window), store_(store), window_(window) {
    // The detach buttons wait for the detached windows; until then the
    // panels have none.
    effects_ = new EffectsPanel({[this](const EffectsPatch& patch) {
                                     if (const SurfacePtr s = store_.activeSurface()) store_.dispatch(action::SetSurfaceEffects{s->id, patch});
                                 },
                                 [this] { close(Kind::Effects); }, {}},
                                false, window);
    mask_ = new MaskPanel({[this, &dialogs](const MaskRequest& request) { handleMaskRequest(store_, dialogs, window_, request); },
                           [this] { close(Kind::Mask); }, {}},
                          false, window);
    for (FloatingPanel* p : {static_cast<FloatingPanel*>(effects_), static_cast<FloatingPanel*>(mask_)})
        connect(&p->region(), &RegionGuard::reloadRequested, this, &SettingsPanels::reloadRequested);
}

FloatingPanel& SettingsPanels::panel(Kind kind) const {
    if (kind == Kind::Effects) return *effects_;
    return *mask_;
}

void SettingsPanels::refresh(Kind kind) {
    const SurfacePtr surface = store_.activeSurface();
    if (kind == Kind::Effects) {
        effects_->run([&] { effects_->showSurface(surface); });
    } else {
        mask_->run([&] { mask_->showSurface(surface); });
    }
    panel(kind).place(window_->size());
}

void SettingsPanels::open(Kind kind) {
    refresh(kind);
    panel(kind).open();
}

void SettingsPanels::close(Kind kind) { panel(kind).close(); }

bool SettingsPanels::isOpen(Kind kind) const { return panel(kind).isVisible(); }

bool SettingsPanels::anyOpen() const { return isOpen(Kind::Effects) || isOpen(Kind::Mask); }

void SettingsPanels::closeAll() {
    close(Kind::Effects);
    close(Kind::Mask);
}

void SettingsPanels::showState(const AppState&) {
    for (Kind kind : {Kind::Effects, Kind::Mask}) {
        if (isOpen(kind)) refresh(kind);
    }
}

void SettingsPanels::place(QSize windowSize) {
    for (Kind kind : {Kind::Effects, Kind::Mask}) panel(kind).place(windowSize);
}

bool SettingsPanels::handleEscape(QWidget* focus) {
    if (!anyOpen() || keepsEscape(focus)) return false;
    closeAll();
    return true;
}

} // namespace velmora
