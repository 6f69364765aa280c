// Start-up: launch to visible window and launch to first drawn frame of the
// demonstration scene, for velmora against a bare Qt full-screen OpenGL
// window (startup_bare_window), in the same run, cold (a fresh per-user data
// folder and a fresh driver shader cache) and warm (both kept from a run
// before). Both programs print their marks on stderr with
// VELMORA_TRACE_STARTUP=1; the times here are taken by this process when the
// lines arrive, from just before the launch. Needs an X display (Xvfb).
//
//   startup_bench [--rounds N] [--velmora PATH] [--bare PATH]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both times are in milliseconds from just before the fork, measured by this process. An empty one
// means the mark had not arrived when the program ended or the deadline passed.
struct Launch {
    std::optional<double> visibleMs;
    std::optional<double> frameMs;
    std::vector<std::string> trace; // the program's own marks
};

// A steady clock does not jump when the system time is set. Its origin is arbitrary, so only
// differences between two calls mean anything.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

fs::path freshFolder(const char* what) {
    std::string pattern = (fs::temp_directory_path() / (std::string("velmora-startup-") + what + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and afterwards
    // `pattern` holds the real folder name.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// Runs `program` until it has printed both marks (or 60 s went by), then a
// further `lingerMs` (so the driver finishes writing its cache), and ends it.
Launch launch(const std::string& program, const fs::path& dataFolder, const fs::path& cacheHome, const char* frameMark,
              int lingerMs = 0) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    // Taken before the fork, so creating the process and loading the program count in both times.
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        // Descriptor 2 now refers to the pipe and stays open across exec, so both original
        // descriptors can be closed.
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("VELMORA_TRACE_STARTUP", "1", 1);
        // These are set after the fork, so they change the child's environment only and the next
        // launch starts from an unchanged one.
        setenv("LOCALAPPDATA", dataFolder.c_str(), 1);
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        setenv("MESA_SHADER_CACHE_DIR", (cacheHome / "mesa_shader_cache").c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::perror("exec");
        // Reached only when exec failed. _exit skips the exit handlers and the stdio buffers
        // inherited from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    // While the parent held a write end, read would never report end of file, and a program that
    // died early would cost the whole 60 s.
    close(pipeFds[1]);
    Launch result;
    std::string pending;
    const double deadline = start + 60000;
    std::optional<double> doneAt;
    for (;;) {
        const double now = nowMs();
        if (now > deadline || (doneAt && now >= *doneAt + lingerMs)) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        const double until = doneAt ? *doneAt + lingerMs : deadline;
        // Waits at most until the linger or the deadline is over. With 0.4 ms left the cast gives
        // 0, and the minimum of 1 ms keeps the loop from spinning. A timeout or an interrupted
        // poll goes back to the time check above.
        if (poll(&p, 1, std::max(1, static_cast<int>(until - now))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break; // the program ended
        // One time per read: lines that arrive together share it.
        const double at = nowMs() - start;
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read may stop in the middle of a line. After "abc\nde", "abc" is handled and "de"
        // stays in `pending` until its newline comes.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. Other stderr output, such as driver messages or a failed exec, is dropped
            // here.
            if (line.rfind("Velmora : démarrage", 0) != 0) continue;
            result.trace.push_back(line);
            // Only the first occurrence of each mark sets its time; a repeat is still kept in the
            // trace.
            if (!result.visibleMs && line.find(": fenêtre visible") != std::string::npos) result.visibleMs = at;
            if (!result.frameMs && line.find(frameMark) != std::string::npos) result.frameMs = at;
        }
        // Set once, when the second mark is in, whichever order they came in. The linger is
        // counted from here.
        if (!doneAt && result.visibleMs && result.frameMs) doneAt = nowMs();
    }
    // A program that has already ended stays a zombie until waitpid, so its pid cannot belong to
    // another process yet.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(pipeFds[0]);
    return result;
}

// Sorts its own copy. An even count gives the upper of the two middle values: 10, 20, 30, 40 gives
// 30. An empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Series {
    std::vector<double> visible, frame;
    int failed = 0;
    void add(const Launch& l) {
        // A launch lacking either mark adds to neither list, so both medians come from the same
        // launches.
        if (!l.visibleMs || !l.frameMs) {
            ++failed;
            return;
        }
        visible.push_back(*l.visibleMs);
        frame.push_back(*l.frameMs);
    }
};

fs::path besideThisProgram(const char* self, const char* name) {
    std::error_code error;
    const fs::path me = fs::canonical("/proc/self/exe", error);
    return (error ? fs::path(self).parent_path() : me.parent_path()) / name;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string velmora;
    std::string bare = besideThisProgram(argv[0], "startup_bare_window").string();
    // Options are read in pairs: an unknown one is skipped with its value, and a last option
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--velmora") == 0) velmora = argv[i + 1];
        else if (std::strcmp(argv[i], "--bare") == 0) bare = argv[i + 1];
    }
    if (velmora.empty()) velmora = (besideThisProgram(argv[0], "").parent_path().parent_path() / "app" / "velmora").string();
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench: no X display (run under xvfb-run)\n");
        return 1;
    }
    // The two programs stop on different marks: velmora on the first image of its scene, the bare
    // window on its first drawn frame.
    const char* sceneMark = ": première image de la scène";
    const char* frameMark = ": première image dessinée";

    // Warm: caches filled by one run each beforehand.
    const fs::path warmData = freshFolder("data");
    const fs::path warmCache = freshFolder("cache");
    const fs::path bareCache = freshFolder("bare-cache");
    // The result is discarded; this run only fills the folders, with 2 s more for the cache to be
    // written.
    launch(velmora, warmData, warmCache, sceneMark, 2000);
    launch(bare, freshFolder("bare-data"), bareCache, frameMark, 2000);

    Series coldApp, warmApp, coldBare, warmBare;
    Launch lastCold, lastWarm;
    std::vector<fs::path> scratch;
    // Each round runs all four cases, so a slow change in the machine's load reaches every series
    // rather than one.
    for (int r = 0; r < rounds; ++r) {
        const fs::path data = freshFolder("data"), cache = freshFolder("cache");
        const fs::path bareData = freshFolder("bare-data"), bareColdCache = freshFolder("bare-cache");
        scratch.insert(scratch.end(), {data, cache, bareData, bareColdCache});
        lastCold = launch(velmora, data, cache, sceneMark);
        coldApp.add(lastCold);
        coldBare.add(launch(bare, bareData, bareColdCache, frameMark));
        lastWarm = launch(velmora, warmData, warmCache, sceneMark);
        warmApp.add(lastWarm);
        // Warm here refers to the shader cache; the data folder is the one this round's cold
        // launch used.
        warmBare.add(launch(bare, bareData, bareCache, frameMark));
    }
    // Removed only after the last round, when launch has already waited for every program it
    // started.
    for (const auto& p : scratch) fs::remove_all(p);
    for (const auto& p : {warmData, warmCache, bareCache}) fs::remove_all(p);

    const auto row = [](const char* name, const Series& s) {
        std::printf("%-44s visible %7.0f ms   first frame %7.0f ms%s\n", name, median(s.visible), median(s.frame),
                    s.failed ? "   (some launches never drew)" : "");
    };
    std::printf("Start-up, median of %d launches each (launch to window exposed, launch to first frame)\n", rounds);
    row("bare Qt full-screen OpenGL window, cold:", coldBare);
    row("velmora, demonstration scene, cold:", coldApp);
    row("bare Qt full-screen OpenGL window, warm:", warmBare);
    row("velmora, demonstration scene, warm:", warmApp);
    // Above 1 means velmora is slower: medians of 600 ms and 400 ms print 1.50.
    std::printf("ratio velmora / bare, cold: visible %.2f, first frame %.2f\n", median(coldApp.visible) / median(coldBare.visible),
                median(coldApp.frame) / median(coldBare.frame));
    std::printf("ratio velmora / bare, warm: visible %.2f, first frame %.2f (goal <= 2)\n",
                median(warmApp.visible) / median(warmBare.visible), median(warmApp.frame) / median(warmBare.frame));
    std::printf("\nvelmora's own marks, last cold launch:\n");
    // The trace holds every line with the start-up prefix, not just the two timed marks, so it
    // shows the steps between them.
    for (const auto& line : lastCold.trace) std::printf("  %s\n", line.c_str());
    std::printf("velmora's own marks, last warm launch:\n");
    for (const auto& line : lastWarm.trace) std::printf("  %s\n", line.c_str());
    return 0;
}
