/*
 * Saves, opens and starts projects, and tells whether the scene differs from its saved state.
 * isModified compares the store's scene with saved_, which remember() replaces together with path_
 * after a save, a load or a new project. load() and startNew() replace the scene, so they ask
 * first when it is modified and go on from the dialog's callback. Files that are read go through
 * place(), whether picked in the dialog or given to start().
 */
#include "ui/project_files.hpp"

#include "scene/missing_files.hpp"
#include "scene/scene_equality.hpp"
#include "scene/scene_file.hpp"
#include "ui/missing_media.hpp"
#include "ui/window_texts.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmora {

namespace {

const FileFilter kProjectFilter{QStringLiteral("Projet Velmora"), {QStringLiteral("velmora")}};

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Gives nullopt when the file cannot be opened; the callers then report a failed load and leave
// the current scene alone.
std::optional<Scene> readProjectFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return readSceneText(file.readAll().toStdString());
}

} // namespace

ProjectFiles::ProjectFiles(SceneStore& store, FileDialogs& dialogs, ConfirmDialog& confirm, QWidget* dialogParent, Hooks hooks,
                           KeyValueStore* memory, std::optional<ProjectRecord> resumed)
    : store_(store), dialogs_(dialogs), confirm_(confirm), dialogParent_(dialogParent), hooks_(std::move(hooks)), memory_(memory),
      saved_(store.scene()) {
    // Without a record, the scene already in the store counts as saved. With one, the comparison
    // is against the recorded scene, so edits made since that save still show as modified.
    if (resumed) {
        path_ = QString::fromStdString(resumed->path);
        saved_ = std::make_shared<const Scene>(std::move(resumed->saved));
    }
}

// The snapshot must not be null, as isModified dereferences it. Without a path the stored record
// is forgotten; without a memory nothing is persisted.
void ProjectFiles::remember(const std::optional<QString>& path, ScenePtr saved) {
    path_ = path;
    saved_ = std::move(saved);
    if (!memory_) return;
    if (path_) storeProjectRecord(*memory_, path_->toStdString(), *saved_);
    else forgetProjectRecord(*memory_);
}

bool ProjectFiles::isModified() const { return !sameSnapshot(*store_.scene(), *saved_); }

void ProjectFiles::save(bool saveAs) {
    // An empty path forces the dialog. Saving as still proposes the current path_, and a first
    // save proposes projet.velmora.
    std::optional<QString> path = saveAs ? std::nullopt : path_;
    if (!path) {
        path = dialogs_.savePath(dialogParent_, saveAs ? QStringLiteral("Enregistrer le projet sous") : QStringLiteral("Enregistrer le projet"),
                                 path_.value_or(QStringLiteral("projet.velmora")), kProjectFilter);
    }
    if (!path) return;
    // Taken once, so that the text written and the snapshot remembered are the same state.
    const ScenePtr scene = store_.scene();
    const QByteArray text = QByteArray::fromStdString(sceneToText(*scene, true));
    QSaveFile file(*path);
    // QSaveFile replaces the target only on commit(), so a failed open or a short write leaves the
    // previous file intact.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!written) {
        hooks_.showError(q(kSaveFailedMessage));
        return;
    }
    remember(*path, scene);
    hooks_.clearError();
    hooks_.saved();
}

void ProjectFiles::load() {
    if (!isModified()) {
        read();
        return;
    }
    ConfirmRequest request;
    request.title = QStringLiteral("Charger un autre projet ?");
    request.message = QStringLiteral("La scène actuelle a des modifications non enregistrées. Le chargement la remplace, et Ctrl+Z ne pourra pas la rétablir.");
    request.confirmLabel = QStringLiteral("Charger quand même");
    request.dangerous = true;
    request.then = [this](bool confirmed) {
        if (confirmed) read();
    };
    confirm_.ask(std::move(request));
}

void ProjectFiles::startNew() {
    // Captures only this, so the copy held by the request stays usable after startNew() returns,
    // as long as this object lives.
    const auto begin = [this] {
        store_.dispatch(action::LoadScene{Scene{}});
        // Read back from the store after the dispatch, so isModified compares against the scene
        // actually loaded. With no path, the next save asks for one.
        remember(std::nullopt, store_.scene());
        missingMessage_.clear();
        hooks_.clearError();
        hooks_.loaded();
    };
    if (!isModified()) {
        begin();
        return;
    }
    ConfirmRequest request;
    request.title = QStringLiteral("Commencer un nouveau projet ?");
    request.message = QStringLiteral("La scène actuelle a des modifications non enregistrées. Le nouveau projet la remplace par une scène vide, et Ctrl+Z ne pourra pas la rétablir.");
    request.confirmLabel = QStringLiteral("Commencer quand même");
    request.dangerous = true;
    request.then = [begin](bool confirmed) {
        if (confirmed) begin();
    };
    confirm_.ask(std::move(request));
}

void ProjectFiles::read() {
    const auto path = dialogs_.openPath(dialogParent_, QStringLiteral("Ouvrir un projet"), kProjectFilter);
    if (!path) return;
    if (auto scene = readProjectFile(*path)) {
        place(std::move(*scene), *path);
    } else {
        hooks_.showError(q(kLoadFailedMessage));
    }
}

void ProjectFiles::start(const std::optional<QString>& project) {
    std::optional<Scene> scene = project ? readProjectFile(*project) : std::nullopt;
    if (scene) {
        place(std::move(*scene), *project);
        return;
    }
    // Reached without a project or when it could not be read: the store keeps its scene, whose
    // files are checked before the load failure is reported.
    if (sceneReferencesFiles(*store_.scene())) checkMissingFiles();
    if (project) hooks_.showError(q(kLoadFailedMessage));
}

void ProjectFiles::place(Scene scene, const QString& path) {
    store_.dispatch(action::LoadScene{std::move(scene)});
    remember(path, store_.scene());
    // Must come before checkMissingFiles(), or it would wipe the warning that check may have just
    // shown.
    hooks_.clearError();
    checkMissingFiles();
    hooks_.loaded();
}

void ProjectFiles::checkMissingFiles() {
    // The references stay as they are: a show opened on another computer
    // keeps its media until they are found, and saving keeps them too.
    const auto message = missingFilesMessage(findMissingFiles(*store_.scene(), pathExists), kSearchLabel.toStdString());
    // The error is cleared only while it is still this warning. If a save failure has replaced it
    // and the files are then found, error() differs from missingMessage_, so the save failure
    // stays and only missingMessage_ is emptied.
    if (message) {
        missingMessage_ = QString::fromStdString(*message);
        hooks_.showError(missingMessage_);
    } else if (!missingMessage_.isEmpty() && hooks_.error && hooks_.error() == missingMessage_) {
        hooks_.clearError(); // every file found again
    }
    // Has to follow the comparison above, which needs the old text.
    if (!message) missingMessage_.clear();
}

} // namespace velmora
