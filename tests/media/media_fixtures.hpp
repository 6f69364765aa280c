#pragma once
// Media fixtures made by the tests themselves: WAV files written here, other
// formats encoded from them with the ffmpeg command, all in a private
// temporary folder removed at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace velmora::testmedia {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("velmora-media-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Runs `ffmpeg -v error -nostdin -y ARGS`; true on success.
inline bool ffmpeg(const std::string& args) {
    const std::string command = "ffmpeg -hide_banner -v error -nostdin -y " + args + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// 32-bit float WAV. A channel mask (WAVE_FORMAT_EXTENSIBLE) names the
// speakers; 0 writes a plain float WAV.
inline void writeWav(const std::string& path, int rate, int channels, std::size_t frames,
                     const std::function<float(int channel, std::size_t frame)>& sample, std::uint32_t channelMask = 0) {
    std::ofstream out(path, std::ios::binary);
    const auto put16 = [&](std::uint16_t v) { out.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8)); };
    const auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v & 0xffff));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * static_cast<std::size_t>(channels) * 4);
    const bool extensible = channelMask != 0;
    const std::uint32_t fmtBytes = extensible ? 40 : 16;
    out.write("RIFF", 4);
    put32(4 + (8 + fmtBytes) + (8 + dataBytes));
    out.write("WAVEfmt ", 8);
    put32(fmtBytes);
    put16(extensible ? 0xFFFE : 3);
    put16(static_cast<std::uint16_t>(channels));
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate * channels * 4));
    put16(static_cast<std::uint16_t>(channels * 4));
    put16(32);
    if (extensible) {
        put16(22);
        put16(32);
        put32(channelMask);
        // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
        put32(3);
        put16(0x0000);
        put16(0x0010);
        const unsigned char tail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        out.write(reinterpret_cast<const char*>(tail), 8);
    }
    out.write("data", 4);
    put32(dataBytes);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const float v = sample(c, f);
            out.write(reinterpret_cast<const char*>(&v), 4);
        }
}

// A plain float WAV of `frames` real frames whose header announces other
// figures: a channel count, a sample rate and a data size, written as they
// are (the byte rate and block size follow them, as a careless writer would).
inline void writeLyingWav(const std::string& path, std::size_t frames, std::uint16_t channels, std::uint32_t rate,
                          std::uint32_t dataBytes) {
    writeWav(path, 44100, 2, frames, [](int, std::size_t f) { return std::sin(0.06f * static_cast<float>(f)) * 0.5f; });
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    const auto put = [&](std::streamoff at, std::uint64_t v, int bytes) {
        io.seekp(at);
        for (int i = 0; i < bytes; ++i) io.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const std::uint64_t block = std::uint64_t{channels} * 4;
    put(4, std::min<std::uint64_t>(std::uint64_t{dataBytes} + 36, 0xFFFFFFFFu), 4);
    put(22, channels, 2);
    put(24, rate, 4);
    put(28, std::min<std::uint64_t>(std::uint64_t{rate} * block, 0xFFFFFFFFu), 4);
    put(32, std::min<std::uint64_t>(block, 0xFFFFu), 2);
    put(40, dataBytes, 4);
}

inline void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<char> randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<char> bytes(count);
    for (char& b : bytes) b = static_cast<char>(rng() & 0xff);
    return bytes;
}

} // namespace velmora::testmedia
