#pragma once

// Converts decoded audio frames of any layout, format and rate to the output
// mixer's form: interleaved stereo float at one sample rate (libswresample).
// Mono is copied to both sides; more than two channels are down-mixed.
//
// Threading: belongs to the decoding thread that uses it.

#include <memory>
#include <span>

struct AVFrame;

namespace velmora {

class AudioResampler {
public:
    explicit AudioResampler(int outputRate);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    int outputRate() const { return outputRate_; }

    // The frame's samples converted; valid until the next call. Empty when
    // the frame cannot be converted. A change of input layout, format or
    // rate between frames is followed.
    std::span<const float> convert(const AVFrame& frame);

    // Forgets the samples held back for filtering (after a seek).
    void reset();

private:
    struct Impl;
    int outputRate_;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
