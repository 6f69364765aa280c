// velmora-cli analyse: the soundtrack analysis summary, in words or as JSON.

#include "cli_commands.hpp"
#include "cli_project.hpp"

#include "host/data_folder.hpp"
#include "media/soundtrack_disk_cache.hpp"
#include "media/soundtrack_loader.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <io.h>
// Windows' C runtime names these two calls with a leading underscore; the macros let ProgressLine
// test stderr with the same expression on both platforms.
#define VELMORA_ISATTY _isatty
#define VELMORA_FILENO _fileno
#else
#include <unistd.h>
#define VELMORA_ISATTY isatty
#define VELMORA_FILENO fileno
#endif

using namespace velmora;

namespace {

// Shortest text that reads back to the same double.
std::string number(double v) {
    // JSON has no way to write infinity or NaN, so such a value becomes null. The plain summary
    // goes through here too and then also prints "null".
    if (!std::isfinite(v)) return "null";
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and its error code is not read. No terminating zero is written, which is why the
    // string ends at result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Progress goes to stderr so that stdout holds nothing but the result, and only when stderr is a
// terminal: a log file gets no carriage returns.
class ProgressLine {
public:
    ProgressLine() : enabled_(VELMORA_ISATTY(VELMORA_FILENO(stderr)) != 0) {}

    void show(double p) {
        if (!enabled_) return;
        // Truncated, not rounded: 0.426 shows as 42. Calls that stay within the same percent write
        // nothing.
        const int percent = static_cast<int>(p * 100.0);
        if (percent == shown_) return;
        shown_ = percent;
        std::cerr << "\rAnalyse de la bande-son : " << percent << " %" << std::flush;
    }

    void clear() {
        // Goes back to the start of the line and erases to its end, so that the next message does
        // not land on leftover text.
        if (enabled_ && shown_ >= 0) std::cerr << "\r\033[K" << std::flush;
    }

private:
    bool enabled_;
    // -1 equals no percentage, so a first 0 % is still shown, and clear() knows from it that
    // nothing was written.
    int shown_ = -1;
};

// The program's own cache, so that the command and the window each reuse what
// the other analysed. Empty (no cache) without a per-user data folder.
std::filesystem::path soundtrackCacheFolder() { return mediaCacheFolder(kSoundtrackCacheFolderName); }

} // namespace

int runAnalyseCommand(const std::vector<std::string>& args) {
    std::string path;
    bool json = false;
    bool useCache = true;
    bool pathSeen = false;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg == "--no-cache") {
            useCache = false;
        } else if (!pathSeen && !(arg.size() > 1 && arg.starts_with("--"))) {
            // The first argument that does not begin with two dashes is the path; a second one
            // falls through to the usage message. A file whose name begins with two dashes can be
            // given as ./--name.
            path = arg;
            pathSeen = true;
        } else {
            std::cerr << "velmora-cli analyse : usage : velmora-cli analyse FICHIER [--json] [--no-cache]\n";
            return 2;
        }
    }
    if (!pathSeen) {
        std::cerr << "velmora-cli analyse : indiquez un fichier audio ou vidéo.\n";
        return 2;
    }

    // With an error code, exists() returns false instead of throwing, so a path that cannot be
    // examined is reported as not found.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) {
        std::cerr << notFoundMessage(path) << '\n';
        return 1;
    }

    ProgressLine line;
    const SoundtrackOutcome outcome = cachedAnalyseSoundtrack(path, {}, [&line](double p) { line.show(p); },
                                                              useCache ? soundtrackCacheFolder() : std::filesystem::path());
    // Comes before both the error message and the result, which may share the terminal with the
    // progress line.
    line.clear();
    if (!outcome.analysis) {
        std::cerr << (outcome.error ? *outcome.error : std::string(kUnreadableMediaMessage)) << '\n';
        return 1;
    }

    const SoundtrackAnalysis& a = *outcome.analysis;
    const std::optional<BeatGrid>& grid = a.beatGrid();
    std::ostringstream out;
    if (json) {
        out << "{\"duration\":" << number(a.duration()) << ",\"frameRate\":" << number(a.frameRate())
            << ",\"frames\":" << a.frameCount() << ",\"beatGrid\":";
        if (grid)
            out << "{\"bpm\":" << number(grid->bpm) << ",\"periodFrames\":" << number(grid->periodFrames)
                << ",\"offsetFrames\":" << number(grid->offsetFrames) << "}";
        else
            out << "null";
        out << "}\n";
    } else {
        out << "duration: " << number(a.duration()) << " s\n"
            << "frames: " << a.frameCount() << '\n'
            << "frameRate: " << number(a.frameRate()) << '\n';
        if (grid)
            out << "beatGrid: bpm " << number(grid->bpm) << ", periodFrames " << number(grid->periodFrames)
                << ", offsetFrames " << number(grid->offsetFrames) << '\n';
        else
            out << "beatGrid: none\n";
    }
    std::cout << out.str() << std::flush;
    return 0;
}
