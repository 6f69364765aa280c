/*
 * Checks the playback controls at four levels: the free functions that pick the timeline video and
 * its texts, the bar alone, the bar inside the main window, and the window with players that
 * really decode. The bar is fed states through setState and player reports through showVideoTime
 * and showVideoDuration, and answers through callbacks and signals, which the fixtures record in
 * lists the tests compare. In the window, keys and clicks go through the shared SceneStore, so the
 * effects are read back from its scene. Slider positions are in hundredths of a second throughout,
 * and a seek is sent when a move ends, not while it lasts.
 */
#include "slider_handle.hpp"
#include "ui_test_support.hpp"

#include "../media/media_fixtures.hpp"
#include "ui/output_view.hpp"
#include "ui/confirm_dialog.hpp"
#include "ui/transport_bar.hpp"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Builds an immutable surface whose id also serves as its second argument to newSurface. The
// defaults are muted and looping at full volume, so a test that needs sound or a single pass must
// say so.
SurfacePtr surface(const char* id, SurfaceSource source, bool muted = true, bool loop = true, double volume = 1.0) {
    Surface s = newSurface(id, id, muted, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(std::move(source));
    // The aggregate takes volume first, then muted and loop, whereas the parameters above come as
    // muted, loop, volume. Keep the two orders apart when adding an argument, since numbers and
    // booleans convert into each other without an error at the call.
    s.playback = {volume, muted, loop};
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

SurfacePtr video(const char* id, const std::string& path = "clip.mp4") { return surface(id, videoSource(path)); }

// The list order is kept as given, which matters because the timeline falls back to the first
// video of that list. Without a second argument the scene has no active surface.
Scene sceneOf(std::vector<SurfacePtr> surfaces, std::optional<std::string> active = std::nullopt) {
    Scene scene;
    scene.surfaces = std::move(surfaces);
    scene.activeSurfaceId = std::move(active);
    return scene;
}

// Works on its own copy of the scene, so calls can be nested inside a table entry. Passing nullopt
// and passing "" are different inputs here: no path at all, and a path that is empty.
Scene withSoundtrack(Scene scene, const char* source = "file", std::optional<std::string> path = "musique.mp3") {
    scene.audio.source = source;
    scene.audio.path = std::move(path);
    return scene;
}

// Wraps the scene in a fresh shared pointer, so each call gives a distinct scene object even when
// its content equals the previous one. Fields other than the scene and the playing flag keep their
// defaults.
AppState stateOf(Scene scene, bool playing = false) {
    AppState state;
    state.scene = std::make_shared<const Scene>(std::move(scene));
    state.isPlayingGlobal = playing;
    return state;
}


} // namespace

// ---- rules ----

TEST(TransportRules, TimesReadWholeMinutesAndSeconds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are cut, not rounded: 59.999 stays at 00:59. Minutes are not carried into hours, so
    // 6000 s reads 100:00, and negative or non-finite values all read 00:00.
    const std::pair<double, const char*> cases[] = {
        {0.0, "00:00"},   {5.99, "00:05"},   {59.999, "00:59"}, {60.0, "01:00"},  {61.5, "01:01"},
        {3599.0, "59:59"}, {3600.0, "60:00"}, {6000.0, "100:00"}, {-0.5, "00:00"}, {-75.0, "00:00"},
        {nan, "00:00"},   {inf, "00:00"},    {-inf, "00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(formatTime(seconds), text) << seconds;
}

// The choice is made in order: the active surface if it is a video, else the last active video if
// it is still in the scene and still a video, else the first video of the list, else none. For
// example, with v2 remembered but removed from img, v1, v3, the answer is v1.
TEST(TransportRules, TimelineVideoRule) {
    struct Case {
        const char* what;
        Scene scene;
        std::optional<std::string> lastActiveVideo;
        std::optional<std::string> expected;
    };
    const SurfacePtr image = surface("img", imageSource("photo.png"));
    const SurfacePtr colour = surface("col", colorSource("#ff0000"));
    // Cases where the remembered id no longer fits are kept apart: the surface may be gone, or it
    // may still exist with an image as its source. Both must fall through to the first video
    // instead of returning the stale id.
    const Case cases[] = {
        {"the active video", sceneOf({video("v1"), video("v2")}, "v2"), "v1", "v2"},
        {"the last active video", sceneOf({video("v1"), image, video("v2")}, "img"), "v2", "v2"},
        {"the last active one removed", sceneOf({image, video("v1"), video("v3")}, "img"), "v2", "v1"},
        {"the last active one now an image", sceneOf({video("v1"), surface("v2", imageSource("x.png"))}, "v2"), "v2", "v1"},
        {"the first of the list, not the front-most", sceneOf({colour, video("v1"), video("v2")}, "col"), std::nullopt, "v1"},
        {"no active surface", sceneOf({colour, video("v1")}), std::nullopt, "v1"},
        {"no video", sceneOf({colour, image}, "img"), "v1", std::nullopt},
        {"nothing", Scene{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(timelineVideoOf(c.scene, c.lastActiveVideo), c.expected) << c.what;
}

// Something can play when the scene holds a video, active or not, or when the soundtrack's source
// is "file" with a non-empty path. The label puts such a soundtrack first, then names the kind of
// the active surface, and is empty when no surface is active.
TEST(TransportRules, WhatCanPlayAndTheLabelWithoutTimelineVideo) {
    struct Case {
        const char* what;
        Scene scene;
        bool canPlay;
        const char* label;
    };
    const Case cases[] = {
        {"soundtrack file", withSoundtrack(sceneOf({surface("i", imageSource("a.png"))}, "i")), true, "Bande-son"},
        {"soundtrack path but microphone", withSoundtrack(sceneOf({surface("i", imageSource("a.png"))}, "i"), "mic"), false, "Image"},
        {"file source without a path", withSoundtrack(sceneOf({surface("c", colorSource("#000000"))}, "c"), "file", std::nullopt), false,
         "Couleur"},
        {"empty path", withSoundtrack(sceneOf({surface("c", colorSource("#000000"))}, "c"), "file", ""), false, "Couleur"},
        {"generator", sceneOf({surface("f", fractalSource("mandelbrot", {}))}, "f"), false, "Fractale"},
        {"no source", sceneOf({surface("n", noneSource())}, "n"), false, "Vide"},
        {"no active surface", sceneOf({surface("n", noneSource())}), false, ""},
        {"a video somewhere", sceneOf({surface("n", noneSource()), video("v")}, "n"), true, "Vide"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canPlay(c.scene), c.canPlay) << c.what;
        EXPECT_EQ(timelineLabel(c.scene), c.label) << c.what;
    }
}

// ---- the bar on its own, with players the test answers for ----

class TransportBarTest : public ::testing::Test {
protected:
    // The comma expression runs uiApp() and stores 0, purely for its side effect. Qt needs the
    // application object before any widget is built, and members are initialised in declaration
    // order, so app has to stay declared before host.
    TransportBarTest() : app((uiApp(), 0)) {
        TransportBar::Callbacks callbacks;
        callbacks.onTogglePlaying = [this] { calls << "play"; };
        callbacks.onStop = [this] { calls << "stop"; };
        callbacks.onToggleMute = [this] { calls << "mute"; };
        callbacks.onVolume = [this](double v) { calls << QStringLiteral("volume %1").arg(v); };
        callbacks.onToggleLoop = [this] { calls << "loop"; };
        // The bar pulls the time and duration of a video through these two callbacks, so a test
        // fills the maps before setState to decide what the bar finds. An id missing from a map
        // stands for a value the player does not know yet.
        callbacks.videoTime = [this](const std::string& id) { return lookup(times, id); };
        callbacks.videoDuration = [this](const std::string& id) { return lookup(durations, id); };
        auto* layout = new QVBoxLayout(&host);
        bar = new TransportBar(std::move(callbacks), &host);
        // A second widget that can take the focus, so that a test can move it away from the bar's
        // sliders.
        other = new QLineEdit(&host);
        layout->addWidget(bar);
        layout->addWidget(other);
        // Both connections only append to lists, so a test can check how often a signal came as
        // well as what it carried.
        QObject::connect(bar, &TransportBar::timelineVideoChanged, [this](const std::optional<std::string>& id) { announced.push_back(id); });
        QObject::connect(bar, &TransportBar::seekRequested, [this](const std::string& id, double s) { seeks.emplace_back(id, s); });
        host.resize(theme::kPanelWidth, 200);
        host.show();
        host.activateWindow();
        // Focus changes and visibility checks depend on a shown, active window, hence the wait.
        // EXPECT is used because the ASSERT macros return from the function and do not compile in
        // a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    static std::optional<double> lookup(const std::map<std::string, double>& m, const std::string& id) {
        const auto it = m.find(id);
        // The explicit optional gives both branches of the conditional a common type; nullopt and
        // a plain double have none.
        return it == m.end() ? std::nullopt : std::optional<double>(it->second);
    }
    template <class T = QWidget> T* child(const char* name) { return find<T>(*bar, name); }
    QString text(const char* name) { return child<QLabel>(name)->text(); }

    int app;
    QWidget host;
    TransportBar* bar = nullptr;
    QLineEdit* other = nullptr;
    QStringList calls;
    std::map<std::string, double> times;
    std::map<std::string, double> durations;
    std::vector<std::optional<std::string>> announced;
    std::vector<std::pair<std::string, double>> seeks;
};

TEST_F(TransportBarTest, ControlsFollowTheState) {
    // One row of the table gives what the bar must show for a state. Where videoControls is false,
    // the mute, volume and loop fields are fillers, because the loop below compares them only
    // while those controls are shown.
    struct Expected {
        const char* play;      // accessible label
        bool playable;         // play and stop enabled
        bool videoControls;    // mute, volume, loop and the timeline shown
        const char* mute;
        bool volumeEnabled;
        int volume;
        const char* loop;
        bool loopActive;
        const char* label;     // without a timeline video
    };
    struct Case {
        const char* what;
        AppState state;
        Expected expected;
    };
    const Case cases[] = {
        {"empty scene", stateOf(Scene{}), {"Lecture", false, false, "", false, 0, "", false, ""}},
        {"image and soundtrack, playing", stateOf(withSoundtrack(sceneOf({surface("i", imageSource("a.png"))}, "i")), true),
         {"Pause", true, false, "", false, 0, "", false, "Bande-son"}},
        {"image, microphone", stateOf(withSoundtrack(sceneOf({surface("i", imageSource("a.png"))}, "i"), "mic")),
         {"Lecture", false, false, "", false, 0, "", false, "Image"}},
        {"muted looping video", stateOf(sceneOf({surface("v", videoSource("a.mp4"), true, true, 0.4)}, "v")),
         {"Lecture", true, true, "Activer le son", false, 40, "Désactiver la boucle", true, ""}},
        {"audible video, loop off, playing", stateOf(sceneOf({surface("v", videoSource("a.mp4"), false, false, 1.0)}, "v"), true),
         {"Pause", true, true, "Couper le son", true, 100, "Activer la boucle", false, ""}},
    };
    auto* play = child<QPushButton>("transport__play");
    auto* stop = child<QPushButton>("transport__stop");
    auto* mute = child<QPushButton>("transport__mute");
    auto* volume = child<QSlider>("transport__volume");
    auto* loop = child<QPushButton>("transport__loop");
    auto* label = child<QLabel>("timeline__label");
    EXPECT_EQ(stop->accessibleName(), "Stop");
    EXPECT_EQ(stop->toolTip(), "Arrêter et revenir au début");
    EXPECT_EQ(volume->accessibleName(), "Volume");
    EXPECT_EQ(child<QSlider>("timeline__position")->accessibleName(), "Position de lecture");
    // The same bar goes through all states in turn, so each row also checks that the row before
    // leaves no trace, for instance that the video controls appear again after two scenes without
    // a video. A volume of 0.4 must read 40 on the slider.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Expected& e = c.expected;
        bar->setState(c.state);
        EXPECT_EQ(play->accessibleName(), e.play);
        EXPECT_EQ(play->toolTip(), QString::fromUtf8(e.play) + " (Espace)");
        EXPECT_EQ(play->isEnabled(), e.playable);
        EXPECT_EQ(stop->isEnabled(), e.playable);
        // isVisible() is true only if every ancestor is shown too, so these checks rely on the
        // fixture having shown the host.
        for (QWidget* w : {static_cast<QWidget*>(mute), static_cast<QWidget*>(volume), static_cast<QWidget*>(loop), child("timeline")})
            EXPECT_EQ(w->isVisible(), e.videoControls) << w->objectName().toStdString();
        EXPECT_EQ(label->isVisible(), !e.videoControls);
        if (e.videoControls) {
            EXPECT_EQ(mute->accessibleName(), e.mute);
            EXPECT_EQ(mute->toolTip(), QString::fromUtf8(e.mute) + " (M)");
            EXPECT_EQ(volume->isEnabled(), e.volumeEnabled);
            EXPECT_EQ(volume->value(), e.volume);
            EXPECT_EQ(loop->accessibleName(), e.loop);
            EXPECT_EQ(loop->toolTip(), QString::fromUtf8(e.loop) + " (L)");
            EXPECT_EQ(loop->property("active").toBool(), e.loopActive);
        } else {
            EXPECT_EQ(label->text(), e.label);
        }
    }
    // setState moves the volume slider to 40 and then 100 in the rows above. If that programmatic
    // move reached onVolume, displaying a state would write a volume back to the scene.
    EXPECT_TRUE(calls.isEmpty()) << "showing a state calls no operation, not even the volume";
}

// Follows one bar through a series of scenes. The order matters: each step relies on the timeline
// video and on the count of announcements left by the step before.
TEST_F(TransportBarTest, TimelineTakesEachNewVideosClockAndOnlyItsReports) {
    durations["v1"] = 90.0;
    times["v1"] = 12.5;
    times["v2"] = 3.0; // duration not known yet
    const SurfacePtr image = surface("img", imageSource("a.png"));
    auto* position = child<QSlider>("timeline__position");

    bar->setState(stateOf(sceneOf({image, video("v1"), video("v2")}, "v1")));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.back(), "v1");
    EXPECT_EQ(text("timeline__current"), "00:12");
    EXPECT_EQ(text("timeline__duration"), "01:30");
    EXPECT_TRUE(position->isEnabled());
    // The slider counts hundredths of a second: 90 s gives a maximum of 9000, and 12.5 s gives
    // 1250, while the text cuts 12.5 to 00:12.
    EXPECT_EQ(position->maximum(), 9000);
    EXPECT_EQ(position->value(), 1250);

    // Another video whose duration is unknown: 0 and 0, slider disabled.
    bar->setState(stateOf(sceneOf({image, video("v1"), video("v2")}, "v2")));
    EXPECT_EQ(announced.back(), "v2");
    // The callback would answer 3.0 for v2, but a time without a duration has no place on the
    // slider, so the bar shows 0 until the duration is known.
    EXPECT_EQ(text("timeline__current"), "00:00");
    EXPECT_EQ(text("timeline__duration"), "00:00");
    EXPECT_FALSE(position->isEnabled());

    // A late report of the former video changes nothing; the new one's count.
    bar->showVideoTime("v1", 50.0);
    bar->showVideoDuration("v1", 95.0);
    EXPECT_EQ(text("timeline__current"), "00:00");
    EXPECT_EQ(text("timeline__duration"), "00:00");
    // The duration comes first here because it is what enables the slider; the time that follows
    // then shows as 00:04, cut from 4.2.
    bar->showVideoDuration("v2", 30.0);
    bar->showVideoTime("v2", 4.2);
    EXPECT_EQ(text("timeline__duration"), "00:30");
    EXPECT_EQ(text("timeline__current"), "00:04");
    EXPECT_TRUE(position->isEnabled());

    // The image becomes active: the timeline stays on the video last active,
    // not the first of the list, and announces nothing.
    bar->setState(stateOf(sceneOf({image, video("v1"), video("v2")}, "img")));
    // This is where the remembered video shows: v1 comes first in the list, yet v2 stays because
    // it was the last active one.
    EXPECT_EQ(bar->timelineVideo(), "v2");
    EXPECT_EQ(announced.size(), 2u);
    // Another file on the same surface is a new timeline video.
    bar->setState(stateOf(sceneOf({image, video("v1"), video("v2", "autre.mp4")}, "img")));
    // The id is still v2, so comparing ids alone would miss this change; the path counts as well.
    // The 30 s reported for the former file must not survive, and the durations map has no entry
    // for v2, so the text returns to 00:00.
    EXPECT_EQ(announced.size(), 3u);
    EXPECT_EQ(text("timeline__duration"), "00:00");
    // The last video gone: none left but v1.
    bar->setState(stateOf(sceneOf({image, video("v1")}, "img")));
    EXPECT_EQ(announced.back(), "v1");
    // No video at all: announced as none, the label replaces the timeline.
    bar->setState(stateOf(sceneOf({image}, "img")));
    EXPECT_EQ(announced.back(), std::nullopt);
    EXPECT_FALSE(child("timeline")->isVisible());
    EXPECT_EQ(text("timeline__label"), "Image");
}

TEST_F(TransportBarTest, SeekIsAppliedOnReleaseNotWhileTheSliderMoves) {
    durations["v"] = 100.0;
    bar->setState(stateOf(sceneOf({video("v")}, "v")));
    auto* position = child<QSlider>("timeline__position");
    ASSERT_TRUE(position->isEnabled());
    ASSERT_EQ(position->value(), 0);

    // Pointer: drag the handle to the middle.
    const QPoint start = velmora::testing::sliderHandleCentre(position);
    QTest::mousePress(position, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(position, QPoint(position->width() / 2, start.y()));
    const int dragged = position->value();
    // With 100 s the range is 0 to 10000, and the middle is near 5000. The bound is loose because
    // the handle's size and the style's margins shift the exact value, which is why the test reads
    // it back into dragged.
    ASSERT_GT(dragged, 2000) << "the handle follows the pointer";
    EXPECT_TRUE(seeks.empty()) << "no seek while dragging";
    // The player goes on reporting: the slider keeps the user's value, the time follows the player.
    bar->showVideoTime("v", 7.0);
    // While the handle is held, a report must not pull it back: 7.0 s would put it at 700. The
    // text is free to follow the player meanwhile.
    EXPECT_EQ(position->value(), dragged);
    EXPECT_EQ(text("timeline__current"), "00:07");
    QTest::mouseRelease(position, Qt::LeftButton, Qt::NoModifier, QPoint(position->width() / 2, start.y()));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].first, "v");
    EXPECT_DOUBLE_EQ(seeks[0].second, dragged / 100.0);
    // The bar takes the sought time at once, without waiting for the player to confirm it, so the
    // 7 s reported during the drag is replaced here.
    EXPECT_EQ(text("timeline__current"), formatTime(dragged / 100.0));
    EXPECT_DOUBLE_EQ(bar->time(), dragged / 100.0);

    // Keys: the seek comes with the key's release.
    position->setFocus(Qt::TabFocusReason);
    // Press and release are sent apart, as keyClick would do both and hide the moment at which the
    // seek is sent. End goes to the maximum, 10000, which is 100 s or 01:40.
    QTest::keyPress(position, Qt::Key_End);
    EXPECT_EQ(position->value(), 10000);
    EXPECT_EQ(seeks.size(), 1u);
    QTest::keyRelease(position, Qt::Key_End);
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_DOUBLE_EQ(seeks[1].second, 100.0);
    EXPECT_EQ(text("timeline__current"), "01:40");

    // Focus leaving the slider applies a move whose key was not released here.
    QTest::keyPress(position, Qt::Key_Home);
    EXPECT_EQ(seeks.size(), 2u);
    // Losing the focus ends a pending move, since the release of the key would then go to another
    // widget and the seek would never be sent.
    other->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(seeks.size(), 3u);
    EXPECT_DOUBLE_EQ(seeks[2].second, 0.0);

    // Focus passing through without a move seeks nothing.
    position->setFocus(Qt::TabFocusReason);
    // Leaving the slider must seek only if a move is pending; otherwise merely tabbing through the
    // bar would send the player back to the slider's position.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(seeks.size(), 3u);
}

TEST_F(TransportBarTest, ButtonsCallTheWindowsOperations) {
    bar->setState(stateOf(sceneOf({surface("v", videoSource("a.mp4"), false, true, 0.5)}, "v")));
    // The callbacks only record, so no new state comes back after these clicks. The bar goes on
    // showing the audible video, and the volume slider is still enabled for the key below.
    for (const char* name : {"transport__play", "transport__stop", "transport__mute", "transport__loop"})
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
    auto* volume = child<QSlider>("transport__volume");
    volume->setFocus(Qt::TabFocusReason);
    QTest::keyClick(volume, Qt::Key_Right);
    // One arrow step is 1 on a slider of hundredths, so a volume of 0.5 goes from 50 to 51 and is
    // reported as 0.51.
    EXPECT_EQ(calls, QStringList({"play", "stop", "mute", "loop", "volume 0.51"}));
}

// ---- in the window ----

class TransportWindowTest : public ::testing::Test {
protected:
    // scene() runs while the store is being initialised and writes files into dir. So dir must be
    // declared before store, and window, which refers to store and dialogs, comes last and is
    // destroyed first.
    TransportWindowTest() : app((uiApp(), 0)), store(scene()), window(store, dialogs, {false, false}) {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus();
    }
    // Two videos around a colour surface. Their files exist (a project whose
    // files are missing loses its sources) but hold no video: no player ever
    // reports a position, the tests give the players' reports themselves.
    Scene scene() {
        for (const char* name : {"un.mp4", "deux.mp4"}) {
            // The QFile is closed, and its content flushed, when it leaves the scope at the end of
            // each round, before the scene that names the files is used.
            QFile f(dir.filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("pas une vidéo");
        }
        Scene s;
        // v1 starts audible and v2 muted, both looping, and the colour surface is active. The
        // tests count on this: v1 is the timeline video by list order, and a change of sound or
        // loop on one video can be told from the other.
        s.surfaces = {surface("v1", videoSource(dir.filePath("un.mp4").toStdString()), false, true),
                      surface("c", colorSource("#336699")),
                      surface("v2", videoSource(dir.filePath("deux.mp4").toStdString()), true, true)};
        s.activeSurfaceId = "c";
        return s;
    }
    // Looks the surface up in the store's current scene at each call. Surfaces are immutable, so a
    // pointer kept from before a dispatch would still show the old values. The result is null for
    // an unknown id, and callers dereference it directly, so the id must exist.
    SurfacePtr get(const char* id) {
        for (const auto& s : store.scene()->surfaces)
            if (s->id == id) return s;
        return nullptr;
    }
    // Sends the key where a real keyboard would, to the focused widget, and to the window if there
    // is none. The result therefore depends on the focus: a focused slider may use an arrow
    // itself.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, static_cast<Qt::Key>(key), mods);
    }
    QString text(const char* name) { return find<QLabel>(window, name)->text(); }

    int app;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    SceneStore store;
    MainWindow window;
};

TEST_F(TransportWindowTest, KeysActOnTheTimelineVideo) {
    ASSERT_EQ(window.transport().timelineVideo(), "v1") << "no video active yet: the first of the list";
    std::vector<std::pair<std::string, double>> seeks;
    QObject::connect(&window.transport(), &TransportBar::seekRequested,
                     [&](const std::string& id, double s) { seeks.emplace_back(id, s); });

    press(Qt::Key_M);
    EXPECT_TRUE(get("v1")->playback.muted);
    press(Qt::Key_M);
    EXPECT_FALSE(get("v1")->playback.muted);
    EXPECT_TRUE(get("v2")->playback.muted);
    press(Qt::Key_L);
    EXPECT_FALSE(get("v1")->playback.loop);
    EXPECT_TRUE(get("v2")->playback.loop);

    // Seeking: 5 s steps, not below 0, not past the known duration.
    emit window.outputView().videoDurationChanged("v1", 12.0);
    EXPECT_EQ(text("timeline__duration"), "00:12");
    // Each step starts from the time the bar shows, which is how presses add up without a player:
    // 0, 5, 10, then 15 held at the duration 12; back to 7, 2, then -3 held at 0. The signal
    // carries the limited value, not the raw sum.
    for (const auto& [key, shown] : std::vector<std::pair<int, const char*>>{{Qt::Key_Right, "00:05"},
                                                                              {Qt::Key_Right, "00:10"},
                                                                              {Qt::Key_Right, "00:12"},
                                                                              {Qt::Key_Left, "00:07"},
                                                                              {Qt::Key_Left, "00:02"},
                                                                              {Qt::Key_Left, "00:00"}}) {
        press(key);
        EXPECT_EQ(text("timeline__current"), shown);
    }
    const std::vector<std::pair<std::string, double>> expected = {{"v1", 5.0}, {"v1", 10.0}, {"v1", 12.0},
                                                                   {"v1", 7.0}, {"v1", 2.0},  {"v1", 0.0}};
    EXPECT_EQ(seeks, expected);

    // Activating the other video moves the timeline, and the keys with it.
    store.dispatch(action::SetActiveSurface{"v2"});
    press(Qt::Key_L);
    EXPECT_FALSE(get("v2")->playback.loop);
    // Duration unknown: forward has no end.
    press(Qt::Key_Right);
    // No duration was reported for v2, so there is no upper limit to apply and two steps give 10
    // s.
    press(Qt::Key_Right);
    EXPECT_EQ(text("timeline__current"), "00:10");

    // A focused transport slider keeps its arrows.
    seeks.clear();
    // The volume slider is disabled while the video is muted, so v2 must be audible before the
    // slider can take the focus and the key. One step down from 100 is 99, or 0.99.
    store.dispatch(action::SetSurfaceMuted{"v2", false});
    auto* volume = find<QSlider>(window, "transport__volume");
    volume->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(get("v2")->playback.volume, 0.99);
    EXPECT_TRUE(seeks.empty());

    // Show mode lets none of them through. (These files hold no video: once
    // their players have said so, the check asks before the show starts.)
    window.setFocus();
    QTest::keyClick(&window, Qt::Key_Tab);
    // The dialog depends on whether the players have already reported their failure, which is a
    // matter of timing, so both courses are accepted. The assertion that follows makes sure the
    // show has really started.
    if (window.confirmDialog().isPending()) window.confirmDialog().answer(true);
    ASSERT_FALSE(store.state().editMode);
    const auto before = store.scene();
    press(Qt::Key_M);
    press(Qt::Key_L);
    press(Qt::Key_Right);
    // The scene taken after the switch is compared with the current one, so a mute or loop change
    // that got through would show. Seeks do not alter the scene, hence the separate check of the
    // list.
    EXPECT_EQ(store.scene(), before);
    EXPECT_TRUE(seeks.empty());
}

TEST_F(TransportWindowTest, AClickOnTheTimelineJumpsThereAndGivesTheArrowsBack) {
    std::vector<std::pair<std::string, double>> seeks;
    QObject::connect(&window.transport(), &TransportBar::seekRequested,
                     [&](const std::string& id, double s) { seeks.emplace_back(id, s); });
    emit window.outputView().videoDurationChanged("v1", 100.0);
    auto* position = find<QSlider>(window, "timeline__position");
    ASSERT_TRUE(position->isVisible() && position->isEnabled());

    // A click at three quarters of the groove, far from the handle at 0.
    const int y = velmora::testing::sliderHandleCentre(position).y();
    // Three quarters of a range of 10000 is about 7500, and the bounds of 6000 and 9000 leave room
    // for the style's margins. The y comes from the handle's centre so that the click falls on the
    // groove.
    const QPoint target(position->width() * 3 / 4, y);
    QTest::mousePress(position, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_GT(position->value(), 6000) << "jumps to the place, not a page towards it";
    EXPECT_LT(position->value(), 9000);
    EXPECT_TRUE(seeks.empty()) << "the seek still waits for the release";
    QTest::mouseMove(position, QPoint(position->width() / 2, y));
    const int held = position->value();
    EXPECT_LT(held, 6000) << "the handle is held from where it jumped";
    QTest::mouseRelease(position, Qt::LeftButton, Qt::NoModifier, QPoint(position->width() / 2, y));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0].second, held / 100.0);

    // The arrows seek by 5 s again at once, without a click on the canvas.
    EXPECT_NE(QApplication::focusWidget(), position);
    press(Qt::Key_Right);
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_DOUBLE_EQ(seeks[1].second, held / 100.0 + 5.0);
    press(Qt::Key_Left);
    ASSERT_EQ(seeks.size(), 3u);
    EXPECT_DOUBLE_EQ(seeks[2].second, held / 100.0);

    // Reached by Tab, the slider keeps its arrows for the keyboard.
    position->setFocus(Qt::TabFocusReason);
    // keyClick includes the release, so the seek is sent at once. One slider step is 0.01 s: from
    // held to held + 1.
    QTest::keyClick(position, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), position);
    ASSERT_EQ(seeks.size(), 4u);
    EXPECT_DOUBLE_EQ(seeks[3].second, (held + 1) / 100.0);
}

// At most one video is heard after the click: v1 is audible at the start, and unmuting v2 through
// the button must mute it in the same move. The mute button and the volume slider then follow the
// new scene.
TEST_F(TransportWindowTest, UnmutingTheSecondVideoMutesTheFirst) {
    store.dispatch(action::SetActiveSurface{"v2"});
    auto* mute = find<QPushButton>(window, "transport__mute");
    EXPECT_EQ(mute->accessibleName(), "Activer le son");
    EXPECT_FALSE(find<QSlider>(window, "transport__volume")->isEnabled()) << "disabled while muted";
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_FALSE(get("v2")->playback.muted);
    EXPECT_TRUE(get("v1")->playback.muted);
    EXPECT_EQ(mute->accessibleName(), "Couper le son");
    EXPECT_TRUE(find<QSlider>(window, "transport__volume")->isEnabled());
}

TEST_F(TransportWindowTest, PlayThenStopRewindsBeforePausing) {
    auto* play = find<QPushButton>(window, "transport__play");
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(store.state().isPlayingGlobal);
    EXPECT_EQ(play->accessibleName(), "Pause");
    EXPECT_EQ(play->toolTip(), "Pause (Espace)");

    emit window.outputView().videoDurationChanged("v1", 30.0);
    emit window.outputView().videoTimeChanged("v1", 14.0);
    EXPECT_EQ(text("timeline__current"), "00:14");
    std::vector<bool> playingAtRewind;
    // The slot runs while the signal is being emitted, so it records the playing flag at that very
    // moment. Comparing with a list holding a single true checks both the order, rewind before
    // pause, and that the rewind is requested once.
    QObject::connect(&window.transport(), &TransportBar::rewindRequested, [&] { playingAtRewind.push_back(store.state().isPlayingGlobal); });
    QTest::mouseClick(find<QPushButton>(window, "transport__stop"), Qt::LeftButton);
    EXPECT_EQ(playingAtRewind, std::vector<bool>{true}) << "every video goes back to 0 first, then everything pauses";
    EXPECT_FALSE(store.state().isPlayingGlobal);
    EXPECT_EQ(text("timeline__current"), "00:00");
    EXPECT_EQ(play->accessibleName(), "Lecture");

    // Nothing left to play: both disabled.
    store.dispatch(action::RemoveSurface{"v1"});
    store.dispatch(action::RemoveSurface{"v2"});
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(find<QPushButton>(window, "transport__stop")->isEnabled());
    // Only the colour surface is left, and it has been active from the start, so the label names
    // its kind and no timeline is shown.
    EXPECT_EQ(text("timeline__label"), "Couleur");
}

// ---- with real decoding ----

// Tiny videos and a soundtrack made here with the ffmpeg command; the
// players decode them for real.
class PlaybackEndToEndTest : public ::testing::Test {
protected:
    PlaybackEndToEndTest() : app((uiApp(), 0)), store(scene()), window(store, dialogs, {false, false}) {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus();
    }
    Scene scene() {
        const std::string videoArgs = "-f lavfi -i testsrc2=size=64x48:rate=30 -t 3 -pix_fmt yuv420p ";
        // The second video is not attempted if the first fails. The result is kept in a member
        // because a constructor cannot stop a test; each test asserts it before going on.
        made = testmedia::ffmpeg(videoArgs + testmedia::quoted(media.file("un.mp4"))) &&
               testmedia::ffmpeg(videoArgs + testmedia::quoted(media.file("deux.mp4")));
        testmedia::writeWav(media.file("bande.wav"), 44100, 2, 44100 * 4,
                            [](int, std::size_t f) { return 0.2f * static_cast<float>(std::sin(f * 0.03)); });
        Scene s;
        // Neither video loops, so a position near 0 after a stop comes from the rewind and not
        // from playback starting over.
        s.surfaces = {surface("v1", videoSource(media.file("un.mp4")), true, false),
                      surface("v2", videoSource(media.file("deux.mp4")), true, false)};
        s.activeSurfaceId = "v1";
        s.audio.path = media.file("bande.wav");
        return s;
    }

    int app;
    testmedia::TempFolder media;
    // Must stay declared before store: scene() sets it while store is being initialised, and if it
    // came later its initialiser would put it back to false afterwards.
    bool made = false;
    ScriptedDialogs dialogs;
    SceneStore store;
    MainWindow window;
};

TEST_F(PlaybackEndToEndTest, StopRewindsBothVideosAndLeavesTheSoundtrackPausedWhereItWas) {
    ASSERT_TRUE(made) << "ffmpeg could not make the fixtures";
    OutputView& output = window.outputView();
    QTest::mouseClick(find<QPushButton>(window, "transport__play"), Qt::LeftButton);
    // Waits until both positions are past half a second, so that a later reading of 0 proves a
    // rewind and not a player that never started. A position still unknown counts as 0 and keeps
    // the wait going.
    ASSERT_TRUE(processUntil([&] { return output.videoTime("v1").value_or(0) > 0.5 && output.videoTime("v2").value_or(0) > 0.5; }))
        << "both videos play";
    ASSERT_TRUE(processUntil([&] { return output.soundtrackTime() > 0.5; })) << "the soundtrack plays";

    QTest::mouseClick(find<QPushButton>(window, "transport__stop"), Qt::LeftButton);
    const double soundtrackAtStop = output.soundtrackTime();
    EXPECT_FALSE(store.state().isPlayingGlobal);
    // The players go back asynchronously, so the position is awaited. An empty optional never
    // equals 0.0, so a video without a known position cannot pass as rewound.
    EXPECT_TRUE(processUntil([&] { return output.videoTime("v1") == 0.0 && output.videoTime("v2") == 0.0; }))
        << "v1 at " << output.videoTime("v1").value_or(-1) << ", v2 at " << output.videoTime("v2").value_or(-1);
    EXPECT_TRUE(output.soundtrackPaused());
    // The position may still settle slightly forward after the pause, so the check asks only that
    // it has not gone back.
    EXPECT_GE(output.soundtrackTime(), soundtrackAtStop) << "the soundtrack is not rewound";
    EXPECT_GT(output.soundtrackTime(), 0.5);
    EXPECT_EQ(find<QLabel>(window, "timeline__current")->text(), "00:00");
}

TEST_F(PlaybackEndToEndTest, TimelineShowsTheRealDurationAndSeeksThePlayerOnRelease) {
    ASSERT_TRUE(made) << "ffmpeg could not make the fixtures";
    OutputView& output = window.outputView();
    // The clips last 3 s, but the length a player reports can differ a little, so the test waits
    // for more than 2.5 and then compares the texts with the reported value.
    ASSERT_TRUE(processUntil([&] { return window.transport().duration() > 2.5; })) << "the player reports the duration";
    EXPECT_EQ(find<QLabel>(window, "timeline__duration")->text(), formatTime(window.transport().duration()));
    auto* position = find<QSlider>(window, "timeline__position");
    EXPECT_EQ(position->maximum(), std::lround(window.transport().duration() * 100));

    position->setFocus(Qt::TabFocusReason);
    QTest::keyPress(position, Qt::Key_PageUp);
    // The size of a page step is left to the slider, so the target is read back. It must be above
    // 0, or the seek could not be told from staying at the start.
    const int target = position->value();
    ASSERT_GT(target, 0);
    QTest::keyRelease(position, Qt::Key_PageUp);
    // The tolerance covers the gap between frames: at 30 a second they are about 0.033 s apart, so
    // the player may stop on a frame beside the target. The fallback of -1 lies too far from any
    // target to pass.
    EXPECT_TRUE(processUntil([&] { return std::abs(output.videoTime("v1").value_or(-1) - target / 100.0) < 0.05; }))
        << "v1 at " << output.videoTime("v1").value_or(-1);
    EXPECT_EQ(output.videoTime("v2").value_or(-1), 0.0) << "only the timeline video moves";
}
