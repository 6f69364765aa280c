/*
 * Gives the render tests a compositor drawing into a small offscreen framebuffer, with helpers for
 * building full-frame surfaces and reading pixels back. A test passes its surfaces to renderScene,
 * which synchronises, draws and returns the image. The compositor's host callbacks read the
 * fixture's own members, so a test steers time or the making of blur copies by assigning to them.
 */
#pragma once

#include "gl_test_context.hpp"
#include "render/compositor.hpp"
#include "scene/scene_factories.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::testing {

inline QImage solidImage(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

inline std::shared_ptr<ImagePicture> solidPicture(QColor colour, int w = 8, int h = 8) {
    return std::make_shared<ImagePicture>(solidImage(w, h, colour));
}

// An animated picture that counts its uploads, like a video frame source.
class CountingPicture final : public PictureElement {
public:
    explicit CountingPicture(QColor colour, bool ready = true) : image_(solidImage(4, 4, colour)), ready_(ready) {}
    bool hasCurrentFrame() const override { return ready_; }
    // Fills whichever texture is bound, so the caller must bind one first.
    void upload(QOpenGLExtraFunctions& gl) override {
        ++uploads;
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image_.width(), image_.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        image_.constBits());
    }
    int uploads = 0;
    QImage image_;
    bool ready_;
};

struct Pixel {
    int r, g, b, a;
};

// Expects four bytes per pixel and does no bounds check: x = 2 starts at byte 8 of its row. Row 0
// is the top.
inline Pixel pixelAt(const QImage& image, int x, int y) {
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

inline SurfaceUpdate fullFrame(std::string id, RenderSource source) {
    SurfaceUpdate u;
    u.id = std::move(id);
    u.source = std::move(source);
    u.points = fullFramePoints();
    return u;
}

class CompositorTest : public ::testing::Test {
protected:
    CompositorTest(int width = 64, int height = 40) : ctx(width, height) {
        compositor.initializeGL();
        compositor.setCanvasSize(width, height, 1.0);
    }
    // Runs before any member is destroyed, so the GL context still exists when the compositor
    // frees its resources.
    ~CompositorTest() override { compositor.dispose(); }

    // Draws the surfaces of the last synchronisation again.
    QImage render() {
        compositor.render(ctx.framebuffer());
        return ctx.read();
    }
    QImage renderScene(const std::vector<SurfaceUpdate>& surfaces) {
        compositor.syncSurfaces(surfaces);
        return render();
    }

    GlTestContext ctx;
    double time = 0.0;
    int scheduled = 0;
    // Replaces the making of baked-blur copies when set (to make it fail).
    std::function<std::unique_ptr<BlurredPicture>(QOpenGLExtraFunctions&, QSize)> makeBlurred;
    // Must stay the last member: it is built after the context and the values its callbacks use,
    // and destroyed before them.
    Compositor compositor{Compositor::Host{[this] { ++scheduled; }, [this] { return time; },
                                           [this](QOpenGLExtraFunctions& gl, QSize size) {
                                               return makeBlurred ? makeBlurred(gl, size) : std::make_unique<BlurredPicture>(gl, size);
                                           }}};
};

} // namespace velmora::testing
