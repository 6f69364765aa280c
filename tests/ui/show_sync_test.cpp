// The timecode chase in the live window: LTC made by libltc is handed to the
// input as a capture device would hand it, in real time; a video whose every
// picture shows its own index follows it. Also the Link rows and settings.

#include "ui_test_support.hpp"

#include "media/video_picture.hpp"
#include "sync/io/ltc_input.hpp"
#include "sync/ltc_codec.hpp"
#include "ui/audio_director.hpp"
#include "ui/output_view.hpp"
#include "ui/panels/sync_rows.hpp"
#include "ui/show_sync.hpp"
#include "video_fixtures.hpp"

#include "ui/remote/remote_control.hpp"

#include <QLabel>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QUdpSocket>

#include <lo/lo.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

using namespace velmora;
using namespace velmora::testing;
using namespace velmora::testmedia;

namespace {

constexpr int kRate = 48000;
constexpr int kFps = 25;
constexpr int kClipFrames = 250; // ten seconds

double steadyNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Clip {
    TempFolder folder;
    std::string path = folder.file("indexed25.mp4");
    Clip() { EXPECT_TRUE(makeIndexedVideo(folder, path, "-c:v libx264 -pix_fmt yuv420p -g 5", kClipFrames, kFps)); }
};

const Clip& clip()
{
    static const Clip c;
    return c;
}

// What a capture device would deliver: LTC (or silence, or noise) in real
// time, in 5 ms slices; knows which timecode it is sending at any instant.
class LtcFeed {
public:
    enum class Mode { Timecode, Silence, Noise };
    explicit LtcFeed(LtcInput& input) : input_(input) {}

    void send(const Timecode& start)
    {
        writer_ = std::make_unique<LtcWriter>(TimecodeRate::Fps25, start, kRate);
        pending_.clear();
        mode_ = Mode::Timecode;
        segmentSeconds_ = secondsOf(start, TimecodeRate::Fps25);
        segmentSample_ = fed_;
    }
    void quiet(Mode mode) { mode_ = mode; }

    // Feeds what is due by now.
    void pump()
    {
        const double now = steadyNow();
        if (begin_ < 0) begin_ = now;
        const auto due = static_cast<std::int64_t>((now - begin_) * kRate);
        if (due <= fed_) return;
        std::vector<float> slice(static_cast<std::size_t>(due - fed_));
        for (float& s : slice) {
            if (mode_ == Mode::Timecode) {
                if (pending_.empty()) writer_->writeFrame(pending_);
                s = pending_.front();
                pending_.erase(pending_.begin());
            } else if (mode_ == Mode::Noise) {
                s = noise_(random_);
            }
        }
        fed_ = due;
        input_.feed(slice, kRate, now);
    }

    // The timecode being sent now, in seconds.
    double sending() const { return segmentSeconds_ + static_cast<double>(fed_ - segmentSample_) / kRate; }

private:
    LtcInput& input_;
    std::unique_ptr<LtcWriter> writer_;
    std::vector<float> pending_;
    Mode mode_ = Mode::Silence;
    double begin_ = -1.0;
    std::int64_t fed_ = 0;
    double segmentSeconds_ = 0.0;
    std::int64_t segmentSample_ = 0;
    std::mt19937 random_{3};
    std::uniform_real_distribution<float> noise_{-0.7f, 0.7f};
};

class ShowSyncTest : public ::testing::Test {
protected:
    ShowSyncTest()
        : app((uiApp(), clip(), 0)), store(Scene{}), window(store, ground.dialogs, {false, false}), sync(ground.storage),
          feed(sync.ltcInput())
    {
        sync.attach(store, window);
        window.resize(640, 360);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        Surface s = newSurface("v", "Clip", true, fullFramePoints());
        s.source = std::make_shared<const SurfaceSource>(videoSource(clip().path));
        s.pristine = false;
        Scene scene;
        scene.surfaces = {std::make_shared<const Surface>(s)};
        // A protected zone, on: nothing the timecode does may touch it.
        scene.masks = {std::make_shared<const ExclusionZone>(newZone("sortie", "Sortie"))};
        store.dispatch(action::LoadScene{scene});
        EXPECT_TRUE(processUntil([&] { return shownIndex() == 0; })) << "the clip opened";
    }
    ~ShowSyncTest() override { sync.detach(); }

    void chase(const char* offset = "00:00:00:00")
    {
        SyncSettings s = sync.settings();
        s.chase = true;
        s.ltcOffset = offset;
        sync.changeSettings(s);
    }

    int shownIndex()
    {
        const auto it = window.outputView().pictures().find("v");
        if (it == window.outputView().pictures().end()) return -2;
        const auto* picture = dynamic_cast<const VideoPicture*>(it->second.get());
        return picture && picture->frame() ? frameIndex(*picture->frame()) : -2;
    }

    // Runs the feed and the window for `seconds`.
    void run(double seconds, const std::function<void()>& look = {})
    {
        const double end = steadyNow() + seconds;
        while (steadyNow() < end) {
            feed.pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (look) look();
        }
    }
    bool runUntil(const std::function<bool()>& done, double seconds)
    {
        const double end = steadyNow() + seconds;
        while (!done()) {
            if (steadyNow() > end) return false;
            feed.pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return true;
    }

    // Frames between what is shown and what the timecode says, the short way
    // round the loop.
    int framesOff(double offsetSeconds)
    {
        const int expected = static_cast<int>(std::floor((feed.sending() - offsetSeconds) * kFps)) % kClipFrames;
        const int shown = shownIndex();
        int d = std::abs(shown - (expected + kClipFrames) % kClipFrames);
        return std::min(d, kClipFrames - d);
    }

    int app;
    SessionGround ground;
    SceneStore store;
    MainWindow window;
    ShowSync sync;
    LtcFeed feed;
};

} // namespace

TEST_F(ShowSyncTest, TheVideoShowsTheFrameOfTheTimecode)
{
    const ScenePtr before = store.scene();
    chase("01:00:00:00");
    feed.send(*parseTimecode("01:00:02:00", TimecodeRate::Fps25));
    ASSERT_TRUE(runUntil([&] { return store.state().isPlayingGlobal; }, 5.0)) << "the timecode starts playback";
    EXPECT_EQ(sync.timecodeText().left(8), QStringLiteral("01:00:02"));
    EXPECT_EQ(sync.rateText(), QStringLiteral("25 i/s"));
    // Settled once the first seek is done, then within a frame at every check.
    ASSERT_TRUE(runUntil([&] { return framesOff(3600.0) <= 1; }, 5.0)) << shownIndex();
    int worst = 0;
    int checks = 0;
    run(3.0, [&] {
        if (++checks % 20 == 0) worst = std::max(worst, framesOff(3600.0));
    });
    EXPECT_LE(worst, 1);
    // Past the clip's end: looping, at the position modulo its length.
    feed.send(*parseTimecode("01:00:21:00", TimecodeRate::Fps25));
    ASSERT_TRUE(runUntil([&] { return std::abs(shownIndex() - 25) <= 3; }, 5.0)) << "a jump seeks: " << shownIndex();
    run(1.0);
    EXPECT_LE(framesOff(3600.0), 1);
    // Playing, seeking and jumping changed no record: the zone is as it was.
    EXPECT_EQ(store.scene(), before);
    EXPECT_EQ(store.scene()->masks, before->masks);
}

TEST_F(ShowSyncTest, AStoppedTimecodePausesAfterTheFreewheel)
{
    chase();
    feed.send(*parseTimecode("00:00:01:00", TimecodeRate::Fps25));
    ASSERT_TRUE(runUntil([&] { return store.state().isPlayingGlobal && framesOff(0.0) <= 1; }, 5.0));
    feed.quiet(LtcFeed::Mode::Silence);
    const double stoppedAt = feed.sending();
    ASSERT_TRUE(runUntil([&] { return !store.state().isPlayingGlobal; }, 5.0));
    EXPECT_EQ(sync.timecodeText(), QStringLiteral("Aucun timecode"));
    run(0.3);
    // Ten frames of freewheel (and the frame being read): about eleven frames on.
    const int paused = shownIndex();
    EXPECT_NEAR(paused, stoppedAt * kFps + 11, 3);
    run(0.5);
    EXPECT_EQ(shownIndex(), paused) << "paused";
}

TEST_F(ShowSyncTest, NoiseAndSilenceChangeNothing)
{
    chase();
    for (const auto mode : {LtcFeed::Mode::Silence, LtcFeed::Mode::Noise}) {
        feed.quiet(mode);
        run(1.5);
        EXPECT_EQ(sync.timecodeText(), QStringLiteral("Aucun timecode"));
        EXPECT_FALSE(store.state().isPlayingGlobal);
        EXPECT_EQ(shownIndex(), 0);
    }
    // The rows say so too.
    auto* rows = new SyncRows(sync);
    rows->show();
    EXPECT_EQ(rows->findChild<QLabel*>(QStringLiteral("sync__timecode"))->text(), QStringLiteral("Aucun timecode"));
    delete rows;
}

TEST_F(ShowSyncTest, SettingsAreTheUsersAndTheRowsDriveThem)
{
    const ScenePtr before = store.scene();
    auto* rows = new SyncRows(sync);
    rows->show();
    auto* link = rows->findChild<QPushButton*>(QStringLiteral("sync__link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->accessibleName(), QStringLiteral("Link"));
    EXPECT_FALSE(sync.link().enabled());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(sync.link().enabled());
    EXPECT_EQ(readSyncSettings(*ground.storage.read(kSyncSettingsKey)).link, true);
    EXPECT_TRUE(rows->findChild<QLabel*>(QStringLiteral("sync__link-status"))->text().contains(QStringLiteral("BPM")));
    // Nothing to propose without a soundtrack playing.
    EXPECT_FALSE(sync.proposeTempo());
    EXPECT_FALSE(rows->findChild<QPushButton*>(QStringLiteral("sync__propose"))->isEnabled());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_FALSE(sync.link().enabled());
    // The project is untouched by any of it.
    EXPECT_EQ(store.scene(), before);
    delete rows;
}


TEST_F(ShowSyncTest, TheRemoteReadsTheStatusAndChangesNothing)
{
    RemoteControl remote(ground.storage);
    remote.attach(store, window);
    remote.answer("/velmora/sync/status", [&] { return sync.oscStatus(); });
    remote.listenForThisRun(0);
    ASSERT_TRUE(remote.isListening());
    chase();
    feed.send(*parseTimecode("00:00:03:00", TimecodeRate::Fps25));
    ASSERT_TRUE(runUntil([&] { return sync.readingTimecode(); }, 5.0));
    const ScenePtr before = store.scene();

    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    const std::vector<char> query = packOscMessage("/velmora/sync/status", {});
    client.writeDatagram(query.data(), static_cast<qint64>(query.size()), QHostAddress::LocalHost,
                         static_cast<quint16>(remote.server().boundPort()));
    ASSERT_TRUE(runUntil([&] { return client.hasPendingDatagrams(); }, 5.0)) << "no answer";
    QByteArray answer = client.receiveDatagram().data();
    int result = 0;
    lo_message m = lo_message_deserialise(answer.data(), static_cast<std::size_t>(answer.size()), &result);
    ASSERT_TRUE(m);
    EXPECT_STREQ(lo_message_get_types(m), "iifssi");
    lo_arg** argv = lo_message_get_argv(m);
    // The arguments lie at OSC's 4-byte steps, not at the alignment the
    // lo_arg union asks for: read their bytes, not its members.
    const auto number = [&](int i, auto value) {
        std::memcpy(&value, argv[i], sizeof value);
        return value;
    };
    const auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(argv[i])); };
    EXPECT_EQ(number(0, std::int32_t{}), 0);           // Link off
    EXPECT_FLOAT_EQ(number(2, float{}), 120.0f);       // the session's tempo all the same
    EXPECT_EQ(text(3).substr(0, 8), "00:00:03");
    EXPECT_EQ(text(4), "25");
    EXPECT_EQ(number(5, std::int32_t{}), 1);
    lo_message_free(m);
    EXPECT_EQ(store.scene(), before);
    EXPECT_EQ(remote.counts().applied, 1);
    remote.answer("/velmora/sync/status", {});
    remote.detach();
}

TEST_F(ShowSyncTest, ProposingGivesTheSessionThePlayingSoundtracksTempo)
{
    // Kicks at 128 beats a minute, analysed as the window analyses a soundtrack.
    const std::string track = clip().folder.file("kicks128.wav");
    ASSERT_TRUE(ffmpeg("-f lavfi -i " + quoted("aevalsrc=if(lt(mod(t\\,0.46875)\\,0.03)\\,sin(2*PI*55*t)\\,0):s=44100:d=24") +
                       " " + quoted(track)));
    AudioPatch audio;
    audio.path = std::optional<std::string>{track};
    audio.name = std::optional<std::string>{"kicks128.wav"};
    store.dispatch(action::SetSceneAudio{audio});
    SyncSettings s = sync.settings();
    s.link = true;
    sync.changeSettings(s);
    EXPECT_FALSE(sync.canProposeTempo()) << "paused: nothing to propose";
    store.dispatch(action::SetPlayingGlobal{true});
    ASSERT_TRUE(processUntil([&] { return sync.canProposeTempo(); }, 30'000)) << "the analysis gave a tempo";
    const double tempo = *window.audio().playingSoundtrackTempo();
    EXPECT_NEAR(tempo, 128.0, 1.0);
    EXPECT_NEAR(sync.link().tempo(), 120.0, 1e-3) << "nothing proposed unasked";
    EXPECT_TRUE(sync.proposeTempo());
    EXPECT_NEAR(sync.link().tempo(), tempo, 1e-3);
}
