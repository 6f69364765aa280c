#pragma once

// Checks a packed capsule buffer field by field: the count in the header,
// each element's twelve floats, and zeros everywhere after the last one.

#include "fractal/local/capsule_elements.hpp"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

namespace velmora::testing {

using ElementFields = std::array<double, kCapsuleElementFloats>;

inline double element(const std::vector<float>& buffer, std::size_t index, std::size_t field) {
    return buffer[kCapsuleHeaderFloats + index * kCapsuleElementFloats + field];
}

inline void expectElements(const std::vector<float>& buffer, std::span<const ElementFields> expected) {
    EXPECT_EQ(buffer[0], static_cast<float>(expected.size()));
    for (std::size_t k = 1; k < kCapsuleHeaderFloats; ++k) EXPECT_EQ(buffer[k], 0.0f) << "header " << k;
    for (std::size_t e = 0; e < expected.size(); ++e) {
        for (std::size_t f = 0; f < kCapsuleElementFloats; ++f) {
            SCOPED_TRACE(::testing::Message() << "element " << e << " field " << f);
            EXPECT_NEAR(element(buffer, e, f), expected[e][f], 1e-6);
        }
    }
    for (std::size_t k = kCapsuleHeaderFloats + expected.size() * kCapsuleElementFloats; k < buffer.size(); ++k) {
        ASSERT_EQ(buffer[k], 0.0f) << k;
    }
}

} // namespace velmora::testing
