#pragma once
// A stream sender for the live input tests: FFmpeg's own command, started
// and stopped by the test, sending on 127.0.0.1 only. It sends a short clip
// of indexed pictures (see video_fixtures.hpp) over and over, in real time.

#include "video_fixtures.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::testmedia {

// A UDP port free on the loopback now (SRT runs on UDP too).
inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// 256 indexed pictures at 30 per second as H.264 in MPEG-TS, a key frame
// every half second: what a sender tuned for latency sends.
inline std::string makeLiveClip(const TempFolder& folder) {
    const std::string clip = folder.file("live-clip.ts");
    const bool made = makeIndexedVideo(folder, clip,
                                       "-c:v libx264 -preset ultrafast -tune zerolatency -g 15 -pix_fmt yuv420p -f mpegts", 256);
    return made ? clip : std::string();
}

class LiveSender {
public:
    LiveSender(std::string clip, std::string url) : clip_(std::move(clip)), url_(std::move(url)) {}
    ~LiveSender() { stop(); }
    LiveSender(const LiveSender&) = delete;
    LiveSender& operator=(const LiveSender&) = delete;

    bool start() {
        if (pid_ > 0) return true;
        std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-v", "quiet", "-nostdin", "-re", "-stream_loop", "-1",
                                         "-i", clip_, "-c", "copy", "-f", "mpegts", url_};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid_ = -1;
        return pid_ > 0;
    }

    // Ends the sender and waits for it (at most a few seconds, then kills it).
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }

private:
    std::string clip_;
    std::string url_;
    pid_t pid_ = -1;
};

} // namespace velmora::testmedia
