#pragma once

// The media files the window soak drops: real ones made with the ffmpeg
// command, and broken ones (noise under media names, empty files, videos cut
// short), plus a project file cut in the middle.

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace velmora::soak {

namespace fs = std::filesystem;

inline bool ffmpeg(const std::string& args) {
    const std::string command = "ffmpeg -hide_banner -v error -nostdin -y " + args + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string randomBytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

struct MediaFiles {
    QStringList real;   // png, jpg, mp4, mp3
    QStringList broken; // random bytes under media names, a truncated mp4, an empty file
    QString corruptProject;
};

inline MediaFiles makeMedia(const fs::path& folder, std::mt19937& rng) {
    fs::create_directories(folder);
    const auto p = [&](const char* name) { return (folder / name).string(); };
    const bool made = ffmpeg("-f lavfi -i testsrc=size=320x240 -frames:v 1 " + p("mire.png")) &&
                      ffmpeg("-f lavfi -i testsrc2=size=640x360 -frames:v 1 " + p("photo.jpg")) &&
                      ffmpeg("-f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i sine=frequency=440 -t 4 -c:v libx264 "
                             "-pix_fmt yuv420p -c:a aac -shortest " + p("clip.mp4")) &&
                      ffmpeg("-f lavfi -i sine=frequency=330:duration=3 -c:a libmp3lame " + p("piste.mp3"));
    if (!made) {
        std::fprintf(stderr, "soak_window: ffmpeg could not make the media files\n");
        std::exit(2);
    }
    MediaFiles m;
    for (const char* name : {"mire.png", "photo.jpg", "clip.mp4", "piste.mp3"}) m.real << QString::fromStdString(p(name));

    writeBytes(p("bruit.png"), randomBytes(rng, 4096));
    writeBytes(p("bruit.jpg"), randomBytes(rng, 2048));
    writeBytes(p("bruit.mp4"), randomBytes(rng, 65536));
    writeBytes(p("bruit.mp3"), randomBytes(rng, 16384));
    writeBytes(p("vide.png"), "");
    writeBytes(p("vide.mp4"), "");
    // Two truncated videos: ffmpeg writes the index (moov) at the end, so
    // the first half of clip.mp4 has pictures and no index; the copy with
    // the index in front keeps its index and loses two thirds of its
    // pictures.
    {
        std::ifstream in(p("clip.mp4"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        writeBytes(p("coupe.mp4"), bytes.substr(0, bytes.size() / 2));
    }
    ffmpeg("-i " + p("clip.mp4") + " -c copy -movflags +faststart " + p("debut.mp4"));
    {
        std::ifstream in(p("debut.mp4"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        writeBytes(p("coupe-debut.mp4"), bytes.substr(0, bytes.size() / 3));
        fs::remove(p("debut.mp4"));
    }
    for (const char* name : {"bruit.png", "bruit.jpg", "bruit.mp4", "bruit.mp3", "vide.png", "vide.mp4", "coupe.mp4", "coupe-debut.mp4"})
        m.broken << QString::fromStdString(p(name));

    // A project cut in the middle of its text, then garbage.
    writeBytes(p("abime.velmora"), "{\"version\":4,\"surfaces\":[{\"id\":\"x\",\"points\":{\"p0\":{\"x\":0.1" + randomBytes(rng, 200));
    m.corruptProject = QString::fromStdString(p("abime.velmora"));
    return m;
}

} // namespace velmora::soak
