#pragma once

// The "Zones protégées" section of the scene list: one compact row per zone,
// the active zone's editor under them, and the footer that adds, duplicates
// and deletes zones. Every change is a scene action; the section keeps only
// which name is being edited, which vanishes when it is hidden.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "ui/confirm_dialog.hpp"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace velmora {

class SceneStore;
class ZoneEditor;
class ZoneRow;

class ZoneList : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> addZone; // the window's Ctrl+M operation
        // The window's warning about zones switched off from here.
        std::function<void(const std::string& id, const QString& name)> noteZoneDisabled;
        std::function<void(const std::string& id)> noteZoneEnabled;
        // The window's confirmation, asked before a zone is removed.
        std::function<void(ConfirmRequest)> confirm;
    };

    ZoneList(SceneStore& store, Callbacks callbacks, QWidget* parent = nullptr);

    // Called after every state change; rows are kept and updated in place.
    void showScene(const Scene& scene);

    ZoneRow* row(const std::string& zoneId) const;
    ZoneEditor* editor() const { return editor_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void toggleEnabled(const ExclusionZone& zone);
    void duplicateActive();
    void removeActive();

    SceneStore& store_;
    Callbacks callbacks_;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<ZoneRow*> rows_; // in the scene's order
    ZoneEditor* editor_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QPushButton* remove_ = nullptr;
};

} // namespace velmora
