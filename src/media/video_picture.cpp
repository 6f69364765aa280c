/*
 * Copies the current video frame into OpenGL textures and answers queries about its size and
 * colour coding. A frame takes one of two routes: upload() fills the texture the caller has bound,
 * from block data or RGBA pixels, while uploadPlanes() binds and fills three textures itself. Each
 * returns without touching GL when the frame is absent or belongs to the other route.
 */
#include "media/video_picture.hpp"

namespace velmora {

namespace {

// Replaces level 0 of the bound texture; the storage is kept when the size
// has not changed, which spares the driver a reallocation per frame.
void uploadPlane(QOpenGLExtraFunctions& gl, GLenum internalFormat, GLenum format, int bytesPerPixel, const std::uint8_t* data,
                 int stride, int width, int height) {
    // A texture without storage reports width 0, so its first upload takes the glTexImage2D
    // branch.
    GLint oldWidth = 0, oldHeight = 0, oldFormat = 0;
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &oldWidth);
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &oldHeight);
    gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &oldFormat);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts row length in pixels, not bytes: a stride of 7712 at 4 bytes per pixel gives 1928.
    // Alignment 1 keeps GL from rounding rows up; at 4, a one-byte plane with stride 958 would be
    // read as 960.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / bytesPerPixel);
    if (oldWidth == width && oldHeight == height && oldFormat == static_cast<GLint>(internalFormat)) {
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, data);
    } else {
        gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, GL_UNSIGNED_BYTE, data);
    }
    // Unpack state belongs to the context, so GL's defaults return for later uploads.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

} // namespace

QSize VideoPicture::size() const { return frame_ ? QSize(frame_->width(), frame_->height()) : QSize(); }

void VideoPicture::upload(QOpenGLExtraFunctions& gl) {
    if (!frame_ || frame_->planar()) return;
    if (const BlockPicture* b = frame_->blocks())
        return uploadBlockTexture(gl, b->format, b->width, b->height, b->bytes.data(), b->bytes.size());
    uploadPlane(gl, GL_RGBA8, GL_RGBA, 4, frame_->plane(0), frame_->stride(0), frame_->width(), frame_->height());
}

void VideoPicture::uploadPlanes(QOpenGLExtraFunctions& gl, const std::array<GLuint, 3>& textures) {
    if (!frame_ || !frame_->planar()) return;
    for (int i = 0; i < 3; ++i) {
        gl.glBindTexture(GL_TEXTURE_2D, textures[static_cast<std::size_t>(i)]);
        // Size and stride are asked per plane, since chroma planes may be smaller than luma.
        uploadPlane(gl, GL_R8, GL_RED, 1, frame_->plane(i), frame_->stride(i), frame_->planeWidth(i), frame_->planeHeight(i));
    }
    gl.glBindTexture(GL_TEXTURE_2D, textures[0]);
}

bool VideoPicture::isYCoCg() const { return frame_ && frame_->blocks() && frame_->blocks()->ycocg; }

YuvConversion VideoPicture::yuvConversion() const { return frame_ ? frame_->conversion() : YuvConversion{}; }

} // namespace velmora
