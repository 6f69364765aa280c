/*
 * Runs the editor window's settings panels around one set of open flags and the store's active
 * surface. An edit in a docked panel becomes a store action or a mask request through the
 * callbacks given in the constructor; an edit in a detached window arrives as JSON and ends in the
 * same actions. State comes back through showState, which refreshes the open docked panels and
 * passes the active surface to the detached windows. A panel moved to its own window keeps its
 * open flag, so opening, refreshing and Escape check isDetached as well.
 */
#include "ui/panels/settings_panels.hpp"

#include <algorithm>

#include "host/panel_bus.hpp"
#include "ui/camera/qt_camera_source.hpp"
#include "ui/detached/detached_panels.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/key_handler.hpp"
#include "ui/panels/camera_panel.hpp"
#include "ui/panels/effects_panel.hpp"
#include "ui/panels/fractal_panel.hpp"
#include "ui/panels/generator_source.hpp"
#include "ui/panels/mask_panel.hpp"
#include "ui/panels/mask_requests.hpp"
#include "ui/panels/panel_side.hpp"
#include "ui/region_guard.hpp"
#include "ui/theme.hpp"

namespace velmora {

namespace {

// The camera has no window form, so it maps to nothing: detach() then returns early and
// isDetached() is false for it.
std::optional<PanelKind> detachable(SettingsPanels::Kind kind) {
    switch (kind) {
    case SettingsPanels::Kind::Effects: return PanelKind::Effects;
    case SettingsPanels::Kind::Fractal: return PanelKind::Fractal;
    case SettingsPanels::Kind::Mask: return PanelKind::Mask;
    case SettingsPanels::Kind::Camera: return std::nullopt;
    }
    return std::nullopt;
}

SettingsPanels::Kind kindOf(PanelKind kind) {
    switch (kind) {
    case PanelKind::Effects: return SettingsPanels::Kind::Effects;
    case PanelKind::Fractal: return SettingsPanels::Kind::Fractal;
    case PanelKind::Mask: return SettingsPanels::Kind::Mask;
    }
    return SettingsPanels::Kind::Effects;
}

// The panels Escape closes together; the camera is left out because handleEscape deals with it
// first.
constexpr SettingsPanels::Kind kSurfacePanels[] = {SettingsPanels::Kind::Effects, SettingsPanels::Kind::Fractal,
                                                   SettingsPanels::Kind::Mask};

} // namespace

bool ownsEscape(const QWidget* focus) {
    // Starts at the focused widget itself, so a mark on it or on an ancestor counts; a null focus
    // gives false.
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (w->property("ownsEscape").toBool()) return true;
    }
    return false;
}

bool keepsEscape(const QWidget* focus) { return ownsEscape(focus) || isTextField(focus); }

bool sceneHasAudio(const Scene& scene) { return scene.audio.path.has_value() || scene.audio.source == "mic"; }

SettingsPanels::SettingsPanels(SceneStore& store, FileDialogs& dialogs, QWidget* window, CameraSource* camera)
    : QObject(window), store_(store), dialogs_(dialogs), window_(window) {
    bus_ = new PanelBus(this);
    detached_ = new DetachedPanels(*bus_, window,
                                   {[this](PanelKind kind, const QJsonObject& change) { applyDetachedChange(kind, change); },
                                    [this] { convertActiveToGenerator(); },
                                    [this](PanelKind kind) { setOpen(kindOf(kind), false); }});
    effects_ = new EffectsPanel({[this](const EffectsPatch& patch) {
                                     // The target is looked up when the edit arrives, so the edit
                                     // goes to the surface active at that moment and is dropped
                                     // when there is none.
                                     if (const SurfacePtr s = store_.activeSurface()) store_.dispatch(action::SetSurfaceEffects{s->id, patch});
                                 },
                                 [this] { close(Kind::Effects); }, [this] { detach(Kind::Effects); }},
                                false, window);
    fractal_ = new FractalPanel({[this](action::SetSurfaceFractal change) {
                                     if (const SurfacePtr s = store_.activeSurface()) {
                                         // The panel does not decide the target: the id is filled
                                         // in here before the action is moved into the store.
                                         change.surfaceId = s->id;
                                         store_.dispatch(std::move(change));
                                     }
                                 },
                                 [this] { convertActiveToGenerator(); }, [this] { close(Kind::Fractal); },
                                 [this] { detach(Kind::Fractal); }},
                                false, window);
    mask_ = new MaskPanel({[this](const MaskRequest& request) { handleMaskRequest(store_, dialogs_, window_, request); },
                           [this] { close(Kind::Mask); }, [this] { detach(Kind::Mask); }},
                          false, window);
    if (!camera) {
        ownCamera_ = std::make_unique<QtCameraSource>();
        camera = ownCamera_.get();
    }
    cameraSource_ = camera;
    camera_ = new CameraPanel(*camera, {[this] { close(Kind::Camera); }}, window);
    for (FloatingPanel* p : {static_cast<FloatingPanel*>(effects_), static_cast<FloatingPanel*>(fractal_),
                             static_cast<FloatingPanel*>(mask_), static_cast<FloatingPanel*>(camera_)})
        connect(&p->region(), &RegionGuard::reloadRequested, this, &SettingsPanels::reloadRequested);
}

// The camera panel goes before the source it watches.
SettingsPanels::~SettingsPanels() {
    // As a child of the window, the panel would otherwise outlive this object and ownCamera_,
    // which is freed with the members after this body. Deleting it by hand also takes it off the
    // window's child list, so it is not deleted twice.
    delete camera_;
    camera_ = nullptr;
}

FloatingPanel& SettingsPanels::panel(Kind kind) const {
    switch (kind) {
    case Kind::Effects: return *effects_;
    case Kind::Fractal: return *fractal_;
    case Kind::Mask: return *mask_;
    case Kind::Camera: return *camera_;
    }
    return *effects_;
}

// Shows the store's active surface, which may be null, inside the panel's run(), and places the
// panel only once its content is up to date.
void SettingsPanels::refresh(Kind kind) {
    const SurfacePtr surface = store_.activeSurface();
    switch (kind) {
    case Kind::Effects: effects_->run([&] { effects_->showSurface(surface); }); break;
    case Kind::Fractal: fractal_->run([&] { fractal_->showSurface(surface, sceneHasAudio(*store_.scene())); }); break;
    case Kind::Mask: mask_->run([&] { mask_->showSurface(surface); }); break;
    case Kind::Camera: camera_->run([&] { camera_->showSurface(surface); }); break;
    }
    panel(kind).place(window_->size());
}

void SettingsPanels::setOpen(Kind kind, bool open) {
    // openChanged stands for a real change, so when close() arrives here after the detached
    // window's callback has already cleared the flag, nothing more is emitted.
    if (open_[static_cast<std::size_t>(kind)] == open) return;
    open_[static_cast<std::size_t>(kind)] = open;
    emit openChanged();
}

void SettingsPanels::open(Kind kind) {
    if (isDetached(kind)) {
        detach(kind); // brings its window forward
        return;
    }
    if (kind == Kind::Camera && isOpen(kind)) return; // a second request would restart the stream
    refresh(kind);
    // Only a hidden panel picks a side; one already showing keeps its side when open() is called
    // again.
    if (kind != Kind::Camera && !panel(kind).isVisible()) chooseSide(panel(kind));
    panel(kind).open();
    // The stream starts after the panel is open, and the flag is set last, so openChanged
    // listeners find both steps done.
    if (kind == Kind::Camera) camera_->run([this] { camera_->start(); });
    setOpen(kind, true);
}

void SettingsPanels::close(Kind kind) {
    if (const auto d = detachable(kind); d && detached_->isDetached(*d)) detached_->close(*d);
    if (kind == Kind::Camera) camera_->stop();
    panel(kind).close();
    setOpen(kind, false);
}

bool SettingsPanels::isOpen(Kind kind) const { return open_[static_cast<std::size_t>(kind)]; }

bool SettingsPanels::anyOpen() const {
    return isOpen(Kind::Effects) || isOpen(Kind::Fractal) || isOpen(Kind::Mask);
}

void SettingsPanels::closeAll() {
    for (Kind kind : {Kind::Effects, Kind::Fractal, Kind::Mask, Kind::Camera}) {
        if (isOpen(kind)) close(kind);
    }
}

void SettingsPanels::detach(Kind kind) {
    const auto d = detachable(kind);
    if (!d) return;
    // The docked form gives way to the window, which gets the state at once.
    panel(kind).close();
    detached_->showState(store_.activeSurface(), sceneHasAudio(*store_.scene()));
    detached_->detach(*d);
    // For an open docked panel the flag is already true and nothing is emitted; detaching a closed
    // one directly marks it open.
    setOpen(kind, true);
}

bool SettingsPanels::isDetached(Kind kind) const {
    const auto d = detachable(kind);
    return d && detached_->isDetached(*d);
}

void SettingsPanels::showState(const AppState& state) {
    for (Kind kind : {Kind::Effects, Kind::Fractal, Kind::Mask, Kind::Camera}) {
        // The docked form of a detached panel is hidden, so it is skipped here; open() refreshes
        // it when it is next shown docked.
        if (isOpen(kind) && !isDetached(kind)) refresh(kind);
    }
    detached_->showState(store_.activeSurface(), sceneHasAudio(*state.scene));
}

void SettingsPanels::chooseSide(FloatingPanel& p) {
    // The left place begins past the side panel, or its rail.
    int leftX = theme::kPanelMargin;
    for (const char* name : {"floating-panel", "panel-rail"}) {
        const auto* w = window_->findChild<QWidget*>(QString::fromLatin1(name));
        // mapTo turns the widget's right edge into window coordinates: a visible side panel
        // spanning x 16 to 316 gives 316 plus the margin. Hidden widgets do not count, and max
        // keeps the edge furthest right.
        if (w && w->isVisible()) leftX = std::max(leftX, w->mapTo(window_, QPoint(w->width(), 0)).x() + theme::kPanelMargin);
    }
    // A home left from an earlier opening would steer the first place(), so it is cleared
    // beforehand; the size() and y() that go into the new home are read after that placing.
    p.setHome(std::nullopt);
    p.place(window_->size()); // its size, and its usual place
    const SurfacePtr surface = store_.activeSurface();
    p.setHome(settingsPanelPosition(window_->size(), p.size(), p.y(), FloatingPanel::kRight, leftX, surface.get()));
    p.place(window_->size());
}

void SettingsPanels::place(QSize windowSize) {
    for (Kind kind : {Kind::Effects, Kind::Fractal, Kind::Mask, Kind::Camera}) panel(kind).place(windowSize);
}

bool SettingsPanels::handleEscape(QWidget* focus) {
    // The camera aid takes the key before anything else, a text field or a
    // drop-down list outside it included: its picture covers the output, and
    // Escape is the way out of it wherever the keyboard happens to be.
    if (isOpen(Kind::Camera)) {
        close(Kind::Camera);
        return true;
    }
    if (keepsEscape(focus)) return false;
    bool closed = false;
    for (Kind kind : kSurfacePanels) {
        if (isOpen(kind) && !isDetached(kind)) {
            close(kind);
            closed = true;
        }
    }
    return closed;
}

void SettingsPanels::convertActiveToGenerator() {
    const SurfacePtr surface = store_.activeSurface();
    if (!surface) return;
    // A surface that already shows a generator keeps its settings. The dispatch comes before
    // open(), whose refresh reads the active surface from the store again.
    if (surface->source->kind != SourceKind::Fractal) store_.dispatch(action::SetSurfaceSource{surface->id, defaultGeneratorSource()});
    open(Kind::Fractal);
}

void SettingsPanels::applyDetachedChange(PanelKind kind, const QJsonObject& change) {
    const SurfacePtr surface = store_.activeSurface();
    if (!surface) return;
    switch (kind) {
    case PanelKind::Effects: store_.dispatch(action::SetSurfaceEffects{surface->id, effectsPatchFromJson(change)}); break;
    case PanelKind::Fractal: {
        action::SetSurfaceFractal a = fractalChangeFromJson(change);
        a.surfaceId = surface->id;
        store_.dispatch(std::move(a));
        break;
    }
    case PanelKind::Mask:
        // A message that yields no mask request is dropped without touching the store.
        if (const auto request = maskRequestFromJson(change)) handleMaskRequest(store_, dialogs_, window_, *request);
        break;
    }
}

} // namespace velmora
