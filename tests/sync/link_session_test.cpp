#include "sync/link_beat.hpp"
#include "sync/link_session.hpp"

#include "fractal/beat_trigger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace velmora {
namespace {

struct PeerLine {
    long long micros = 0;
    double beat = 0, tempo = 0;
};

// The other peer: a process of its own, read line by line.
class Peer {
public:
    explicit Peer(const std::string& args)
    {
        const std::string command = std::string(VELMORA_LINK_PEER) + " " + args;
        pipe_ = popen(command.c_str(), "r");
    }
    ~Peer()
    {
        if (pipe_) pclose(pipe_);
    }
    bool next(PeerLine& line)
    {
        return pipe_ && std::fscanf(pipe_, "%lld %lf %lf %*u", &line.micros, &line.beat, &line.tempo) == 3;
    }

private:
    FILE* pipe_ = nullptr;
};

template <class F> bool waitFor(F condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(LinkSession, OffByDefaultAndNoBeatWithoutPeers)
{
    LinkSession link;
    EXPECT_FALSE(link.enabled());
    EXPECT_FALSE(link.drivingBeat());
    link.setEnabled(true);
    EXPECT_TRUE(link.enabled());
    // Alone in the session: the soundtrack's beat still holds.
    if (link.peers() == 0) {
        EXPECT_FALSE(link.drivingBeat());
    }
    link.proposeTempo(5000.0);
    EXPECT_DOUBLE_EQ(link.tempo(), 999.0);
}

TEST(LinkSession, TwoProcessesAgreeOnTempoAndPhase)
{
    LinkSession link(120.0);
    link.setEnabled(true);
    Peer peer("4");
    PeerLine line;
    ASSERT_TRUE(peer.next(line)) << "the other peer never joined";
    ASSERT_TRUE(waitFor([&] { return link.peers() > 0; }, 10.0));
    // Link carries tempo in microseconds a beat: equal to 1e-3 bpm. Lines from
    // before the two sessions met are skipped.
    int compared = 0;
    double worstMs = 0.0;
    while (peer.next(line)) {
        if (std::abs(line.tempo - link.tempo()) > 1e-3) continue;
        const double mine = link.beatAt(std::chrono::microseconds(line.micros));
        const double ms = std::abs(mine - line.beat) * 60000.0 / link.tempo();
        if (++compared > 10) worstMs = std::max(worstMs, ms);
        // Quantum 4: the same beat number, not only the same phase.
        EXPECT_NEAR(std::fmod(mine, 4.0), std::fmod(line.beat, 4.0), 0.01);
    }
    ASSERT_GT(compared, 50);
    EXPECT_LT(worstMs, 1.0);
    RecordProperty("worst_ms", std::to_string(worstMs));
}

TEST(LinkSession, ATempoChangeReachesTheOtherPeer)
{
    LinkSession link(120.0);
    link.setEnabled(true);
    {
        // The other proposes 97: it reaches us.
        Peer peer("3 97");
        PeerLine line;
        ASSERT_TRUE(peer.next(line));
        EXPECT_TRUE(waitFor([&] { return std::abs(link.tempo() - 97.0) < 1e-3; }, 10.0)) << link.tempo();
    }
    {
        // We propose 133: the other reports it.
        Peer peer("4");
        PeerLine line;
        ASSERT_TRUE(peer.next(line));
        ASSERT_TRUE(waitFor([&] { return link.peers() > 0; }, 10.0));
        link.proposeTempo(133.0);
        bool reached = false;
        while (!reached && peer.next(line)) reached = std::abs(line.tempo - 133.0) < 1e-3;
        EXPECT_TRUE(reached);
    }
}

TEST(LinkBeat, TheBeatTriggerFiresOnLinksBeats)
{
    // The sound's own grid says beat 0 throughout; Link's beats move the trigger.
    FractalParams params;
    params.triggerEvery = 4;
    params.triggerAction = "palette";
    params.paletteId = 0;
    const struct {
        double linkBeat;
        double palette;
    } cases[] = {{0.5, 0}, {3.99, 0}, {4.0, 1}, {7.5, 1}, {8.01, 2}, {-0.5, 7}};
    for (const auto& c : cases) {
        AudioFeatures f;
        f.beat = 0.0;
        f.beatIndex = 0;
        f.kick = 0.7;
        applyLinkBeat(f, c.linkBeat);
        EXPECT_DOUBLE_EQ(f.kick, 0.7); // the hits stay the sound's
        EXPECT_NEAR(*f.beat, c.linkBeat - std::floor(c.linkBeat), 1e-12);
        EXPECT_EQ(f.spectrumHistory[kHistoryBeatKnownIndex], 1.0f);
        EXPECT_EQ(f.spectrumHistory[kHistoryBeatIndexIndex], static_cast<float>(*f.beatIndex));
        const auto fired = applyBeatTrigger("mandelbrot", params, static_cast<double>(*f.beatIndex), 8, {});
        EXPECT_DOUBLE_EQ(fired.params.paletteId, c.palette) << c.linkBeat;
    }
}

} // namespace
} // namespace velmora
