// Video surfaces in the window: decoded pictures reaching the compositor,
// fitting to the picture, failures in the banner, and uploads only when a new
// picture is due.

#include "ui_test_support.hpp"

#include "render/compositor.hpp"
#include "ui/cue_director.hpp"
#include "ui/output_view.hpp"
#include "ui/panels/surface_row.hpp"
#include "video_fixtures.hpp"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using namespace velmora::testmedia;

namespace {

// Fixtures shared by the whole file: encoding them is the slow part.
struct Clips {
    TempFolder folder;
    std::string indexed = folder.file("indexed.mp4");
    std::string longer = folder.file("longer.mp4");
    std::string truncated = folder.file("truncated.mp4");
    std::string damaged = folder.file("damaged.mp4");
    Clips() {
        EXPECT_TRUE(makeIndexedVideo(folder, indexed, "-c:v libx264 -pix_fmt yuv420p -g 4", 12));
        EXPECT_TRUE(makeIndexedVideo(folder, longer, "-c:v libx264 -pix_fmt yuv420p -g 30", 300));
        const auto bytes = readBytes(indexed);
        writeBytes(truncated, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
        writeBytes(damaged, withPicturesOverwritten(bytes));
    }
};

const Clips& clips() {
    static const Clips c;
    return c;
}

SurfacePtr videoSurface(const char* id, const std::string& path, SurfacePoints points = fullFramePoints()) {
    Surface s = newSurface(id, std::string("Clip ") + id, true, points);
    s.source = std::make_shared<const SurfaceSource>(videoSource(path));
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest() : app((uiApp(), clips(), 0)), store(Scene{}), window(store, dialogs, MainWindow::Options{false, false}) {
        window.resize(1280, 800);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    OutputView& output() { return window.outputView(); }
    long uploads() { return output().compositor().getStats().textureUploadCount; }
    void load(std::vector<SurfacePtr> surfaces) {
        Scene scene;
        scene.surfaces = std::move(surfaces);
        store.dispatch(action::LoadScene{scene});
    }

    int app;
    ScriptedDialogs dialogs;
    SceneStore store;
    MainWindow window;
};

} // namespace

TEST_F(PlaybackTest, APristineVideoSurfaceIsFittedToItsPicture) {
    // A 128 × 32 picture (aspect 4) on a wider-than-tall output: full width,
    // centred vertically.
    window.placeFiles({QString::fromStdString(clips().indexed)}, std::nullopt);
    ASSERT_EQ(store.scene()->surfaces.size(), 1u);
    const std::string id = store.scene()->surfaces[0]->id;
    ASSERT_TRUE(processUntil([&] { return store.scene()->surfaces[0]->points.p0.x == 0.0; }));
    const QSize out = output().outputPixelSize();
    const double fh = (double(out.width()) / out.height()) / 4.0;
    const SurfacePoints& p = store.scene()->surfaces[0]->points;
    EXPECT_DOUBLE_EQ(p.p1.x, 1.0);
    EXPECT_NEAR(p.p0.y, (1 - fh) / 2, 1e-9);
    EXPECT_NEAR(p.p3.y, (1 + fh) / 2, 1e-9);
    EXPECT_TRUE(store.scene()->surfaces[0]->pristine);

    // Moved by the user, then "Ajuster": fitted again, no longer pristine.
    store.dispatch(action::SetSurfacePoints{id, fullFramePoints(), false, false});
    window.fitActiveSurface();
    EXPECT_NEAR(store.scene()->surfaces[0]->points.p0.y, (1 - fh) / 2, 1e-9);
    EXPECT_FALSE(store.scene()->surfaces[0]->pristine);
}

// The player opens again after an undo or a redo and reports its size again:
// that report must not cost the work that can still be redone.
TEST_F(PlaybackTest, RedoingAPlacedVideoKeepsTheRestOfTheRedoHistory) {
    window.placeFiles({QString::fromStdString(clips().indexed)}, std::nullopt);
    ASSERT_EQ(store.scene()->surfaces.size(), 1u);
    const std::string id = store.scene()->surfaces[0]->id;
    ASSERT_TRUE(processUntil([&] { return store.scene()->surfaces[0]->points.p0.x == 0.0; })) << "fitted";
    const SurfacePoints fitted = store.scene()->surfaces[0]->points;
    store.dispatch(action::SetSurfaceName{id, "Vitrine"});

    // Two steps: the fit went with the placed file.
    store.dispatch(action::Undo{});
    store.dispatch(action::Undo{});
    ASSERT_TRUE(store.scene()->surfaces.empty());
    ASSERT_TRUE(processUntil([&] { return !output().naturalSize(id); }));
    store.dispatch(action::Redo{});
    ASSERT_EQ(store.scene()->surfaces.size(), 1u);
    EXPECT_EQ(store.scene()->surfaces[0]->points, fitted);
    ASSERT_TRUE(processUntil([&] { return output().naturalSize(id).has_value(); })) << "the player reported its size again";
    QCoreApplication::processEvents();
    store.dispatch(action::Redo{});
    EXPECT_EQ(store.scene()->surfaces[0]->name, "Vitrine") << "the redo history outlived the report";
}

TEST_F(PlaybackTest, PausedVideosUploadTheirFirstPictureAndNothingMore) {
    load({videoSurface("a", clips().indexed)});
    ASSERT_TRUE(processUntil([&] { return uploads() >= 1; }));
    const long first = uploads();
    QTest::qWait(400); // the clock runs; a paused video shows nothing new
    EXPECT_EQ(uploads(), first);

    // Ten notices between two display frames give one upload.
    for (int i = 0; i < 10; ++i) output().compositor().markFrameAvailable("a");
    ASSERT_TRUE(processUntil([&] { return !output().compositor().isRenderPending(); }));
    EXPECT_EQ(uploads(), first + 1);

    // Playing, new pictures arrive at the video's rate.
    store.dispatch(action::SetPlayingGlobal{true});
    ASSERT_TRUE(processUntil([&] { return uploads() >= first + 6; }));
}

TEST_F(PlaybackTest, AnUnreadableVideoIsReportedWhileTheOthersPlay) {
    load({videoSurface("a", clips().longer), videoSurface("b", clips().truncated)});
    store.dispatch(action::SetPlayingGlobal{true});
    ASSERT_TRUE(processUntil([&] { return !window.errorMessage().isEmpty(); }));
    EXPECT_EQ(window.errorMessage(), QStringLiteral("Clip b : Impossible de lire cette vidéo.\n"
                                                    "Le format ou le codec n'est probablement pas supporté."));
    const long before = uploads();
    EXPECT_TRUE(processUntil([&] { return uploads() >= before + 5; })) << "the other video goes on";
}

// A file that opens but whose pictures do not decode: told as damaged, on
// its row and in the pre-projection check, with the banner clear of its
// corners, and all of it gone with its cause.
TEST_F(PlaybackTest, ADamagedVideoIsToldAsSuchUntilItsCauseGoes) {
    // Its top corners lie where the banner stands at the top of the window.
    const SurfacePoints underTheBanner{{0.3, 0.03}, {0.7, 0.03}, {0.7, 0.6}, {0.3, 0.6}};
    load({videoSurface("a", clips().damaged, underTheBanner), videoSurface("b", clips().longer)});
    const QString told = QStringLiteral("Clip a : Impossible de lire cette vidéo.\nLe fichier semble endommagé.");
    ASSERT_TRUE(processUntil([&] { return !window.errorMessage().isEmpty(); }));
    EXPECT_EQ(window.errorMessage(), told);

    const auto failureLine = [&](const char* id) -> QLabel* {
        for (auto* row : window.findChildren<SurfaceRow*>())
            if (row->surfaceId() == id) return row->findChild<QLabel*>("scene-row__failure");
        return nullptr;
    };
    ASSERT_TRUE(failureLine("a") && failureLine("b"));
    EXPECT_TRUE(failureLine("a")->isVisible());
    EXPECT_EQ(failureLine("a")->text(), "Le fichier semble endommagé.");
    EXPECT_EQ(failureLine("a")->toolTip(), "Impossible de lire cette vidéo.\nLe fichier semble endommagé.");
    EXPECT_FALSE(failureLine("b")->isVisible());

    // The banner stands clear of the corners it would have covered.
    auto* banner = find<QWidget>(window, "banner-stack");
    ASSERT_TRUE(banner->isVisible());
    const QRectF reach = QRectF(banner->geometry()).adjusted(-16, -16, 16, 16);
    for (const Point& p : {underTheBanner.p0, underTheBanner.p1})
        EXPECT_FALSE(reach.contains(p.x * window.width(), p.y * window.height())) << p.x << ", " << p.y;

    // The check does not let the show start with that surface black unasked.
    window.toggleMode();
    ASSERT_TRUE(window.confirmDialog().isPending());
    QStringList texts;
    for (auto* l : window.confirmDialog().findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("• Surface « Clip a » illisible, elle restera noire : Impossible de lire cette vidéo. "
                               "Le fichier semble endommagé."))
        << texts.join('|').toStdString();
    window.confirmDialog().answer(false);

    // A good file in its place: the banner and the row's line go.
    store.dispatch(action::SetSurfaceSource{"a", videoSource(clips().longer)});
    EXPECT_TRUE(window.errorMessage().isEmpty());
    EXPECT_FALSE(failureLine("a")->isVisible());
    // Undone, the damaged file is back, and so is what it causes.
    store.dispatch(action::Undo{});
    ASSERT_TRUE(processUntil([&] { return window.errorMessage() == told; }));
    // The surface removed: nothing is left of it.
    store.dispatch(action::RemoveSurface{"a"});
    EXPECT_TRUE(window.errorMessage().isEmpty());
    EXPECT_TRUE(output().mediaFailures().empty());
    QTest::qWait(100);
    EXPECT_TRUE(window.errorMessage().isEmpty());
}

// A message of another cause stays when a failure goes.
TEST_F(PlaybackTest, AnotherMessageStaysWhenAFailureGoes) {
    load({videoSurface("a", clips().damaged)});
    ASSERT_TRUE(processUntil([&] { return !output().mediaFailures().empty(); }));
    window.showError("Autre message.");
    store.dispatch(action::RemoveSurface{"a"});
    EXPECT_EQ(window.errorMessage(), "Autre message.");
}

TEST_F(PlaybackTest, ASurfaceRemovedWhileItsVideoOpensReportsNothing) {
    QSignalSpy errors(&output(), &OutputView::mediaError);
    QSignalSpy sizes(&output(), &OutputView::naturalSizeKnown);
    for (int i = 0; i < 5; ++i) {
        load({videoSurface("a", clips().longer), videoSurface("b", clips().truncated)});
        load({});
    }
    QTest::qWait(300);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(sizes.count(), 0);
    EXPECT_TRUE(output().pictures().empty());
}

TEST_F(PlaybackTest, SeekAndStopReachThePlayers) {
    load({videoSurface("a", clips().longer), videoSurface("b", clips().longer)});
    QSignalSpy times(&output(), &OutputView::videoTimeChanged);
    output().setTimelineVideo(std::string("a"));
    ASSERT_TRUE(processUntil([&] { return output().videoDuration("a").has_value(); }));
    EXPECT_NEAR(*output().videoDuration("a"), 10.0, 1e-3);

    output().seekVideo("a", 4.0);
    ASSERT_TRUE(processUntil([&] { return !times.isEmpty() && times.last().at(1).toDouble() == 4.0; }));
    EXPECT_EQ(times.last().at(0).toString(), QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(*output().videoTime("a"), 4.0);
    EXPECT_DOUBLE_EQ(*output().videoTime("b"), 0.0) << "a seek moves its own video only";

    // Only the timeline video reports.
    times.clear();
    output().seekVideo("b", 2.0);
    ASSERT_TRUE(processUntil([&] { return *output().videoTime("b") == 2.0; }));
    QTest::qWait(100);
    EXPECT_TRUE(times.isEmpty());

    output().rewindVideos();
    ASSERT_TRUE(processUntil([&] { return *output().videoTime("a") == 0.0 && *output().videoTime("b") == 0.0; }));
}

TEST_F(PlaybackTest, AVideoACueBringsInStartsAtZeroUnlessItResumes) {
    Surface hidden = *videoSurface("a", clips().longer);
    hidden.visible = false;
    Surface shown = hidden;
    shown.visible = true;
    auto lookOf = [&](const Surface& s, bool resume) {
        Scene look;
        look.surfaces = {std::make_shared<const Surface>(s)};
        Cue cue = captureCue(look, "c", "Cue", false);
        cue.fade = 0;
        cue.surfaces[0].resume = resume;
        return std::make_shared<const Cue>(cue);
    };
    Scene scene;
    scene.surfaces = {std::make_shared<const Surface>(hidden)};
    scene.cues = {lookOf(shown, false), lookOf(hidden, false), lookOf(shown, true)};
    store.dispatch(action::LoadScene{scene});
    ASSERT_TRUE(processUntil([&] { return output().videoDuration("a").has_value(); }));

    const struct {
        std::size_t cue;
        double expected;
    } steps[] = {{0, 0.0}, {1, 4.0}, {2, 4.0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.cue);
        output().seekVideo("a", 4.0);
        ASSERT_TRUE(processUntil([&] { return output().videoTime("a") == 4.0; }));
        ASSERT_TRUE(window.cues().goTo(step.cue));
        EXPECT_TRUE(processUntil([&] { return output().videoTime("a") == step.expected; }));
        QTest::qWait(100); // no later seek undoes it
        EXPECT_EQ(output().videoTime("a"), step.expected);
    }
}

// The last report of a clip that plays to its end is its length: the
// throttled reports before it may be most of a second earlier.
TEST_F(PlaybackTest, AClipPlayedToItsEndReportsItsFullLength) {
    load({videoSurface("a", clips().longer)});
    store.dispatch(action::SetSurfaceLoop{"a", false});
    QSignalSpy times(&output(), &OutputView::videoTimeChanged);
    output().setTimelineVideo(std::string("a"));
    ASSERT_TRUE(processUntil([&] { return output().videoDuration("a").has_value(); }));
    output().seekVideo("a", 9.6);
    ASSERT_TRUE(processUntil([&] { return !times.isEmpty() && times.last().at(1).toDouble() == 9.6; }));
    store.dispatch(action::SetPlayingGlobal{true});
    ASSERT_TRUE(processUntil([&] { return times.last().at(1).toDouble() > 9.99; }, 20'000))
        << "last report " << times.last().at(1).toDouble();
    EXPECT_NEAR(times.last().at(1).toDouble(), 10.0, 1e-3);
}

// A surface whose file sits on a medium that never answers (a FIFO nobody
// writes to): its removal does not wait for the decoding thread, and while
// it stays the window tells of it in French after the bounded wait; the
// other video plays on meanwhile.
TEST_F(PlaybackTest, AFileThatNeverAnswersNeitherFreezesTheWindowNorGoesUntold) {
    const std::string fifo = clips().folder.file("never-answers.mp4");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    load({videoSurface("a", clips().longer), videoSurface("b", fifo)});
    store.dispatch(action::SetPlayingGlobal{true});
    ASSERT_TRUE(processUntil([&] { return uploads() >= 3; }));

    QElapsedTimer removal;
    removal.start();
    load({videoSurface("a", clips().longer)});
    EXPECT_LT(removal.elapsed(), 50) << "the removal waited for the stalled reader";

    load({videoSurface("a", clips().longer), videoSurface("b", fifo)});
    ASSERT_TRUE(processUntil([&] { return !window.errorMessage().isEmpty(); }, 30'000));
    EXPECT_EQ(window.errorMessage(), QStringLiteral("Clip b : Le fichier ne répond pas.\n"
                                                    "Le support (clé USB, disque réseau) est peut-être lent ou débranché."));
    const long before = uploads();
    EXPECT_TRUE(processUntil([&] { return uploads() >= before + 5; })) << "the other video goes on";
    ::unlink(fifo.c_str());
}
