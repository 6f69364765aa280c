#pragma once

// One protected zone in the zones section: its icon, its name (renamed in
// place by a double click), its kind word and its two switches. A click on
// the row, or Enter or Space on the focused row, makes the zone active.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "scene/scene_store.hpp"
#include "ui/panels/name_field.hpp"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;

namespace velmora {

class ElidedLabel;
class SceneStore;
class StateButton;

class ZoneRow : public QFrame {
    Q_OBJECT
public:
    // `toggleEnabled` switches the zone on or off: besides the action, the
    // window keeps its warning about zones switched off.
    ZoneRow(SceneStore& store, std::function<void(const ExclusionZone&)> toggleEnabled, const ZonePtr& zone, QWidget* parent);

    const std::string& zoneId() const { return id_; }

    // Touches only what changed since the last call.
    void showZone(const ZonePtr& zone, bool active);

    void select();
    void startRenaming();
    // Ends editing without committing.
    void cancelRenaming();
    bool isRenaming() const { return naming_.active(); }
    NameField* nameField() const { return naming_.field(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SceneStore& store_;
    std::function<void(const ExclusionZone&)> toggleEnabled_;
    std::string id_;
    ZonePtr zone_;
    bool active_ = false;
    bool pressed_ = false;

    QHBoxLayout* layout_ = nullptr;
    QLabel* icon_ = nullptr;
    ElidedLabel* name_ = nullptr;
    QLabel* kind_ = nullptr;
    StateButton* enabled_ = nullptr;
    StateButton* locked_ = nullptr;
    NameEditing naming_{this, [this](const QString& name) { store_.dispatch(action::SetMaskName{id_, name.toStdString()}); }};
};

} // namespace velmora
