// The window's sound: the soundtrack's analysis status as the inputs change,
// what the projection check reads, and the lost-sound title and marker.

#include "ui_test_support.hpp"

#include "ui/audio_director.hpp"

#include <QLabel>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace velmora::testing {
namespace {

Scene sceneWith(bool generator, std::optional<std::string> path) {
    Scene scene;
    Surface s = newSurface("a", "Mur", true, fullFramePoints());
    if (generator) s.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", {}));
    scene.surfaces = {std::make_shared<const Surface>(s)};
    scene.audio.path = path;
    return scene;
}

// An analysis that ends when the test says so: with an error for paths
// containing "casse", else with an empty analysis.
class GatedAnalyses {
public:
    SoundtrackLoader::AnalyseFunction function() {
        return [this](const std::string& path, std::stop_token stop, const SoundtrackProgress&) {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.wait(lock, [&] { return open_ || stop.stop_requested(); });
            SoundtrackOutcome outcome;
            if (stop.stop_requested()) outcome.cancelled = true;
            else if (path.find("casse") != std::string::npos) outcome.error = "Média illisible.";
            else outcome.analysis = std::make_shared<const SoundtrackAnalysis>(SoundtrackCurves{});
            return outcome;
        };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int started_ = 0;
};

class DirectorTest : public ::testing::Test {
protected:
    explicit DirectorTest(Scene scene) : app((uiApp(), 0)), store(std::move(scene)) {
        window.resize(800, 500);
        window.setWindowTitle(QStringLiteral("Velmora"));
        output = new OutputView(&window);
        output->setGeometry(window.rect());
        window.show();
        director = std::make_unique<AudioDirector>(store, *output, &window, std::make_unique<SoundtrackLoader>(gate.function()));
    }
    ~DirectorTest() override {
        gate.open();
        director.reset();
    }
    SoundtrackStatus::Kind kind() const { return director->soundtrackStatus().kind; }

    int app;
    GatedAnalyses gate;
    SceneStore store;
    QWidget window;
    OutputView* output = nullptr;
    std::unique_ptr<AudioDirector> director;
};

class SoundtrackDirectorTest : public DirectorTest {
protected:
    SoundtrackDirectorTest() : DirectorTest(sceneWith(true, "/musique/show.mp3")) {}
};

TEST_F(SoundtrackDirectorTest, AnalysingThenReadyAndTheCheckFollows) {
    EXPECT_EQ(kind(), SoundtrackStatus::Kind::Analysing);
    EXPECT_EQ(director->readiness().soundtrack, SoundReadiness::Soundtrack::Analysing);
    gate.open();
    EXPECT_TRUE(processUntil([&] { return kind() == SoundtrackStatus::Kind::Ready; }));
    EXPECT_EQ(director->readiness().soundtrack, SoundReadiness::Soundtrack::Ready);
}

TEST_F(SoundtrackDirectorTest, StatusIsNoneWithoutGeneratorOrPathOrWithTheMicrophone) {
    store.dispatch(action::SetSurfaceSource{"a", colorSource("#336699")});
    EXPECT_EQ(kind(), SoundtrackStatus::Kind::None);
    store.dispatch(action::SetSurfaceSource{"a", fractalSource("mandelbrot", {})});
    EXPECT_EQ(kind(), SoundtrackStatus::Kind::Analysing);
    AudioPatch none;
    none.path = std::optional<std::string>{};
    none.name = std::optional<std::string>{};
    store.dispatch(action::SetSceneAudio{none});
    EXPECT_EQ(kind(), SoundtrackStatus::Kind::None);
}

TEST_F(SoundtrackDirectorTest, AnOutcomeForOldInputsIsDropped) {
    // The file is replaced while its analysis runs: the first outcome must
    // not speak for the second file.
    AudioPatch other;
    other.path = std::optional<std::string>{"/musique/casse.mp3"};
    store.dispatch(action::SetSceneAudio{other});
    gate.open();
    EXPECT_TRUE(processUntil([&] { return kind() == SoundtrackStatus::Kind::Error; }));
    EXPECT_EQ(director->soundtrackStatus().message, QStringLiteral("Média illisible."));
    QTest::qWait(50);
    EXPECT_EQ(kind(), SoundtrackStatus::Kind::Error);
    const SoundReadiness r = director->readiness();
    EXPECT_EQ(r.soundtrack, SoundReadiness::Soundtrack::Error);
    EXPECT_EQ(r.soundtrackError, QStringLiteral("Média illisible."));
}

class BrokenSoundtrackTest : public DirectorTest {
protected:
    BrokenSoundtrackTest() : DirectorTest(sceneWith(true, "/musique/casse.mp3")) {
        gate.open();
        EXPECT_TRUE(processUntil([&] { return kind() == SoundtrackStatus::Kind::Error; }));
    }
};

TEST_F(BrokenSoundtrackTest, ProjectionShowsTheTitleAndTheMarkerUntilEditingResumes) {
    EXPECT_TRUE(director->soundLost());
    // Editing shows neither.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    EXPECT_FALSE(director->marker()->isVisible());
    store.dispatch(action::SetEditMode{false});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("⚠ Son perdu - Velmora"));
    ASSERT_TRUE(processUntil([&] { return director->marker()->isVisible(); }, 2000));
    EXPECT_EQ(director->marker()->text(), QStringLiteral("Son perdu · Échap"));
    EXPECT_EQ(director->marker()->size(), QSize(150, 26));
    // Bottom right of the output, 12 pixels in.
    EXPECT_EQ(director->marker()->geometry().bottomRight() + QPoint(1, 1), QPoint(800 - 12, 500 - 12));
    // A zone over that corner sends it to the next one.
    ExclusionZone z = newZone("z", "Sortie");
    z.shape = RectShape{0.9, 0.9, 0.2, 0.2, 0.0};
    store.dispatch(action::AddMask{z});
    EXPECT_EQ(director->marker()->geometry().topLeft(), QPoint(12, 500 - 12 - 26));
    // The file is no longer needed: the sound is not lost any more.
    store.dispatch(action::SetSurfaceSource{"a", colorSource("#336699")});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    EXPECT_FALSE(director->marker()->isVisible());
}

TEST_F(BrokenSoundtrackTest, TheARestartIsOnlyForTheMicrophone) { EXPECT_FALSE(director->restartLostMicrophone()); }

// The generator surface says why it hears nothing, in its error line, once,
// and not while the analysis merely runs.
TEST_F(BrokenSoundtrackTest, TheFailureReachesTheGeneratorSurfaceOnce) {
    std::vector<std::pair<QString, QString>> reported;
    QObject::connect(output, &OutputView::mediaError,
                     [&](const QString& surface, const QString& message) { reported.emplace_back(surface, message); });
    output->setScene(store.scene(), false);
    ASSERT_TRUE(processUntil([&] { return !reported.empty(); }, 3000));
    // More frames carry the same failure.
    for (int i = 0; i < 5; ++i) {
        output->update();
        QTest::qWait(20);
    }
    EXPECT_EQ(reported, (std::vector<std::pair<QString, QString>>{{"Mur", "Média illisible."}}));
}

TEST_F(SoundtrackDirectorTest, AnAnalysisStillRunningReportsNothing) {
    int reported = 0;
    QObject::connect(output, &OutputView::mediaError, [&] { ++reported; });
    output->setScene(store.scene(), false);
    ASSERT_TRUE(processUntil([&] { return output->generatorFramesDrawn() > 0; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(kind(), SoundtrackStatus::Kind::Analysing);
}

TEST(OutputAudioFeed, OneRecordServesEveryConsumerOfADisplayFrame) {
    uiApp();
    Scene scene;
    for (const char* id : {"a", "b"}) {
        Surface s = newSurface(id, id, true, fullFramePoints());
        s.source = std::make_shared<const SurfaceSource>(fractalSource("mandelbrot", {}));
        s.effects.glitchAudio = 1.0;
        scene.surfaces.push_back(std::make_shared<const Surface>(s));
    }
    QWidget window;
    window.resize(320, 200);
    auto* output = new OutputView(&window);
    output->setGeometry(window.rect());
    AudioFeatures record;
    record.kick = 1.0;
    int asked = 0;
    output->setAudioFeed([&] {
        ++asked;
        return OutputView::AudioFrame{&record, &record, true, {}};
    });
    output->setScene(std::make_shared<const Scene>(scene), false);
    window.show();
    // Sound keeps the frames coming: several renders, each asking once.
    ASSERT_TRUE(processUntil([&] { return output->compositorStats() && output->compositorStats()->renderCount >= 5; }));
    const long renders = output->compositorStats()->renderCount;
    EXPECT_GE(asked, renders);
    EXPECT_LE(asked, renders + 1); // a frame may be between its step and its render
    EXPECT_EQ(output->lastAudioFrame().generators, &record);
    EXPECT_EQ(output->lastAudioFrame().effects, &record);
    output->setAudioFeed({});
}


// Link's beat: the generators get the session's beat number and phase in
// place of the sound's; without it, the sound's own again.
TEST_F(SoundtrackDirectorTest, AnOutsideBeatReplacesTheSoundsBeatOnly) {
    gate.open();
    ASSERT_TRUE(processUntil([&] { return kind() == SoundtrackStatus::Kind::Ready; }));
    std::optional<double> beat = 9.25;
    director->setBeatSource([&] { return beat; });
    auto got = [&] { return output->lastAudioFrame().generators; };
    ASSERT_TRUE(processUntil([&] {
        output->update();
        return got() && got()->beatIndex == 9;
    }));
    EXPECT_DOUBLE_EQ(*got()->beat, 0.25);
    EXPECT_EQ(got()->spectrumHistory[kHistoryBeatKnownIndex], 1.0f);
    EXPECT_DOUBLE_EQ(got()->kick, 0.0); // the sound's, untouched
    // Leaving the session: the sound's own beat (none in this analysis) again.
    beat.reset();
    ASSERT_TRUE(processUntil([&] {
        output->update();
        return got() && !got()->beatIndex;
    }));
    director->setBeatSource({});
}

} // namespace
} // namespace velmora::testing
