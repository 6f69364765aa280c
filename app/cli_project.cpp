/*
 * Turns a path into a scene for the commands, with failures told on stderr. The file is read whole
 * and parsed; unless the caller keeps missing references, the scene then passes through a
 * temporary store, where the file check dispatches its corrections, and the corrected scene is
 * copied back.
 */
#include "cli_project.hpp"

#include "scene/missing_files.hpp"
#include "scene/scene_file.hpp"
#include "scene/scene_store.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

std::string notFoundMessage(const std::string& path) {
    std::string message = "Fichier introuvable : « ";
    message += path;
    message += " ».";
    return message;
}

std::optional<LoadedProject> loadProject(const std::string& path, bool keepMissing) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        std::cerr << notFoundMessage(path) << '\n';
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // A file that exists but cannot be opened leaves the stream failed, so it gets the same
    // message as text that is not a project.
    auto scene = in ? velmora::readSceneText(buffer.str()) : std::nullopt;
    if (!scene) {
        std::cerr << velmora::kLoadFailedMessage << '\n';
        return std::nullopt;
    }
    LoadedProject project{std::move(*scene), std::nullopt};
    if (keepMissing) return project;
    velmora::SceneStore store(project.scene);
    project.missingFiles = velmora::checkMissingFiles(
        *store.scene(), [](const std::string& p) { std::error_code e; return std::filesystem::exists(p, e); },
        [&store](const velmora::Action& a) { store.dispatch(a); });
    project.scene = *store.scene();
    return project;
}
