#pragma once

// The output area: the compositor on the window's OpenGL context, fed from
// the scene, with one image loader per image surface and one mask loader per
// file mask.
//
// Threading: interface thread only. Loader results arrive as queued signals.

#include "fractal/engine/fractal_engine_pool.hpp"
#include "fractal/engine/fractal_surfaces.hpp"
#include "media/image_loader.hpp"
#include "render/compositor.hpp"
#include "render/scene_render_input.hpp"
#include "scene/records.hpp"

#include <QElapsedTimer>
#include <QOpenGLWidget>

#include <map>
#include <memory>

namespace velmora {

class OutputView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit OutputView(QWidget* parent = nullptr);
    ~OutputView() override;

    // The scene to show, and whether the calibration grid is on.
    void setScene(const ScenePtr& scene, bool calibrationGrid);

    Compositor& compositor() { return compositor_; }
    // Device pixels of the output (0 × 0 before the first layout).
    QSize outputPixelSize() const { return pixelSize_; }
    const PictureRegistry& pictures() const { return pictures_; }
    // Natural sizes of the decoded pictures by surface id.
    std::optional<QSize> naturalSize(const std::string& surfaceId) const;

    // Drops the GL context and builds everything again, as when the window
    // moves to another screen.
    void rebuildContext();

signals:
    void mediaError(const QString& surfaceName, const QString& message);
    void naturalSizeKnown(const QString& surfaceId, int width, int height);
    void outputSizeChanged(QSize devicePixels);
    // The output could not be drawn at all (no OpenGL 3.3, a shader failure).
    void renderFailed(const QString& message);
    // Once per drawn frame, after the swap.
    void frameDrawn();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    struct Loader {
        std::unique_ptr<ImageLoader> loader;
        std::string path;
    };
    void syncLoaders(const Scene& scene);
    void syncCompositor();
    void onContextAboutToBeDestroyed();
    void stepGenerators();
    std::optional<int> maxTextureSize() const;
    QString surfaceName(const std::string& id) const;

    Compositor compositor_;
    QElapsedTimer clock_;
    // Generators draw in this widget's context, inside paintGL.
    FractalEnginePool enginePool_;
    FractalSurfaces generators_;
    bool generatorsDirty_ = true;
    ScenePtr scene_;
    bool grid_ = false;
    std::vector<SurfacePtr> syncedSurfaces_;
    std::optional<std::string> syncedActive_;
    std::vector<ZonePtr> syncedZones_;
    bool zonesSynced_ = false;
    std::map<std::string, Loader> pictureLoaders_;
    std::map<std::string, Loader> maskLoaders_;
    PictureRegistry pictures_;
    PictureRegistry masks_;
    std::map<std::string, QSize> naturalSizes_;
    QSize pixelSize_;
    bool glReady_ = false;
    bool failed_ = false;
    QMetaObject::Connection contextConnection_;
};

} // namespace velmora
