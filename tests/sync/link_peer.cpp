// A second Link peer in a process of its own, for the tests: joins the
// session, waits (bounded) for another peer, optionally proposes a tempo,
// then prints "micros beat tempo peers" every 20 ms for the given seconds.
//   link_peer SECONDS [TEMPO]

#include "sync/link_session.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    const double seconds = std::atof(argv[1]);
    velmora::LinkSession link(100.0);
    link.setEnabled(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (link.peers() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (link.peers() == 0) return 1;
    if (argc > 2) link.proposeTempo(std::atof(argv[2]));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const auto t = link.now();
        std::printf("%lld %.9f %.6f %zu\n", static_cast<long long>(t.count()), link.beatAt(t), link.tempo(), link.peers());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
