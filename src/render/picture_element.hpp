#pragma once

// A picture the compositor samples: a decoded image, a video player's current
// frame or a generator's framebuffer. Elements are compared by identity: a
// new element object means a new texture.
//
// Threading: interface thread only (the thread that owns the GL context).
// A generator's picture is also written by the render thread: its own header
// says how (fractal/engine/fractal_picture.hpp).

#include <QImage>
#include <QOpenGLExtraFunctions>

#include <array>

namespace velmora {

// (R, G, B) = matrix × ((Y, U, V) − offset), in 0..1; column-major.
struct YuvConversion {
    std::array<float, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<float, 3> offset{0, 0, 0};
};

class PictureElement {
public:
    virtual ~PictureElement() = default;

    // Pixel size of the current picture; empty when unknown.
    virtual QSize size() const { return {}; }

    // False while a video has no current frame yet: its upload waits.
    virtual bool hasCurrentFrame() const { return true; }

    // Replaces level 0 of the texture bound to GL_TEXTURE_2D with the current
    // picture as 8-bit RGBA, top row first (it lands at v = 0, along p0–p1).
    // Not called for elements that have a direct texture.
    virtual void upload(QOpenGLExtraFunctions& gl) = 0;

    // A texture of the compositor's context that already holds the picture
    // (a generator's framebuffer), sampled as it is with no copy: row 0 must
    // be the picture's top row. 0 when the picture has to be uploaded.
    virtual GLuint directTexture() const { return 0; }

    // A video picture handed over as its three 8-bit planes (Y, U, V): the
    // surface program converts them, so no pixel is converted on the CPU.
    virtual bool isPlanar() const { return false; }
    // Fills three textures (Y, U, V) with the planes as single-channel 8-bit
    // pictures, top row first. Planar elements only.
    virtual void uploadPlanes(QOpenGLExtraFunctions& gl, const std::array<GLuint, 3>& textures) {
        (void)gl;
        (void)textures;
    }
    virtual YuvConversion yuvConversion() const { return {}; }
    // The uploaded texture holds scaled YCoCg with Y in alpha (HAP Q): the
    // surface program turns it into opaque RGB.
    virtual bool isYCoCg() const { return false; }

    // Bracket one render of the compositor, with its context current.
    // beginSampling: the picture may switch to its latest frame, which it
    // then keeps until the render ends. endSampling: the render's commands
    // are queued; `stillShown` is false for a picture the compositor dropped
    // since the last render, which it will not sample again.
    virtual void beginSampling() {}
    virtual void endSampling(QOpenGLExtraFunctions& gl, bool stillShown) {
        (void)gl;
        (void)stillShown;
    }
    // The compositor's context is going away: what the picture showed there
    // cannot be shown in the next one.
    virtual void samplingContextLost() {}
};

// A still picture, decoded once and uploaded once.
class ImagePicture final : public PictureElement {
public:
    explicit ImagePicture(QImage image);
    const QImage& image() const { return image_; }
    QSize size() const override { return image_.size(); }
    void upload(QOpenGLExtraFunctions& gl) override;

private:
    QImage image_; // Format_RGBA8888
};

} // namespace velmora
