// The velmora program killed at random moments: each run starts the real
// executable on a private data folder, lets it restore its autosave, edits
// through the X server (xdotool keys and pointer drags), and ends it with
// SIGKILL at a random moment, from the start-up to several seconds into the
// editing. After each kill the stored autosave must read back as a project;
// at the next start the scene the program writes first (the one it restored)
// must be that autosave's.
// Needs an X display (Xvfb) and xdotool.
//
//   soak_kill [--kills N] [--seed S] [--velmora PATH] [--verbose]
//
// Exit code: 0 when every restore held and every autosave read back, and
// no run ended before its kill; 1 otherwise.

#include "soak_support.hpp"


#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::soak;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int kills = 100;
    std::uint32_t seed = std::random_device{}();
    fs::path velmora;
    bool verbose = false;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    o.velmora = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "velmora";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--kills" && hasValue) o.kills = std::atoi(argv[++i]);
        else if (a == "--seed" && hasValue) o.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--velmora" && hasValue) o.velmora = argv[++i];
        else if (a == "--verbose") o.verbose = true;
        else return std::nullopt;
    }
    if (o.kills <= 0) return std::nullopt;
    return o;
}

// Starts `argv` with its output appended to `log` (or dropped).
pid_t spawn(const std::vector<std::string>& args, const char* log) {
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        const int fd = open(log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Which file the autosave is, as the last rename left it: a write replaces
// the file, so its inode changes with every write.
struct FileIdentity {
    ino_t inode = 0;
    std::int64_t mtimeNs = -1;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identityOf(const fs::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

Point cornerOf(const SurfacePoints& p, int corner) {
    switch (corner) {
    case 0: return p.p0;
    case 1: return p.p1;
    case 2: return p.p2;
    default: return p.p3;
    }
}

std::string describeDifference(const std::string& expected, const std::string& got) {
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    const auto at = static_cast<std::size_t>(mismatch.first - expected.begin());
    const auto from = at > 40 ? at - 40 : 0;
    return "expected " + std::to_string(expected.size()) + " bytes, got " + std::to_string(got.size()) + ", first difference at " +
           std::to_string(at) + ": expected \"" + expected.substr(from, 100) + "\" got \"" + got.substr(from, 100) + "\"";
}

class KillSoak {
public:
    KillSoak(Options options, fs::path root)
        : options_(std::move(options)), root_(std::move(root)), log_((root_ / "velmora.log").string()), rng_(options_.seed),
          autosaveFile_(storage_.folder() / KeyValueStore::fileNameForKey(kAutosaveKey)) {}

    int run();

private:
    enum class Restore { NotWritten, Held, Failed };
    struct Life {
        Restore restore = Restore::NotWritten;
        bool exitedAlone = false;
        int exitStatus = 0;
        double killedAtS = 0;
        int xdotoolChains = 0;
        bool windowShown = false;
        double restoredAtS = -1;
        double windowShownAtS = -1;
        std::string restoredText; // what the program wrote first
    };

    // One start of velmora, killed `killAfterS` after it, or after its window
    // showed with `afterWindow`; when negative, killed as soon as its restore
    // is checked.
    Life live(double killAfterS, bool afterWindow);
    Restore checkRestore(const std::string& written);
    std::vector<std::string> editingChain();
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    std::pair<int, int> toScreen(Point p) const {
        return {std::clamp(static_cast<int>(p.x * screenW_), 0, screenW_ - 1), std::clamp(static_cast<int>(p.y * screenH_), 0, screenH_ - 1)};
    }
    // Outside the floating panel and the corner buttons, where a press lands
    // on the editing overlay.
    bool onOverlay(std::pair<int, int> px) const { return px.first > 340 && !(px.second < 90 && px.first > screenW_ - 420); }

    Options options_;
    fs::path root_;
    std::string log_;
    std::mt19937 rng_;
    KeyValueStore storage_;
    fs::path autosaveFile_;
    int screenW_ = 1920;
    int screenH_ = 1080;
    // The autosave the next start must restore, as it reads back.
    std::optional<std::string> expected_;
    std::vector<std::string> failures_;
};

KillSoak::Restore KillSoak::checkRestore(const std::string& written) {
    if (!expected_) return Restore::Held; // first start: nothing to restore
    if (written == *expected_) return Restore::Held;
    failures_.push_back(describeDifference(*expected_, written));
    return Restore::Failed;
}

std::vector<std::string> KillSoak::editingChain() {
    static const char* const keys[] = {"n", "n", "d", "r", "shift+r", "shift+f", "u", "1", "2", "3", "Up", "Down", "Left", "Right",
                                       "ctrl+Left", "ctrl+Right", "ctrl+Up", "ctrl+shift+Down", "ctrl+z", "ctrl+z", "ctrl+y",
                                       "ctrl+shift+z", "space", "h", "g", "m", "l", "ctrl+m", "p"};
    std::vector<std::string> chain{"xdotool"};
    const auto scene = readAutosave(storage_).scene;
    const int actions = 2 + pick(5);
    for (int i = 0; i < actions; ++i) {
        const int roll = pick(10);
        if (roll < 5) {
            chain.insert(chain.end(), {"key", "--delay", "20", keys[pick(static_cast<int>(std::size(keys)))]});
        } else if (roll < 6) {
            // Delete, answered in the confirmation.
            chain.insert(chain.end(), {"key", "--delay", "60", "Delete", pick(3) ? "Return" : "Escape"});
        } else if (roll < 7) {
            chain.insert(chain.end(), {"key", "--delay", "60", "Tab", "Escape"});
        } else if (scene && !scene->surfaces.empty()) {
            // A corner drag, or a whole surface with Alt.
            const SurfacePtr s = scene->surfaces[static_cast<std::size_t>(pick(static_cast<int>(scene->surfaces.size())))];
            const bool whole = roll == 9;
            const Point corner = cornerOf(s->points, pick(4));
            const Point centre{(s->points.p0.x + s->points.p2.x) / 2, (s->points.p0.y + s->points.p2.y) / 2};
            const auto from = toScreen(whole ? centre : corner);
            if (!onOverlay(from)) continue;
            const auto to = toScreen({uniform(0.25, 0.95), uniform(0.1, 0.95)});
            chain.insert(chain.end(), {"mousemove", std::to_string(from.first), std::to_string(from.second)});
            if (whole) chain.insert(chain.end(), {"keydown", "alt"});
            chain.insert(chain.end(), {"mousedown", "1"});
            for (int k = 1; k <= 4; ++k) {
                chain.insert(chain.end(), {"mousemove", std::to_string(from.first + (to.first - from.first) * k / 4),
                                           std::to_string(from.second + (to.second - from.second) * k / 4), "sleep", "0.02"});
            }
            chain.insert(chain.end(), {"mouseup", "1"});
            if (whole) chain.insert(chain.end(), {"keyup", "alt"});
        }
        chain.insert(chain.end(), {"sleep", "0.05"});
    }
    return chain;
}

KillSoak::Life KillSoak::live(double killAfterS, bool afterWindow) {
    Life life;
    const FileIdentity before = identityOf(autosaveFile_);
    const auto start = Clock::now();
    const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(killAfterS));
    std::optional<Clock::time_point> deadline;
    if (!afterWindow) deadline = start + delay;
    bool searching = false;
    const pid_t velmora = spawn({options_.velmora.string()}, log_.c_str());
    pid_t xdotool = 0;
    std::optional<Clock::time_point> driveFrom;
    bool alive = true;
    while (alive) {
        const auto now = Clock::now();
        if (life.restore != Restore::NotWritten && killAfterS < 0) break;
        if (killAfterS >= 0 && deadline && now >= *deadline) break;
        if (life.restore == Restore::NotWritten && identityOf(autosaveFile_) != before) {
            // The first write of a start is the scene it restored.
            life.restoredText = storage_.read(kAutosaveKey).value_or(std::string());
            life.restore = checkRestore(life.restoredText);
            life.restoredAtS = std::chrono::duration<double>(now - start).count();
            driveFrom = now;
        }
        if (xdotool > 0 && waitpid(xdotool, nullptr, WNOHANG) == xdotool) {
            xdotool = 0;
            if (searching) {
                searching = false;
                life.windowShownAtS = std::chrono::duration<double>(now - start).count();
                if (afterWindow) deadline = now + delay;
            }
        }
        if (xdotool == 0 && driveFrom && now >= *driveFrom) {
            if (!life.windowShown) {
                // The first "chain" waits for the window to be on screen:
                // keys sent before go nowhere.
                xdotool = spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Velmora$"}, nullptr);
                life.windowShown = true;
                searching = true;
            } else {
                xdotool = spawn(editingChain(), nullptr);
                ++life.xdotoolChains;
            }
        }
        int status = 0;
        if (waitpid(velmora, &status, WNOHANG) == velmora) {
            life.exitedAlone = true;
            life.exitStatus = status;
            alive = false;
            break;
        }
        if (now - start > std::chrono::seconds(60)) {
            failures_.push_back("a start wrote no restored scene or showed no window within 60 s");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    life.killedAtS = std::chrono::duration<double>(Clock::now() - start).count();
    if (alive) {
        kill(velmora, SIGKILL);
        waitpid(velmora, nullptr, 0);
    }
    if (xdotool > 0) {
        kill(xdotool, SIGKILL);
        waitpid(xdotool, nullptr, 0);
        // A chain cut between its press and its release leaves Alt or the
        // button down in the X server, for the next start to inherit.
        waitpid(spawn({"xdotool", "keyup", "alt", "mouseup", "1"}, nullptr), nullptr, 0);
    }
    return life;
}

int KillSoak::run() {
    // The screen the full-screen window covers.
    if (FILE* p = popen("xdotool getdisplaygeometry 2>/dev/null", "r")) {
        if (std::fscanf(p, "%d %d", &screenW_, &screenH_) != 2) {
            screenW_ = 1920;
            screenH_ = 1080;
        }
        pclose(p);
    }
    std::printf("soak_kill: %d kills, seed %u, %s, screen %dx%d, folder %s\n", options_.kills, options_.seed, options_.velmora.c_str(), screenW_,
                screenH_, root_.c_str());
    std::fflush(stdout);

    int restoresChecked = 0;
    int restoresFailed = 0;
    int killedBeforeRestore = 0;
    int unreadable = 0;
    int absentAfterKill = 0;
    int exitedAlone = 0;
    int editsReachedAutosave = 0;
    int killsDuringStart = 0;
    int killsDuringEditing = 0;
    long chains = 0;
    std::vector<double> killTimes;

    const auto note = [&](const Life& life) {
        if (life.restore == Restore::NotWritten) ++killedBeforeRestore;
        else if (expected_ || life.restore == Restore::Failed) ++restoresChecked;
        if (life.restore == Restore::Failed) ++restoresFailed;
        if (life.exitedAlone) {
            ++exitedAlone;
            failures_.push_back("velmora ended on its own before its kill, status " + std::to_string(life.exitStatus));
        }
    };

    for (int i = 1; i <= options_.kills; ++i) {
        // A tenth of the kills land during the start-up, around the restore;
        // the others while the window is edited.
        const bool duringStart = pick(10) == 0;
        const Life life = duringStart ? live(uniform(0.0, 1.5), false) : live(uniform(0.0, 6.0), true);
        ++(duringStart ? killsDuringStart : killsDuringEditing);
        note(life);
        chains += life.xdotoolChains;
        killTimes.push_back(life.killedAtS);

        const AutosaveCheck after = readAutosave(storage_);
        if (!after.present) {
            ++absentAfterKill;
        } else if (!after.scene) {
            ++unreadable;
            failures_.push_back("kill " + std::to_string(i) + ": the autosave does not read back (" + std::to_string(after.text.size()) + " bytes)");
        }
        const bool edited = after.scene && life.restore != Restore::NotWritten && after.text != life.restoredText;
        if (edited) ++editsReachedAutosave;
        if (after.scene) expected_ = sceneToText(*after.scene, false);
        if (options_.verbose) {
            std::printf("  kill %3d at %.2f s: restored at %.2f s (%s), window at %.2f s, %d chains, edits in the autosave %s, %zu surfaces\n", i, life.killedAtS,
                        life.restoredAtS, life.restore == Restore::Held ? "held" : life.restore == Restore::Failed ? "FAILED" : "not written",
                        life.windowShownAtS, life.xdotoolChains, yesNo(edited), after.scene ? after.scene->surfaces.size() : 0);
        }
        if (i % 10 == 0) {
            std::printf("  %3d kills: %d restores checked, %d failed, %d autosaves unreadable\n", i, restoresChecked, restoresFailed, unreadable);
            std::fflush(stdout);
        }
    }
    // The last kill's autosave, restored by one more start.
    const Life last = live(-1.0, false);
    note(last);

    std::sort(killTimes.begin(), killTimes.end());
    std::printf("\nkills: %d (SIGKILL %.2f s to %.2f s after the start, median %.2f s; %d drawn in the start-up, %d in the editing "
                "(0 to 6 s after the window showed); %d before the restored scene was written)\n",
                options_.kills, killTimes.front(), killTimes.back(), killTimes[killTimes.size() / 2], killsDuringStart, killsDuringEditing,
                killedBeforeRestore);
    std::printf("restores checked: %d, failed: %d (goal 0)\n", restoresChecked, restoresFailed);
    std::printf("autosaves that did not read back after a kill: %d; absent: %d\n", unreadable, absentAfterKill);
    std::printf("runs whose editing reached the autosave before the kill: %d; xdotool chains sent: %ld\n", editsReachedAutosave, chains);
    std::printf("velmora ended on its own before its kill: %d\n", exitedAlone);
    std::error_code ec;
    std::size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(storage_.folder(), ec)) {
        if (entry.path() != autosaveFile_) ++leftovers;
    }
    std::printf("files beside the autosave in the storage folder (temporary files left by kills): %zu\n", leftovers);
    for (const auto& f : failures_) std::printf("  %s\n", f.c_str());
    const bool ok = restoresFailed == 0 && unreadable == 0 && exitedAlone == 0 && failures_.empty();
    if (ok) {
        fs::remove_all(root_, ec);
    } else {
        std::printf("kept for a look: %s (velmora's output in velmora.log)\n", root_.c_str());
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: soak_kill [--kills N] [--seed S] [--velmora PATH] [--verbose]\n");
        return 2;
    }
    if (!fs::exists(options->velmora)) {
        std::fprintf(stderr, "soak_kill: %s not found\n", options->velmora.c_str());
        return 2;
    }
    const fs::path root = makeTempFolder("velmora-soak-kill");
    usePrivateDataFolder(root);
    KillSoak soak(std::move(*options), root);
    return soak.run();
}
