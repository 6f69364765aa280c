#pragma once
// A PulseAudio server of the test's own, with one null sink (a device that
// plays in real time into nothing), in a private runtime folder; stopped and
// removed at the end. Only the process started here is ever signalled.
// Optionally one capture device fed from a FIFO (a pipe source).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace velmora::testaudio {

class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer() { stop(); }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Call before start: the server also gets a capture device `name` that
    // reads mono 16-bit samples at kPipeRate from the FIFO `pipePath()`. It
    // captures what is written there, when it is written, and nothing while
    // nothing is (not even silence). Qt describes it as "Unix FIFO source
    // <pipePath>".
    static constexpr int kPipeRate = 48000;
    void addPipeSource(std::string name) { pipeSource_ = std::move(name); }
    const std::string& pipePath() const { return pipePath_; }

    // Starts the server and waits (up to 15 s) until it accepts clients.
    // False, with the reason in `why()`, when it cannot run here.
    bool start() {
        char pattern[] = "/tmp/velmora-sound-XXXXXX";
        if (!::mkdtemp(pattern)) return fail("no temporary folder");
        folder_ = pattern;
        runtime_ = folder_ + "/run";
        const std::string home = folder_ + "/home";
        std::filesystem::create_directories(runtime_ + "/pulse");
        std::filesystem::create_directories(home);
        for (const std::string& d : {folder_, runtime_, runtime_ + "/pulse"}) ::chmod(d.c_str(), 0700);
        socket_ = runtime_ + "/pulse/native";
        log_ = folder_ + "/pulseaudio.log";

        std::vector<std::string> args = {"pulseaudio",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "-n",
                                         "--use-pid-file=no",
                                         "--disallow-exit",
                                         "--load=module-null-sink sink_name=nullsink"};
        if (!pipeSource_.empty()) {
            // The module makes the FIFO itself.
            pipePath_ = folder_ + "/" + pipeSource_ + ".fifo";
            args.push_back("--load=module-pipe-source source_name=" + pipeSource_ + " file=" + pipePath_ +
                           " format=s16le rate=" + std::to_string(kPipeRate) + " channels=1");
        }
        // Last, so that every device exists once clients are accepted.
        args.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "HOME" && name != "XDG_RUNTIME_DIR" && name != "PULSE_RUNTIME_PATH" && name != "PULSE_SERVER")
                env.push_back(entry);
        }
        env.push_back("HOME=" + home);
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        env.push_back("PULSE_RUNTIME_PATH=" + runtime_ + "/pulse");

        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int spawned = ::posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            return fail(std::string("pulseaudio cannot be run (") + std::strerror(spawned) + ")");
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!acceptsClients()) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return fail("pulseaudio stopped at start-up");
            }
            if (std::chrono::steady_clock::now() > deadline) return fail("pulseaudio did not answer within 15 s");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Ends the server (SIGTERM, then SIGKILL after 5 s) and removes its folder.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            int status = 0;
            while (::waitpid(pid_, &status, WNOHANG) != pid_) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            pid_ = -1;
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            folder_.clear();
        }
    }

    // Ends the server at once, as a crash would (SIGKILL); its folder stays
    // until stop().
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    bool running() const { return pid_ > 0; }
    const std::string& socketPath() const { return socket_; }
    const std::string& runtimeFolder() const { return runtime_; }
    const std::string& why() const { return why_; }

private:
    bool acceptsClients() const {
        sockaddr_un address{};
        if (socket_.size() >= sizeof address.sun_path) return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket_.c_str(), socket_.size() + 1);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    bool fail(const std::string& reason) {
        std::ostringstream text;
        text << reason;
        std::ifstream log(log_);
        if (log && log.peek() != std::ifstream::traits_type::eof()) text << "; its log:\n" << log.rdbuf();
        why_ = text.str();
        stop();
        return false;
    }

    pid_t pid_ = -1;
    std::string pipeSource_;
    std::string pipePath_;
    std::string folder_;
    std::string runtime_;
    std::string socket_;
    std::string log_;
    std::string why_;
};

} // namespace velmora::testaudio
