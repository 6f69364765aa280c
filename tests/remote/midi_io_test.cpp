// The MIDI ports through RtMidi on a private JACK server (dummy driver),
// with a controller played from the test's virtual ports.

#include "remote/io/midi_ports.hpp"

#include "../support/jack_server.hpp"
#include "../support/midi_peer.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace velmora {
namespace {

using testing::JackServer;
using testing::MidiPeer;

// Pumps the Qt event loop until done() holds or ms milliseconds have passed. Queued signals are
// delivered only while this loop runs, so a plain sleep would not do.
bool processUntil(const std::function<bool()>& done, int ms = 10'000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met just as the time ran out still counts as
    // success.
    return done();
}

// Returns a copy of the first port with this label, so the result does not depend on how long the
// list passed in lives.
std::optional<MidiPortInfo> named(const std::vector<MidiPortInfo>& ports, const QString& label) {
    for (const MidiPortInfo& p : ports) {
        if (p.label == label) return p;
    }
    return std::nullopt;
}

class MidiIoTest : public ::testing::Test {
protected:
    // One server serves the whole suite: it starts before the first test of the fixture and is
    // deleted after the last.
    static void SetUpTestSuite() { jack = new JackServer; }
    static void TearDownTestSuite() {
        delete jack;
        jack = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without a
    // server.
    void SetUp() override { ASSERT_TRUE(jack->ready()) << "jackd -d dummy did not start"; }
    static JackServer* jack;
};
JackServer* MidiIoTest::jack = nullptr;

TEST_F(MidiIoTest, WatchFollowsAControllerComingAndGoing) {
    MidiPortWatch watch(true);
    EXPECT_FALSE(named(watch.inputs(), MidiPeer::kLabel));
    int changes = 0;
    // The event loop is never run in this test, so the counts below hold only if refresh() emits
    // the signal before it returns.
    QObject::connect(&watch, &MidiPortWatch::changed, [&] { ++changes; });
    // Held by pointer so that reset() can take the controller away in the middle of the test.
    auto peer = std::make_unique<MidiPeer>();
    watch.refresh();
    EXPECT_TRUE(named(watch.inputs(), MidiPeer::kLabel));
    EXPECT_EQ(changes, 1);
    watch.refresh();
    EXPECT_EQ(changes, 1); // nothing new
    // The program's own ports are never offered.
    MidiConnection connection;
    ASSERT_TRUE(connection.open(*named(watch.inputs(), MidiPeer::kLabel), matchingOutput(*named(watch.inputs(), MidiPeer::kLabel), watch.outputs())));
    watch.refresh();
    for (const MidiPortInfo& p : watch.inputs()) EXPECT_EQ(p.name.find(kMidiClientName), std::string::npos) << p.name;
    for (const MidiPortInfo& p : watch.outputs()) EXPECT_EQ(p.name.find(kMidiClientName), std::string::npos) << p.name;
    connection.close();
    peer.reset();
    watch.refresh();
    EXPECT_FALSE(named(watch.inputs(), MidiPeer::kLabel));
}

TEST_F(MidiIoTest, MessagesArriveInOrderAndFeedbackReachesTheDevice) {
    MidiPeer peer;
    MidiPorts ports;
    const auto input = named(ports.inputs(), MidiPeer::kLabel);
    ASSERT_TRUE(input);
    // Kept in a named list because matchingOutput returns a pointer into it; the list must outlive
    // that pointer.
    const std::vector<MidiPortInfo> outputs = ports.outputs();
    const MidiPortInfo* output = matchingOutput(*input, outputs);
    ASSERT_NE(output, nullptr) << "the controller's own input is its feedback port";
    EXPECT_NE(output->name.find("entrée"), std::string::npos);

    MidiConnection connection;
    ASSERT_TRUE(connection.open(*input, output));
    EXPECT_TRUE(connection.hasOutput());
    EXPECT_EQ(connection.inputLabel(), MidiPeer::kLabel);
    std::vector<MidiBytes> got;
    // Messages come in batches of no fixed size, so they are appended and counted one by one, not
    // per signal.
    QObject::connect(&connection, &MidiConnection::received,
                     [&](const std::vector<MidiBytes>& m) { got.insert(got.end(), m.begin(), m.end()); });
    for (int v = 0; v < 50; ++v) peer.cc(7, v);
    // Fatal on timeout, since the loop below indexes the first 50 entries.
    ASSERT_TRUE(processUntil([&] { return got.size() >= 50; }));
    for (int v = 0; v < 50; ++v) EXPECT_EQ(got[static_cast<std::size_t>(v)], (MidiBytes{0xB0, 7, static_cast<std::uint8_t>(v)}));

    connection.send({0xB0, 7, 99});
    ASSERT_TRUE(processUntil([&] { return !peer.received().empty(); }));
    EXPECT_EQ(peer.received().front(), (std::vector<std::uint8_t>{0xB0, 7, 99}));
}

// Plain matching on hand-made lists, so it needs neither the fixture nor the server. "Pupitre"
// still finds "Pupitre-01", although the client names differ by a suffix.
TEST(MidiPortMatch, FeedbackGoesToTheSameDevice) {
    const std::vector<MidiPortInfo> outputs = {{2, "Autre:entrée", "Autre:entrée (JACK)"},
                                               {2, "Pupitre-01:entrée", "Pupitre-01:entrée (JACK)"},
                                               {1, "nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0", "nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0"}};
    const MidiPortInfo jackInput{2, "Pupitre:sortie", "Pupitre:sortie (JACK)"};
    const MidiPortInfo alsaInput{1, "nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0", "nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0"};
    const MidiPortInfo lonely{2, "Seul:sortie", "Seul:sortie (JACK)"};
    // Compares addresses: the result must be the element of the list itself, not an equal copy.
    EXPECT_EQ(matchingOutput(jackInput, outputs), &outputs[1]);
    EXPECT_EQ(matchingOutput(alsaInput, outputs), &outputs[2]);
    EXPECT_EQ(matchingOutput(lonely, outputs), nullptr);
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    // Must exist before the tests run, because processUntil needs an application object to process
    // events.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
