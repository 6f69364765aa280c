#pragma once

// The project file behind the scene: saving in place or under a new name,
// loading another project (after a confirmation when changes would be lost),
// the check for files that went missing, and the saved scene that
// "modifié" compares with.
//
// Threading: interface thread only.

#include "host/key_value_store.hpp"
#include "host/scene_persistence.hpp"
#include "scene/scene_store.hpp"
#include "ui/confirm_dialog.hpp"
#include "ui/file_dialogs.hpp"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

class ProjectFiles {
public:
    struct Hooks {
        std::function<void(const QString&)> showError;
        std::function<void()> clearError;
        std::function<void()> saved;  // just written
        std::function<void()> loaded; // just read and in place
        std::function<QString()> error; // the banner's error now
    };

    // `memory`: the per-user storage that keeps the project path and saved
    // scene beside the autosave, across restarts; null keeps them in this
    // object only. `resumed`: what it held when the scene was restored.
    ProjectFiles(SceneStore& store, FileDialogs& dialogs, ConfirmDialog& confirm, QWidget* dialogParent, Hooks hooks,
                 KeyValueStore* memory = nullptr, std::optional<ProjectRecord> resumed = std::nullopt);

    void save(bool saveAs);
    void load();
    // "Nouveau projet": an empty scene with no project behind it, after a
    // confirmation when changes would be lost.
    void startNew();
    // Right after start: reads the project named on the command line as
    // load() reads the file chosen in its dialog, or else checks the restored
    // scene for missing files. When the project cannot be read the restored
    // scene stays, after its own check, and the load error is the message
    // left in the banner.
    void start(const std::optional<QString>& project);
    // Says which files are gone (their references are kept), or takes back
    // its own message once none is.
    void checkMissingFiles();

    bool isModified() const;
    std::optional<QString> path() const { return path_; }

private:
    void read();
    void place(Scene scene, const QString& path);
    void remember(const std::optional<QString>& path, ScenePtr saved);

    SceneStore& store_;
    FileDialogs& dialogs_;
    ConfirmDialog& confirm_;
    QWidget* dialogParent_;
    Hooks hooks_;
    KeyValueStore* memory_;
    std::optional<QString> path_;
    ScenePtr saved_;
    QString missingMessage_; // the check's message last shown
};

} // namespace velmora
