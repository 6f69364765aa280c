#pragma once

// Pictures that arrive as S3TC texture blocks (HAP video frames): uploaded
// as they are, so the graphics chip decodes them when it samples.
//
// Threading: the upload runs on the thread whose GL context is current (the
// interface thread). Whether the compositor's context takes S3TC is noted by
// the compositor each time it builds on a context, and read by any decoding
// thread (an atomic).

#include <QOpenGLExtraFunctions>

#include <cstddef>
#include <cstdint>

namespace velmora {

enum class BlockTextureFormat {
    Dxt1, // RGB
    Dxt5, // RGBA (HAP Alpha), or scaled YCoCg with Y in alpha (HAP Q)
};

// Whether the current context takes S3TC blocks (GL_EXT_texture_compression_s3tc).
bool currentContextHasS3tc();

// What the last context the compositor built on said; false until one has.
// Decoders read it to choose between handing blocks over and decoding to
// pixels themselves.
bool compressedTexturesAvailable();
void noteCompressedTextureSupport(bool available);

// Replaces level 0 of the texture bound to GL_TEXTURE_2D with `bytes` of
// blocks for a `width` × `height` picture, top block row first; the storage
// is kept when size and format are unchanged.
void uploadBlockTexture(QOpenGLExtraFunctions& gl, BlockTextureFormat format, int width, int height,
                        const std::uint8_t* bytes, std::size_t size);

} // namespace velmora
