#pragma once

// MIDI learn's half on screen: while it runs, a press on a panel control
// that carries a remote mark (a slider, a switch, a button) names that
// control instead of moving it, and Escape ends learning. Panels mark their
// controls with the dynamic property "velmoraRemote":
//   "/velmora/play"            an address of the remote's table
//   "surface:ID/opacity"       a control of surface ID (its row is read now)
//   "active/effects/blur"      a control of the active surface
//
// Threading: interface thread only.

#include "scene/records.hpp"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace velmora {

// The address the control `widget` (or the nearest marked widget holding
// it) drives in `scene`; nothing for an unmarked widget or a surface gone.
std::optional<std::string> remoteAddressOf(const QWidget* widget, const Scene& scene);

class MidiLearn : public QObject {
    Q_OBJECT
public:
    using SceneOf = std::function<ScenePtr()>;
    explicit MidiLearn(SceneOf scene, QObject* parent = nullptr);
    ~MidiLearn() override;

    void start();
    void stop();
    bool isActive() const { return active_; }

signals:
    void touched(const std::string& address);
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SceneOf scene_;
    bool active_ = false;
};

} // namespace velmora
