#pragma once

// The size check that every still image and mask image passes before it is
// used: a picture wider or taller than the GPU's largest texture cannot be
// shown at all; one over 4096 pixels on its longest side is shown with a
// warning. Video frames are not checked.

#include <QString>

#include <optional>

namespace velmora {

inline constexpr int kLargestPictureSideWithoutWarning = 4096;

struct PictureSizeCheck {
    enum class Result { None, Warning, Blocking };
    Result result = Result::None;
    QString message; // empty for None

    bool blocking() const { return result == Result::Blocking; }
};

// `maxTextureSize` is unknown (nothing) while no compositor exists; then only
// the warning can apply.
PictureSizeCheck checkPictureSize(int width, int height, std::optional<int> maxTextureSize);

} // namespace velmora
