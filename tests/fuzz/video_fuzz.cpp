// A video opened and its first pictures decoded from memory, with its sound,
// as a player starts it; then rewound as a loop does. Every picture's planes
// are read over the size the texture upload would read.

#include "fuzz_input.hpp"

#include "media/video_decoder.hpp"

using namespace velmora;

namespace {

constexpr int kPictures = 6;

void check(const VideoFrame& frame) {
    if (frame.width() <= 0 || frame.height() <= 0) fuzz::finding("a decoded picture has no size");
    for (int i = 0; i < frame.planeCount(); ++i) {
        const std::size_t rowBytes = frame.planar() ? std::size_t(frame.planeWidth(i)) : std::size_t(frame.width()) * 4;
        if (frame.stride(i) < 0 || std::size_t(frame.stride(i)) < rowBytes) fuzz::finding("a plane's rows overlap");
        fuzz::touchRows(frame.plane(i), frame.stride(i), frame.planeHeight(i), rowBytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        // No hardware decoding: no device is opened, and the run does not
        // depend on the machine. One thread keeps each input's run the same.
        VideoDecoder decoder(fuzz::bytesOf(data, size), {VideoDecoder::PixelRoute::Planes, false, 1});
        long samples = 0;
        decoder.setAudioOutput(48000, [&samples](std::span<const float> interleaved, double) {
            samples += static_cast<long>(interleaved.size());
        });
        decoder.setAudioEnabled(true);
        for (int i = 0; i < kPictures; ++i) {
            const auto frame = decoder.next();
            if (!frame) break;
            check(*frame);
        }
        decoder.rewind();
        if (const auto frame = decoder.next()) check(*frame);
    } catch (const VideoDecodeError&) {
        // Refused with the user's message: what a damaged file should get.
    }
    return 0;
}
