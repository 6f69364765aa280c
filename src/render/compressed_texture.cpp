/*
 * Hands S3TC blocks to OpenGL undecoded and keeps one process-wide flag for whether they are
 * accepted. currentContextHasS3tc gives the answer for the current context,
 * noteCompressedTextureSupport stores it, and compressedTexturesAvailable reads it from any
 * thread.
 */
#include "render/compressed_texture.hpp"

#include <QOpenGLContext>

#include <atomic>

namespace velmora {

namespace {

constexpr GLenum kRgbDxt1 = 0x83F0;  // GL_COMPRESSED_RGB_S3TC_DXT1_EXT
constexpr GLenum kRgbaDxt5 = 0x83F3; // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT

std::atomic<bool> s3tcAvailable{false};

} // namespace

bool currentContextHasS3tc() {
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    return context && context->hasExtension("GL_EXT_texture_compression_s3tc");
}

// Relaxed order is enough because the flag stands alone: no other data is published through it.
bool compressedTexturesAvailable() { return s3tcAvailable.load(std::memory_order_relaxed); }

void noteCompressedTextureSupport(bool available) { s3tcAvailable.store(available, std::memory_order_relaxed); }

void uploadBlockTexture(QOpenGLExtraFunctions& gl, BlockTextureFormat format, int width, int height, const std::uint8_t* bytes,
                        std::size_t size) {
    const GLenum internal = format == BlockTextureFormat::Dxt1 ? kRgbDxt1 : kRgbaDxt5;
    GLint oldWidth = 0, oldHeight = 0, oldFormat = 0;
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &oldWidth);
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &oldHeight);
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &oldFormat);
    const auto length = static_cast<GLsizei>(size);
    // A texture with no level 0 yet reports size 0 by 0, so its first picture takes the allocating
    // branch. A change of format must go there too, as a compressed sub-image has to match the
    // stored format.
    if (oldWidth == width && oldHeight == height && oldFormat == static_cast<GLint>(internal)) {
        gl.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, internal, length, bytes);
    } else {
        gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, length, bytes);
    }
}

} // namespace velmora
