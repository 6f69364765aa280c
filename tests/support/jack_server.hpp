#pragma once

// A private JACK server on the dummy driver for tests that pass real MIDI
// messages between processes: its name is this process's own (set in
// JACK_DEFAULT_SERVER before any client starts), so parallel test programs
// never meet, and it is stopped when the object goes.

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {

class JackServer {
public:
    JackServer() {
        name_ = "velmora-test-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        // 128 frames at 48 kHz: a period of 2.7 ms, as a live rig would run.
        // Synchronous (-S): each cycle waits for every client, so a client
        // the loaded machine schedules late loses no event (asynchronous
        // mode drops what a late client had not read).
        const char* argv[] = {"jackd", "--no-realtime", "-S", "-d", "dummy", "-r", "48000", "-p", "128", nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server goes with the test, even one that crashed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp("jackd", const_cast<char**>(argv));
            ::_exit(127);
        }
        if (pid_ <= 0) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr)) {
                jack_client_close(probe);
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~JackServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool ready() const { return ready_; }

private:
    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace velmora::testing
