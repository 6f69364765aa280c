#pragma once
// The shared set of fixture files, made once per test program.

#include "media_fixtures.hpp"
#include "../audio/signals.hpp"

#include <map>
#include <string>

namespace velmora::testmedia {

inline constexpr double kToneSeconds = 0.5;
inline constexpr double kToneAmplitude = 0.5;

struct Encoding {
    std::string name;       // file name
    std::string arguments;  // ffmpeg output options
    bool withVideo;
    int sampleRate;
};

// One file per accepted extension (and a few sample formats): half a second
// of a 440 Hz tone, in stereo, with a small picture track for the videos.
inline const std::vector<Encoding>& encodings() {
    static const std::vector<Encoding> list = {
        {"tone.mp3", "-c:a libmp3lame -b:a 128k", false, 44100},
        {"tone.wav", "-c:a pcm_s16le", false, 44100},
        {"tone-u8.wav", "-c:a pcm_u8", false, 44100},
        {"tone.flac", "-c:a flac", false, 44100},
        {"tone.ogg", "-c:a libvorbis", false, 44100},
        {"tone.m4a", "-c:a aac -b:a 96k", false, 44100},
        {"tone.aac", "-c:a aac -b:a 96k -f adts", false, 44100},
        {"tone.mp4", "-c:v mpeg4 -c:a aac -b:a 96k", true, 44100},
        {"tone.webm", "-c:v libvpx -b:v 50k -c:a libopus -ar 48000", true, 48000},
        {"tone.mkv", "-c:v mpeg4 -c:a libmp3lame", true, 44100},
        {"tone.mov", "-c:v mpeg4 -c:a pcm_s24le", true, 44100},
    };
    return list;
}

class MediaFiles {
public:
    static const MediaFiles& get() {
        static const MediaFiles files;
        return files;
    }

    std::string path(const std::string& name) const { return folder_.file(name); }
    bool ready(const std::string& name) const { return made_.count(name) && made_.at(name); }

private:
    MediaFiles() {
        const std::string tone = folder_.file("source-tone.wav");
        const auto frames = static_cast<std::size_t>(44100 * kToneSeconds);
        writeWav(tone, 44100, 2, frames, [](int, std::size_t f) {
            return testsignals::sine(440.0, kToneAmplitude, static_cast<double>(f) / 44100.0);
        });
        const std::string picture = "-f lavfi -i color=c=blue:s=32x32:r=10:d=" + std::to_string(kToneSeconds) + " ";
        for (const Encoding& e : encodings()) {
            const std::string inputs = (e.withVideo ? picture : std::string()) + "-i " + quoted(tone) + " ";
            made_[e.name] = ffmpeg(inputs + e.arguments + " -shortest " + quoted(folder_.file(e.name)));
        }
        made_["video-only.mp4"] = ffmpeg("-f lavfi -i color=c=red:s=32x32:r=10:d=1 -c:v mpeg4 " + quoted(folder_.file("video-only.mp4")));

        // Eight seconds of kicks at 120 BPM, mono, as an mp3.
        const std::string kicks = folder_.file("source-kicks.wav");
        writeWav(kicks, 22050, 1, 22050 * 8, [](int, std::size_t f) {
            return testsignals::kicks(0.5, 0.25, static_cast<double>(f) / 22050.0);
        });
        made_["kicks.mp3"] = ffmpeg("-i " + quoted(kicks) + " -c:a libmp3lame -b:a 64k " + quoted(folder_.file("kicks.mp3")));
        made_["short.mp3"] =
            ffmpeg("-f lavfi -i anullsrc=r=44100:cl=mono -t 1 -c:a libmp3lame -b:a 32k " + quoted(folder_.file("short.mp3")));
    }

    TempFolder folder_;
    std::map<std::string, bool> made_;
};

// The fixture's path; the test fails when ffmpeg could not make it.
inline std::string fixture(const std::string& name) {
    const MediaFiles& files = MediaFiles::get();
    if (!files.ready(name)) ADD_FAILURE() << "the ffmpeg command could not make fixture " << name;
    return files.path(name);
}

} // namespace velmora::testmedia
