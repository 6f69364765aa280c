#pragma once

// The compositor's view of a video surface: the picture its player shows now.
// The output view hands it each new frame; the compositor uploads it once.
//
// Threading: interface thread only (the thread of the GL context).

#include "media/video_frame.hpp"
#include "render/picture_element.hpp"

#include <memory>

namespace velmora {

class VideoPicture final : public PictureElement {
public:
    void setFrame(std::shared_ptr<const VideoFrame> frame) { frame_ = std::move(frame); }
    const std::shared_ptr<const VideoFrame>& frame() const { return frame_; }

    QSize size() const override;
    bool hasCurrentFrame() const override { return frame_ != nullptr; }
    bool isPlanar() const override { return frame_ && frame_->planar(); }
    void upload(QOpenGLExtraFunctions& gl) override;
    void uploadPlanes(QOpenGLExtraFunctions& gl, const std::array<GLuint, 3>& textures) override;
    YuvConversion yuvConversion() const override;
    bool isYCoCg() const override;

private:
    std::shared_ptr<const VideoFrame> frame_;
};

} // namespace velmora
