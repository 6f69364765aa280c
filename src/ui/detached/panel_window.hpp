#pragma once

// A detached settings panel in a window of its own, typically on the
// laptop's screen while the main window fills the projector. It holds no
// scene: until the main window's first "panel:state" it shows
// "Connexion à la fenêtre principale..." and asks with "panel:ready" at once
// and every 500 ms; then it shows its panel in the detached form for the
// surface the main window last sent, and sends every change back as
// "panel:change" (the generator panel's conversion as "panel:convert").
// The panel's close button or Escape closes the window; the window then
// deletes itself, which the main window takes as the panel closing.
//
// Threading: interface thread only.

#include "ui/detached/panel_messages.hpp"

#include <QTimer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace velmora {

class FloatingPanel;
class PanelBus;

class PanelWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPingMs = 500;
    static constexpr QSize kSize{360, 640};
    static constexpr QSize kMinimumSize{300, 320};

    // A top-level window: owned by `owner` when given (it stays above it and
    // closes with it), free-standing otherwise.
    PanelWindow(PanelKind kind, PanelBus& bus, QWidget* owner);

    PanelKind kind() const { return kind_; }
    bool hasState() const { return panel_ != nullptr; }
    // Null until the first state arrived.
    FloatingPanel* panel() const { return panel_; }
    QLabel* waitingText() const { return waiting_; }
    // Closed, and about to be deleted: no longer a window to reuse.
    bool isClosing() const { return closing_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onMessage(const QString& event, const QJsonObject& payload);
    void showState(const QJsonObject& payload);
    void buildPanel();
    void send(const QString& event, const QJsonObject& extra = {});

    PanelKind kind_;
    PanelBus& bus_;
    QVBoxLayout* layout_ = nullptr;
    QLabel* waiting_ = nullptr;
    FloatingPanel* panel_ = nullptr;
    QTimer ping_;
    bool closing_ = false;
};

} // namespace velmora
