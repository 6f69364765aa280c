/*
 * Opens a context on an offscreen surface, gives it a framebuffer and copies the result into an
 * image. The order is create, allocate, draw, then read; a read before a successful allocate
 * returns a null image.
 */
#include "render/offscreen_output.hpp"

namespace velmora {

std::unique_ptr<OffscreenOutput> OffscreenOutput::create() {
    std::unique_ptr<OffscreenOutput> output(new OffscreenOutput);
    output->surface_.create();
    // The version is checked last because the context's real format is known only once it has been
    // created, and it may be lower than requested.
    if (!output->context_.create() || !output->context_.makeCurrent(&output->surface_) ||
        output->context_.format().version() < qMakePair(3, 3))
        return nullptr;
    return output;
}

bool OffscreenOutput::allocate(int width, int height) {
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
    if (fbo_->isValid()) return true;
    fbo_.reset();
    return false;
}

QImage OffscreenOutput::read() {
    if (!fbo_) return {};
    QImage frame(fbo_->width(), fbo_->height(), QImage::Format_RGBA8888);
    auto& f = gl();
    f.glBindFramebuffer(GL_FRAMEBUFFER, fbo_->handle());
    // RGBA rows are width × 4 bytes, a multiple of 4 as QImage rows are, so neither side pads: 3
    // pixels take 12 bytes in both.
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f.glReadPixels(0, 0, frame.width(), frame.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    // Framebuffer rows run bottom up.
    return frame.mirrored(false, true);
}

} // namespace velmora
