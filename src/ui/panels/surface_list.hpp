#pragma once

// The surfaces section of the scene list: every surface, front-most first,
// with its source, opacity and row buttons; the source menu and colour
// picker of one row at a time; the frame tools of the active surface; and
// the add, duplicate and delete buttons. Every change is a scene action or
// a window operation; the list itself keeps only which row's source menu is
// open and which name is being edited, and both vanish when it is hidden.
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "ui/camera/camera_source.hpp"
#include "ui/media_failures.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class FileDialogs;
class SceneStore;
class SurfaceRow;

class SurfaceList : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> addSurface;       // the window's "N": limit, placement, new id
        std::function<void()> duplicateSurface; // the window's "D"
        std::function<void()> removeSurface;    // the window's "Suppr": confirmation, then removal
        std::function<void(bool all)> resetSurfaces;
        std::function<void(bool all)> fitSurfaces;
        std::function<void()> openEffects;      // called after the row selected its surface
        std::function<void()> openMask;
        std::function<void()> openGenerator;
        std::function<void(const QString&)> showError;
        std::function<void()> filesFound; // after "Rechercher…": the missing-file banner is brought up to date
        // The cameras and capture devices "Entrée en direct…" offers.
        std::function<std::vector<CameraSource::Device>()> liveDevices;
    };
    SurfaceList(SceneStore& store, FileDialogs& dialogs, Callbacks callbacks, QWidget* parent = nullptr);
    ~SurfaceList() override;
    void showScene(const Scene& scene); // the window calls it after every state change
    // The surfaces whose file failed: their rows say so (after showScene).
    void showFailures(const MediaFailureMap& failures);
    void startRenaming();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    SurfaceRow* rowOf(const std::string& id) const;
    SurfaceRow* makeRow(const SurfacePtr& surface);
    void syncRows(const Scene& scene);
    void showTools(const Scene& scene);
    void requestMenu(const std::string& id, bool toggle);
    void closeMenu(bool giveFocusBack);
    void chooseFile(const std::string& id);
    void openGeneratorFor(const std::string& id);
    void chooseLive(const std::string& id);
    void showLiveStatus(const QString& surfaceId);

    SceneStore& store_;
    FileDialogs& dialogs_;
    Callbacks callbacks_;

    QWidget* toolbar_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* fit_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QPushButton* remove_ = nullptr;

    std::vector<SurfaceRow*> order_; // as shown: front-most first
    std::optional<std::string> activeId_;
    std::optional<std::string> menuId_;
    QMetaObject::Connection focusWatch_;
};

} // namespace velmora
