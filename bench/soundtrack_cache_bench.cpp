// Reopening a show: a 20-minute stereo mp3 analysed once and saved in the
// disk cache, then read back from it as the next run of the program does.
//   first run:  probe, decode, analyse, beat grid, save the entry
//   next runs:  examine the file, read and check the entry, beat grid
// The read-back is timed twice: with the entry in the system's file cache
// (the program reopened the same evening), and with it evicted first (the
// next day, after other work), which needs a real read from the disk.
// Goal on the 2-core reference machine: the first run at least 20 times the
// read-back.
//
// Usage: soundtrack_cache_bench [FILE.mp3]. Without a file, the track of
// soundtrack_bench is used (generated once in the temporary folder).

#include "media/soundtrack_disk_cache.hpp"
#include "media/soundtrack_loader.hpp"
#include "soundtrack_track.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace velmora;
namespace fs = std::filesystem;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Asks the system to drop the file's pages from its cache (no root needed
// for a file we can open); the next read then goes to the disk.
void evict(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::string file = benchtrack::trackFromArguments(argc, argv);
    if (file.empty()) return 1;
    std::random_device seed;
    const fs::path folder = fs::temp_directory_path() / ("velmora-cache-bench-" + std::to_string(seed()));
    const SoundtrackDiskCache cache(folder);

    int analyses = 0;
    const SoundtrackLoader::AnalyseFunction counted = [&](const std::string& path, std::stop_token stop,
                                                          const SoundtrackProgress& progress) {
        ++analyses;
        return analyseSoundtrack(path, stop, progress);
    };
    SoundtrackOutcome out;
    const auto run = [&] {
        const auto start = Clock::now();
        out = cachedAnalyseSoundtrack(file, {}, {}, folder, counted);
        const double wall = seconds(start);
        if (!out.analysis) {
            std::fprintf(stderr, "analysis failed: %s\n", out.error.value_or("cancelled").c_str());
            std::exit(1);
        }
        return wall;
    };

    const double first = run();
    if (analyses != 1) {
        std::fprintf(stderr, "the first run did not analyse\n");
        return 1;
    }
    const auto key = soundtrackFileKey(file);
    std::error_code ec;
    const auto entryBytes = key ? fs::file_size(cache.entryPath(*key), ec) : 0;
    if (!key || ec) {
        std::fprintf(stderr, "no entry was saved in %s\n", folder.c_str());
        return 1;
    }

    // The saving's own share of the first run: the same entry written again.
    const auto saveStart = Clock::now();
    const bool saved = cache.store(*key, out.analysis->curves());
    const double save = seconds(saveStart);
    if (!saved) {
        std::fprintf(stderr, "the entry could not be written again\n");
        return 1;
    }

    const int runs = 7;
    std::vector<double> warm, cold;
    for (int i = 0; i < runs; ++i) warm.push_back(run());
    for (int i = 0; i < runs; ++i) {
        evict(cache.entryPath(*key));
        cold.push_back(run());
    }
    fs::remove_all(folder, ec);
    if (analyses != 1) {
        std::fprintf(stderr, "a later run analysed again (%d analyses)\n", analyses);
        return 1;
    }

    std::printf("file: %s\n", file.c_str());
    std::printf("cache entry: %.1f MB\n", static_cast<double>(entryBytes) / 1e6);
    std::printf("first run (analysis and saving):      %8.1f ms\n", first * 1e3);
    std::printf("  of which saving the entry:          %8.1f ms\n", save * 1e3);
    std::printf("next run, entry in the file cache:    %8.1f ms   (median of %d; best %.1f ms)\n", median(warm) * 1e3,
                runs, *std::min_element(warm.begin(), warm.end()) * 1e3);
    std::printf("next run, entry read from the disk:   %8.1f ms   (median of %d; best %.1f ms)\n", median(cold) * 1e3,
                runs, *std::min_element(cold.begin(), cold.end()) * 1e3);
    std::printf("first run / next run: %.0fx in the file cache, %.0fx from the disk   (goal: at least 20x)\n",
                first / median(warm), first / median(cold));
    return 0;
}
