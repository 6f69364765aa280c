#pragma once

// A real OpenGL 3.3 core context for the engine tests, and reading an
// engine's target back as a picture.

#include "fractal/engine/fractal_engine.hpp"
#include "fractal/uniform_values.hpp"
#include "gl_test_context.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <string>

namespace velmora::testing {

// Texture row r becomes image row r: since row 0 of a generator's target is
// the top of its picture, the image is upright when the engine is right.
inline QImage readTexture(QOpenGLExtraFunctions& gl, GLuint texture, QSize size) {
    GLint previous = 0;
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    QImage image(size, QImage::Format_RGBA8888);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl.glDeleteFramebuffers(1, &fbo);
    return image;
}

inline QImage readTarget(QOpenGLExtraFunctions& gl, const FractalEngine& engine) {
    return readTexture(gl, engine.targetTexture(), engine.targetSize());
}

inline FractalParams paramsOfSize(int width, int height) {
    FractalParams p;
    p.renderWidth = width;
    p.renderHeight = height;
    return p;
}

// One frame of `id` at clock t without audio, as the frame loop would draw it.
inline EngineFrame frameOf(const std::string& id, const FractalParams& params, double t = 0.0) {
    EngineFrame frame;
    frame.layerA = {id, buildUniforms(id, params, t, nullptr), {}};
    return frame;
}

inline QImage renderPicture(QOpenGLExtraFunctions& gl, FractalEngine& engine, const std::string& id,
                            const FractalParams& params, double t = 0.0) {
    engine.setTargetSize(static_cast<int>(params.renderWidth), static_cast<int>(params.renderHeight));
    engine.render(frameOf(id, params, t));
    return readTarget(gl, engine);
}

struct Rgba {
    int r, g, b, a;
};

inline Rgba pixel(const QImage& image, int x, int y) {
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

inline int maxChannelDifference(Rgba a, Rgba b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Mean absolute channel difference of two pictures of one size, 0..255.
inline double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const Rgba p = pixel(a, x, y), q = pixel(b, x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// An engine in a fresh context.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() : ctx(64, 40) { engine.initialize(); }
    ~EngineTest() override { engine.dispose(); }
    QOpenGLExtraFunctions& gl() { return ctx.gl(); }

    GlTestContext ctx;
    FractalEngine engine;
};

} // namespace velmora::testing
