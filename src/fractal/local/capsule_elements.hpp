#pragma once

// The packed form shared by the families drawn as instanced capsules (ivy,
// storm, fire): a 4-float header whose first float is the element count
// (the draw's instance count), then 12 floats per element, read by the
// shaders as three vec4:
//   (ax, ay, bx, by)  the two ends in the unit square (y down)
//   (wa, wb, opacity, hue or heat)
//   (kind, 0, 0, 0)
// Everything after the last element is 0.

#include <algorithm>
#include <cstddef>
#include <span>

namespace velmora {

inline constexpr std::size_t kCapsuleHeaderFloats = 4;
inline constexpr std::size_t kCapsuleElementFloats = 12;

struct CapsuleElement {
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    double widthA = 0.0, widthB = 0.0;
    double opacity = 0.0;
    double hue = 0.0; // hue, or heat for the fire
    double kind = 0.0;
};

// Writes elements one after another into a cleared buffer; the header's
// count follows. Elements beyond the buffer's room are dropped.
class CapsuleWriter {
public:
    explicit CapsuleWriter(std::span<float> buffer) : buffer_(buffer) {
        std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    }

    std::size_t capacity() const {
        return buffer_.size() < kCapsuleHeaderFloats ? 0
                                                     : (buffer_.size() - kCapsuleHeaderFloats) / kCapsuleElementFloats;
    }
    std::size_t count() const { return count_; }

    bool add(const CapsuleElement& e) {
        if (count_ >= capacity()) return false;
        float* out = buffer_.data() + kCapsuleHeaderFloats + count_ * kCapsuleElementFloats;
        out[0] = static_cast<float>(e.ax);
        out[1] = static_cast<float>(e.ay);
        out[2] = static_cast<float>(e.bx);
        out[3] = static_cast<float>(e.by);
        out[4] = static_cast<float>(e.widthA);
        out[5] = static_cast<float>(e.widthB);
        out[6] = static_cast<float>(e.opacity);
        out[7] = static_cast<float>(e.hue);
        out[8] = static_cast<float>(e.kind);
        ++count_;
        buffer_[0] = static_cast<float>(count_);
        return true;
    }

private:
    std::span<float> buffer_;
    std::size_t count_ = 0;
};

} // namespace velmora
