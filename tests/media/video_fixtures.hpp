#pragma once
// Videos whose every picture shows its own index: eight blocks across the
// picture, white for a set bit and black for a clear one, so a decoded frame
// tells which one it is whatever the codec did to the pixels in between.

#include "media/video_frame.hpp"
#include "media_fixtures.hpp"

#include <fstream>
#include <string>

namespace velmora::testmedia {

inline constexpr int kIndexWidth = 128;
inline constexpr int kIndexHeight = 32;

// Raw 4:2:0 pictures in a YUV4MPEG2 file, the ffmpeg command's input.
inline void writeIndexedY4m(const std::string& path, int frames, int fps) {
    std::ofstream out(path, std::ios::binary);
    out << "YUV4MPEG2 W" << kIndexWidth << " H" << kIndexHeight << " F" << fps << ":1 Ip A1:1 C420jpeg\n";
    const std::string chroma(static_cast<std::size_t>(kIndexWidth * kIndexHeight / 4), static_cast<char>(128));
    for (int f = 0; f < frames; ++f) {
        out << "FRAME\n";
        std::string luma(static_cast<std::size_t>(kIndexWidth * kIndexHeight), '\0');
        for (int y = 0; y < kIndexHeight; ++y)
            for (int x = 0; x < kIndexWidth; ++x) {
                const int bit = x / 16;
                luma[static_cast<std::size_t>(y * kIndexWidth + x)] = static_cast<char>((f >> bit) & 1 ? 235 : 16);
            }
        out << luma << chroma << chroma;
    }
}

// Encodes `frames` indexed pictures at `fps` with the given ffmpeg output
// options (codec, container). With `withAudio`, a 440 Hz tone as long as the
// picture goes along.
inline bool makeIndexedVideo(const TempFolder& folder, const std::string& out, const std::string& videoOptions, int frames,
                             int fps = 30, bool withAudio = false) {
    const std::string raw = folder.file("indexed-" + std::to_string(frames) + "-" + std::to_string(fps) + ".y4m");
    writeIndexedY4m(raw, frames, fps);
    std::string args = "-i " + quoted(raw);
    if (withAudio) {
        args += " -f lavfi -i " + quoted("sine=frequency=440:sample_rate=48000") + " -shortest";
    }
    args += " " + videoOptions + " " + quoted(out);
    return ffmpeg(args);
}

// The index a decoded picture shows; -1 when a block is neither black nor white.
inline int frameIndex(const VideoFrame& frame) {
    int index = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int x = bit * 16 + 8;
        const int y = kIndexHeight / 2;
        int value;
        if (frame.planar()) {
            value = frame.plane(0)[y * frame.stride(0) + x];
        } else {
            value = frame.plane(0)[y * frame.stride(0) + 4 * x];
        }
        if (value > 170) {
            index |= 1 << bit;
        } else if (value > 80) {
            return -1;
        }
    }
    return index;
}

// An MP4 file with its index intact and every picture's bytes overwritten:
// it opens, and nothing in it decodes (a damaged file).
inline std::vector<char> withPicturesOverwritten(std::vector<char> bytes) {
    const std::string tag = "mdat";
    const auto mdat = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    EXPECT_NE(mdat, bytes.end());
    if (mdat == bytes.end() || mdat - bytes.begin() < 4) return bytes;
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(mdat[i])); };
    const std::uint32_t boxSize = byte(-4) << 24 | byte(-3) << 16 | byte(-2) << 8 | byte(-1);
    const auto payload = randomBytes(boxSize - 8, 5);
    std::copy(payload.begin(), payload.end(), mdat + 4);
    return bytes;
}

} // namespace velmora::testmedia
