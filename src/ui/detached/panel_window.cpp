/*
 * Hosts one settings panel in its own window and ties it to the main window by bus messages alone.
 * The constructor shows a waiting text and repeats a ready message until a state for its kind
 * arrives. That state stops the timer, builds the panel and fills it; later states refill the same
 * panel. Edits go the other way, from the panel's callbacks through JSON to send().
 */
#include "ui/detached/panel_window.hpp"

#include "host/panel_bus.hpp"
#include "ui/panels/effects_panel.hpp"
#include "ui/panels/fractal_panel.hpp"
#include "ui/panels/mask_panel.hpp"
#include "ui/panels/settings_panels.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

PanelWindow::PanelWindow(PanelKind kind, PanelBus& bus, QWidget* owner)
    : QWidget(owner, Qt::Window), kind_(kind), bus_(bus) {
    setObjectName(panelWindowLabel(kind));
    setWindowTitle(panelWindowTitle(kind));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground, true);
    resize(kSize);
    setMinimumSize(kMinimumSize);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    waiting_ = new QLabel(QStringLiteral("Connexion à la fenêtre principale..."), this);
    waiting_->setObjectName(QStringLiteral("detached-loading"));
    waiting_->setAlignment(Qt::AlignCenter);
    waiting_->setWordWrap(true);
    layout_->addWidget(waiting_);

    // Connected before the first ready message goes out, so that an immediate answer is not
    // missed.
    connect(&bus_, &PanelBus::message, this, &PanelWindow::onMessage);
    connect(&ping_, &QTimer::timeout, this, [this] { send(panel_event::kReady); });
    ping_.start(kPingMs);
    send(panel_event::kReady);
}

void PanelWindow::send(const QString& event, const QJsonObject& extra) {
    QJsonObject payload = extra;
    // Inserted after the copy of extra, so the window's own kind replaces any "kind" already
    // there.
    payload.insert(QLatin1String("kind"), panelKindName(kind_));
    bus_.send(event, payload);
}

void PanelWindow::onMessage(const QString& event, const QJsonObject& payload) {
    // States for other kinds are dropped, which lets several panel windows listen on one bus.
    if (event != panel_event::kState || payload.value(QLatin1String("kind")).toString() != panelKindName(kind_)) return;
    ping_.stop();
    showState(payload);
}

void PanelWindow::buildPanel() {
    // The panel's callbacks capture this lambda by value, since the local is gone by the time they
    // run.
    const auto change = [this](const QJsonObject& body) {
        QJsonObject payload;
        payload.insert(QLatin1String("change"), body);
        send(panel_event::kChange, payload);
    };
    const auto closeWindow = [this] { close(); };
    switch (kind_) {
    case PanelKind::Effects:
        panel_ = new EffectsPanel({[change](const EffectsPatch& patch) { change(effectsPatchToJson(patch)); }, closeWindow, {}},
                                  true, this);
        break;
    case PanelKind::Fractal:
        panel_ = new FractalPanel({[change](const action::SetSurfaceFractal& c) { change(fractalChangeToJson(c)); },
                                   [this] { send(panel_event::kConvert); }, closeWindow, {}},
                                  true, this);
        break;
    case PanelKind::Mask:
        panel_ = new MaskPanel({[change](const MaskRequest& request) { change(maskRequestToJson(request)); }, closeWindow, {}},
                               true, this);
        break;
    }
    layout_->removeWidget(waiting_);
    // Hidden but not deleted, so waitingText() keeps returning a valid label.
    waiting_->hide();
    layout_->addWidget(panel_);
    panel_->show();
}

// Builds the panel on the first state only. A "surface" that is missing, not an object or refused
// by surfaceFromJson reaches the panel as null.
void PanelWindow::showState(const QJsonObject& payload) {
    if (!panel_) buildPanel();
    const QJsonValue record = payload.value(QLatin1String("surface"));
    const SurfacePtr surface = record.isObject() ? surfaceFromJson(record.toObject()) : nullptr;
    const bool hasSceneAudio = payload.value(QLatin1String("hasSceneAudio")).toBool();
    panel_->run([&] {
        switch (kind_) {
        // The casts hold because buildPanel chose the class from the same kind_, which does not
        // change after construction.
        case PanelKind::Effects: static_cast<EffectsPanel*>(panel_)->showSurface(surface); break;
        case PanelKind::Fractal: static_cast<FractalPanel*>(panel_)->showSurface(surface, hasSceneAudio); break;
        case PanelKind::Mask: static_cast<MaskPanel*>(panel_)->showSurface(surface); break;
        }
    });
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    // Set before the base class handles the close, as WA_DeleteOnClose then schedules the deletion
    // and isClosing() must already tell.
    closing_ = true;
    QWidget::closeEvent(event);
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
    // Escape anywhere in the panel closes it, unless a text field or an
    // open list keeps the key.
    if (event->key() == Qt::Key_Escape && !keepsEscape(focusWidget())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora
