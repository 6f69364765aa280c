#pragma once
// The 20-minute stereo mp3 the soundtrack benchmarks analyse: generated once
// with ffmpeg in the temporary folder (about half a minute) and kept there
// between runs.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmora::benchtrack {

inline std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

inline std::string defaultPath() {
    return (std::filesystem::temp_directory_path() / "velmora-bench-20min-stereo.mp3").string();
}

inline bool generate(const std::string& path) {
    std::printf("Generating a 20-minute stereo mp3 in %s (once)...\n", path.c_str());
    std::fflush(stdout);
    // Kick every half second, a tone moving every 8 s, off-beat noise hats;
    // left and right differ.
    const std::string kick = "0.6*sin(2*PI*55*t)*exp(-mod(t\\,0.5)*12)";
    const std::string hat = "0.05*(random(0)*2-1)*exp(-mod(t+0.25\\,0.5)*30)";
    const std::string left = kick + "+0.15*sin(2*PI*(220+20*floor(mod(t\\,8)))*t)+" + hat;
    const std::string right = kick + "+0.15*sin(2*PI*330*t)+" + hat;
    const std::string command = "ffmpeg -hide_banner -v error -nostdin -y -f lavfi -i \"aevalsrc=" + left + "|" + right +
                                ":s=44100:d=1200\" -c:a libmp3lame -b:a 192k -f mp3 " + quoted(path + ".part") + " && mv " +
                                quoted(path + ".part") + " " + quoted(path);
    return std::system(command.c_str()) == 0;
}

// The file named on the command line, or the generated one; empty when it
// could not be made.
inline std::string trackFromArguments(int argc, char** argv) {
    const std::string file = argc > 1 ? argv[1] : defaultPath();
    if (!std::filesystem::exists(file) && !generate(file)) {
        std::fprintf(stderr, "could not generate %s with ffmpeg\n", file.c_str());
        return {};
    }
    return file;
}

} // namespace velmora::benchtrack
