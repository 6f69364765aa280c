#pragma once

// In edit mode, each surface whose media file is missing is shown black with
// its name on the output, under the editing overlay's edges and handles
// (the projection shows it black alone: this widget goes with the overlay).
//
// Threading: interface thread only.

#include "scene/scene_store.hpp"

#include <QPolygonF>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace velmora {

class MissingLabels final : public QWidget {
public:
    // Lies under `overlay`, over the same area, and follows its geometry.
    MissingLabels(SceneStore& store, QWidget& overlay);
    ~MissingLabels() override;

    // The surfaces drawn as missing, front-most last.
    std::vector<std::string> missingSurfaces() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showScene(const ScenePtr& scene);
    bool isMissing(const Surface& surface) const;
    QPolygonF quadOf(const Surface& surface) const;

    SceneStore& store_;
    QWidget& overlay_;
    std::size_t subscription_ = 0;
    ScenePtr scene_;
    // Asked once per source record: the check touches the disk.
    std::map<const SurfaceSource*, bool> missing_;
    // The first missing surface and every surface over it, as last painted.
    std::vector<SurfacePtr> drawn_;
};

} // namespace velmora
