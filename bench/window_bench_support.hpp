#pragma once

// What the benchmarks that open a real window share: file dialogs that never
// open, and a scene of plain colour surfaces.

#include "scene/records.hpp"
#include "scene/scene_factories.hpp"
#include "ui/file_dialogs.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace velmora {

// Every question answered "cancelled" at once.
class NoDialogs final : public FileDialogs {
public:
    std::optional<QString> savePath(QWidget*, const QString&, const QString&, const FileFilter&) override { return std::nullopt; }
    std::optional<QString> openPath(QWidget*, const QString&, const FileFilter&) override { return std::nullopt; }
    QStringList openPaths(QWidget*, const QString&, const FileFilter&) override { return {}; }
};

// `count` colour surfaces "s0", "s1" ... in their placement positions,
// alternating two colours; already edited, so nothing refits them.
inline Scene colourSurfaces(std::size_t count) {
    Scene scene;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        Surface s = newSurface(std::string("s").append(n), std::string("Surface ").append(n), true, placementPoints(i));
        s.source = std::make_shared<const SurfaceSource>(colorSource(i % 2 ? "#336699" : "#996633"));
        s.pristine = false;
        scene.surfaces.push_back(std::make_shared<const Surface>(s));
    }
    return scene;
}

} // namespace velmora
