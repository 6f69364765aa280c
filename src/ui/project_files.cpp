#include "ui/project_files.hpp"

#include "scene/missing_files.hpp"
#include "scene/scene_equality.hpp"
#include "scene/scene_file.hpp"
#include "ui/window_texts.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmora {

namespace {

const FileFilter kProjectFilter{QStringLiteral("Projet Velmora"), {QStringLiteral("velmora")}};

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::optional<Scene> readProjectFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return readSceneText(file.readAll().toStdString());
}

} // namespace

ProjectFiles::ProjectFiles(SceneStore& store, FileDialogs& dialogs, ConfirmDialog& confirm, QWidget* dialogParent, Hooks hooks)
    : store_(store), dialogs_(dialogs), confirm_(confirm), dialogParent_(dialogParent), hooks_(std::move(hooks)), saved_(store.scene()) {}

bool ProjectFiles::isModified() const { return !sameSnapshot(*store_.scene(), *saved_); }

void ProjectFiles::save(bool saveAs) {
    std::optional<QString> path = saveAs ? std::nullopt : path_;
    if (!path) {
        path = dialogs_.savePath(dialogParent_, saveAs ? QStringLiteral("Enregistrer le projet sous") : QStringLiteral("Enregistrer le projet"),
                                 path_.value_or(QStringLiteral("projet.velmora")), kProjectFilter);
    }
    if (!path) return;
    const ScenePtr scene = store_.scene();
    const QByteArray text = QByteArray::fromStdString(sceneToText(*scene, true));
    QSaveFile file(*path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!written) {
        hooks_.showError(q(kSaveFailedMessage));
        return;
    }
    path_ = *path;
    saved_ = scene;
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
    if (sceneReferencesFiles(*store_.scene())) checkMissingFiles();
    if (project) hooks_.showError(q(kLoadFailedMessage));
}

void ProjectFiles::place(Scene scene, const QString& path) {
    store_.dispatch(action::LoadScene{std::move(scene)});
    path_ = path;
    saved_ = store_.scene();
    hooks_.clearError();
    checkMissingFiles();
    hooks_.loaded();
}

void ProjectFiles::checkMissingFiles() {
    const auto message = velmora::checkMissingFiles(
        *store_.scene(), [](const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); },
        [this](const Action& a) { store_.dispatch(a); });
    if (message) hooks_.showError(QString::fromStdString(*message));
}

} // namespace velmora
