#pragma once
// Clips whose picture flashes white and whose sound beeps at the same
// instants of the file's timeline, however the sound track is cut, and a
// stand-in for the sound device that pulls a MixerSource on a clock of its
// own, so that a test sees when each beep is heard.

#include "audio/mixer_source.hpp"
#include "media/video_frame.hpp"
#include "media_fixtures.hpp"

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::testmedia {

inline constexpr int kFlashFps = 30;
inline constexpr int kBeepRate = 48000;

struct FlashBeepClip {
    double seconds = 2.0;
    std::vector<double> flashes{0.8, 1.6}; // instants of the shared timeline
    double audioStart = 0.0;               // where the sound track starts on it
    double audioExtra = 0.0;               // sound past the picture's end
    std::string container = "mp4";
};

// Encodes the clip into `out` (H.264 and AAC). False when ffmpeg fails.
inline bool makeFlashBeepClip(const TempFolder& folder, const std::string& out, const FlashBeepClip& clip) {
    const int frames = static_cast<int>(std::lround(clip.seconds * kFlashFps));
    const std::string raw = folder.file("flash-" + std::to_string(frames) + ".y4m");
    {
        std::ofstream y4m(raw, std::ios::binary);
        constexpr int w = 64, h = 32;
        y4m << "YUV4MPEG2 W" << w << " H" << h << " F" << kFlashFps << ":1 Ip A1:1 C420jpeg\n";
        const std::string chroma(w * h / 4, static_cast<char>(128));
        for (int f = 0; f < frames; ++f) {
            bool lit = false;
            for (double at : clip.flashes) lit = lit || f == static_cast<int>(std::lround(at * kFlashFps));
            y4m << "FRAME\n" << std::string(w * h, static_cast<char>(lit ? 235 : 16)) << chroma << chroma;
        }
    }
    const std::string wav = out + ".wav";
    const double soundSeconds = clip.seconds + clip.audioExtra - clip.audioStart;
    writeWav(wav, kBeepRate, 1, static_cast<std::size_t>(std::lround(soundSeconds * kBeepRate)), [&](int, std::size_t i) {
        const double t = clip.audioStart + static_cast<double>(i) / kBeepRate;
        for (double at : clip.flashes)
            if (t >= at && t < at + 0.05) return static_cast<float>(0.8 * std::sin(2.0 * M_PI * 1000.0 * (t - at)));
        return 0.0f;
    });
    std::string args = "-i " + quoted(raw) + " ";
    if (clip.audioStart > 0) args += "-itsoffset " + std::to_string(clip.audioStart) + " ";
    args += "-i " + quoted(wav) + " -c:v libx264 -pix_fmt yuv420p -g 15 -c:a aac -b:a 96k " + quoted(out);
    return ffmpeg(args);
}

inline bool isFlash(const VideoFrame& frame) {
    return frame.plane(0)[(frame.height() / 2) * frame.stride(0) + frame.width() / 2] > 128;
}

inline MixerSource::Clock::time_point atSeconds(double seconds) {
    return MixerSource::Clock::time_point(
        std::chrono::duration_cast<MixerSource::Clock::duration>(std::chrono::duration<double>(seconds)));
}

// A sound device on the test's clock: from `start` on it takes the source's
// frames at `speed` times the nominal rate (a sound card whose crystal runs
// fast or slow) and plays each one `latency` seconds after taking it,
// reporting the played position as a mixer does. The onsets of beeps are
// noted at the instant they are heard.
class FakeDevice {
public:
    FakeDevice(MixerSource& source, double start, double speed, double latency = 0.1)
        : source_(source), start_(start), speed_(speed), latencyFrames_(latency * kBeepRate * speed) {}

    // Plays on up to `now` (seconds of the test's clock).
    void runTo(double now) {
        const double target = std::max(0.0, (now - start_) * kBeepRate * speed_);
        while (static_cast<double>(handed_) + 1.0 <= target) {
            const auto n = static_cast<std::size_t>(std::min(480.0, target - static_cast<double>(handed_)));
            block_.assign(n * MixerSource::kChannels, 0.0f);
            source_.mixInto(block_.data(), n, handed_);
            for (std::size_t i = 0; i < n; ++i) {
                const bool loud = std::abs(block_[2 * i]) > 0.2f;
                if (loud && quiet_ > kBeepRate / 5)
                    heardBeeps.push_back(start_ + (static_cast<double>(handed_ + i) + latencyFrames_) / (kBeepRate * speed_));
                quiet_ = loud ? 0 : quiet_ + 1;
            }
            handed_ += n;
        }
        const double played = static_cast<double>(handed_) - latencyFrames_;
        if (reports)
            source_.publishPlayed(std::max(0.0, played), atSeconds(now), played > 0);
    }

    std::vector<double> heardBeeps;
    bool reports = true; // the played position is told to the source

private:
    MixerSource& source_;
    double start_;
    double speed_;
    double latencyFrames_;
    std::uint64_t handed_ = 0;
    std::size_t quiet_ = kBeepRate;
    std::vector<float> block_;
};

} // namespace velmora::testmedia
