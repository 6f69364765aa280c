// The remote control through a real OSC client on loopback: liblo's own
// sender, the program's socket, the live window. Time is the test's clock.

#include "ui_test_support.hpp"

#include "fractal/fractal_registry.hpp"
#include "ui/diagnostics_overlay.hpp"
#include "scene/scene_equality.hpp"
#include "ui/panels/effect_rows.hpp"
#include "ui/panels/settings_panels.hpp"
#include "ui/remote/remote_control.hpp"

#include <QSlider>
#include <QUdpSocket>

#include <lo/lo.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The id is passed twice, so the name shown in the window is the id too. That is why a test can
// look up the slider "Opacité de fond" for the surface "fond".
SurfacePtr surfaceOf(const char* id, SurfaceSource source) {
    Surface s = newSurface(id, id, true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(std::move(source));
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

// From the back: "fond" and "mur" in colour, "motif" a generator on top,
// the first row of the displayed list. One zone, on.
Scene remoteScene() {
    FractalParams params = generatorDefaultParams("feast");
    params.renderWidth = 160;
    params.renderHeight = 90;
    Scene scene;
    // The vector runs from back to front while the remote's rows count from the front. So "motif"
    // is /surface/1, "mur" is /surface/2 and "fond" is /surface/3 in every address below.
    scene.surfaces = {surfaceOf("fond", colorSource("#336699")), surfaceOf("mur", colorSource("#993366")),
                      surfaceOf("motif", fractalSource("feast", params))};
    ExclusionZone zone = newZone("sortie", "Sortie");
    scene.masks = {std::make_shared<const ExclusionZone>(zone)};
    // openEffects() takes no surface, and the slider test compares its sliders with /surface/3.
    // That comparison needs "fond" to be the active surface.
    scene.activeSurfaceId = "fond";
    return scene;
}

// Members are built in the order they are declared and destroyed in reverse, so that order
// matters: the folder exists before the storage placed in it, the store before the window, and the
// storage before the remote that reads it.
class RemoteControlTest : public ::testing::Test {
protected:
    // The comma expression runs uiApp() and then stores 0. As `app` is the first member, the
    // application exists before any widget or socket is built.
    RemoteControlTest()
        : app((uiApp(), 0)), storage(std::filesystem::path(folder.path().toStdString())), store(remoteScene()),
          window(store, dialogs, {false, false}), remote(storage) {
        // The lambda reads nowMs anew at each call, so a test moves the remote's time by assigning
        // to the field.
        remote.setClock([this] { return nowMs; });
        remote.attach(store, window);
        // Port 0 lets the system pick a free one, so runs side by side do not collide. The client
        // has to ask for boundPort() afterwards, once listening has begun.
        remote.listenForThisRun(0);
        EXPECT_TRUE(remote.isListening());
        client = lo_address_new("127.0.0.1", std::to_string(remote.server().boundPort()).c_str());
        window.resize(640, 360);
        window.show();
    }
    // The remote is detached here, in the body, while the window and the store it was attached to
    // are still alive.
    ~RemoteControlTest() override {
        lo_address_free(client);
        remote.detach();
    }

    // Refused and malformed messages count as well as applied ones, so waiting on this sum works
    // whatever the outcome of a message is.
    long handled() const { return remote.counts().applied + remote.counts().ignored(); }
    // Runs the event loop until `count` more messages than `before` have been counted. Take
    // `before` ahead of the send, or a message already read would be missed and the wait would
    // time out. A failed ASSERT leaves only this function; the calling test carries on.
    void waitFor(long before, long count = 1) {
        ASSERT_TRUE(processUntil([&] { return handled() >= before + count; })) << "the program never read the message";
    }
    void sendFloat(const char* path, float v) {
        const long before = handled();
        ASSERT_GT(lo_send(client, path, "f", v), 0);
        waitFor(before);
    }
    // The OSC type tag is part of what is tested: "i" here, "f" in sendFloat, none in sendBare and
    // "s" in sendString. A new helper should keep the same order: read the count, send, wait.
    void sendInt(const char* path, int v) {
        const long before = handled();
        lo_send(client, path, "i", v);
        waitFor(before);
    }
    void sendBare(const char* path) {
        const long before = handled();
        lo_send(client, path, "");
        waitFor(before);
    }
    void sendString(const char* path) {
        const long before = handled();
        lo_send(client, path, "s", "texte");
        waitFor(before);
    }
    // Surfaces are immutable and replaced on change, so call this again after each message instead
    // of keeping the reference; a kept one does not follow the scene.
    const Surface& surface(const char* id) const {
        for (const auto& s : store.scene()->surfaces) {
            if (s->id == id) return *s;
        }
        // An ASSERT needs a void function, so a missing id is raised as an exception, which
        // GoogleTest reports as a failure of the test.
        throw std::runtime_error("no such surface");
    }
    std::size_t steps() const { return store.state().history.past.size(); }
    // Hidden widgets are skipped, since a closed panel may still own a slider of that name. The
    // null result lets callers poll until the widget appears.
    template <class T> T* named(const QString& name) {
        for (T* w : window.findChildren<T*>()) {
            if (w->accessibleName() == name && w->isVisible()) return w;
        }
        return nullptr;
    }

    int app;
    QTemporaryDir folder;
    KeyValueStore storage;
    ScriptedDialogs dialogs;
    SceneStore store;
    MainWindow window;
    RemoteControl remote;
    // Stands still unless a test moves it, so by default all messages of a test arrive at the same
    // instant for the remote.
    std::int64_t nowMs = 1000;
    lo_address client = nullptr;
};

TEST_F(RemoteControlTest, ListensOnLoopbackOnlyUnlessTheLocalNetworkIsAllowed) {
    // Asks the system which address the socket is really bound to, so the check does not depend on
    // what the settings or the status text claim.
    const auto boundTo = [&] {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        EXPECT_EQ(getsockname(static_cast<int>(remote.server().socketDescriptor()), reinterpret_cast<sockaddr*>(&address), &length), 0);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ(boundTo(), "127.0.0.1");
    EXPECT_EQ(remote.statusText(),
              QStringLiteral("À l'écoute sur 127.0.0.1:%1 (cet ordinateur seulement). Port pris de la ligne de commande, pour ce lancement.")
                  .arg(remote.server().boundPort()));
    // The fields are on/off, port and local network. The port stays the same, so only the bound
    // address is expected to change.
    remote.changeSettings({true, remote.server().boundPort(), true});
    EXPECT_EQ(boundTo(), "0.0.0.0");
    // Kept in the per-user store, not in the scene.
    EXPECT_EQ(readOscSettings(*storage.read(kOscSettingsKey)).localNetwork, true);
    remote.changeSettings({false, 9000, false});
    EXPECT_FALSE(remote.isListening());
    EXPECT_EQ(remote.statusText(), QStringLiteral("Télécommande OSC désactivée."));
}

TEST_F(RemoteControlTest, APortInUseIsSaid) {
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
    // The fixture was already listening on another port. A failed change does not fall back to it:
    // the remote ends up not listening at all.
    remote.changeSettings({true, other.localPort(), false});
    EXPECT_FALSE(remote.isListening());
    EXPECT_TRUE(remote.hasError());
    EXPECT_EQ(remote.statusText(), QStringLiteral("Port %1 déjà utilisé.").arg(other.localPort()));
}

// Each address does what its control in the window does.
TEST_F(RemoteControlTest, EachAddressActsAsItsControl) {
    sendInt("/velmora/play", 1);
    EXPECT_TRUE(store.state().isPlayingGlobal);
    sendInt("/velmora/play", 0);
    EXPECT_FALSE(store.state().isPlayingGlobal);
    sendInt("/velmora/grid", 1);
    EXPECT_TRUE(store.state().showCalibrationGrid);

    // Row 1 is the top of the displayed list: the front-most surface.
    sendFloat("/velmora/surface/3/opacity", 0.404f);
    // 0.404 is 40.4 hundredths, rounded to 40, so the scene holds 0.4. The exact comparison would
    // fail if the raw float were stored.
    EXPECT_EQ(surface("fond").opacity, 0.4); // the slider's hundredths
    sendFloat("/velmora/surface/2/opacity", 7.0f);
    // A value past the end is clamped and still counts as applied; the check of ignored() at the
    // end of this test relies on that.
    EXPECT_EQ(surface("mur").opacity, 1.0);
    sendInt("/velmora/surface/2/visible", 0);
    EXPECT_FALSE(surface("mur").visible);

    const EffectRow* blur = nullptr;
    for (const EffectSection& section : effectSections()) {
        for (const EffectRow& row : section.rows) {
            if (std::string_view(row.key) == "blur") blur = &row;
        }
    }
    ASSERT_TRUE(blur);
    sendFloat("/velmora/surface/3/effects/blur", 0.0123f);
    // The expected value goes through the panel row's own step conversion, so this check follows
    // the table if the step of the blur slider changes.
    EXPECT_EQ(surface("fond").effects.blur, blur->fromSteps(blur->toSteps(0.0123)));
    sendFloat("/velmora/surface/3/effects/brightness", 9.0f);
    EXPECT_EQ(surface("fond").effects.brightness, 2.0); // the slider's end

    sendFloat("/velmora/surface/1/fractal/iterations", 123.0f);
    EXPECT_EQ(surface("motif").source->params.values.at("iterations"), 120.0); // steps of 10
    sendFloat("/velmora/surface/1/fractal/iterations", 900.0f);
    EXPECT_EQ(surface("motif").source->params.values.at("iterations"), 470.0); // where the panel's slider stops
    sendFloat("/velmora/surface/1/fractal/speed", 1.234f);
    EXPECT_EQ(surface("motif").source->params.speed, 1.23);
    sendFloat("/velmora/surface/1/fractal/paletteOffset", 0.333f);
    EXPECT_EQ(surface("motif").source->params.paletteOffset, 0.33);
    sendFloat("/velmora/surface/1/fractal/zoom", 10.0f);
    const ZoomRange range = generatorZoomRange("feast");
    const FractalParams& p = surface("motif").source->params;
    // The zoom is set on a log scale: log10(10) = 1, held within the generator's range, then
    // raised back. The tolerance covers the rounding of the power.
    EXPECT_NEAR(p.zoom, std::pow(10.0, std::clamp(1.0, range.minLog10, range.maxLog10)), 1e-9);
    // Changing the zoom also moves the view centre to the one that belongs to the new zoom; both
    // must change together.
    EXPECT_EQ((ViewCenter{p.centerX, p.centerY}), centerForZoom("feast", p.zoom));

    // As the volume slider, its changes join the latest step (the zoom's).
    sendFloat("/velmora/soundtrack/volume", 0.5f);
    EXPECT_EQ(store.scene()->audio.volume, 0.5);

    // Every change went through the store as the person's would: undo takes it back.
    sendBare("/velmora/undo");
    EXPECT_EQ(store.scene()->audio.volume, 1.0);
    // A single undo restores both the volume and the zoom because the volume change joined the
    // zoom's step. With a step of its own, the zoom would still be changed here.
    EXPECT_EQ(surface("motif").source->params.zoom, 1.0);
    sendInt("/velmora/redo", 1);
    EXPECT_EQ(store.scene()->audio.volume, 0.5);
    sendInt("/velmora/redo", 0); // the button's release
    // The button release with value 0 did nothing, yet it counts as applied and not as ignored.
    EXPECT_EQ(remote.counts().ignored(), 0);
}

TEST_F(RemoteControlTest, CuesGoByTheirAddresses) {
    // Cue N hides every surface but the N-th from the back, at once.
    std::vector<CuePtr> cues;
    // Cues count from the back, unlike the surface rows: cue 1 shows "fond", cue 2 "mur" and cue 3
    // "motif".
    for (std::size_t n = 0; n < 3; ++n) {
        Scene look = *store.scene();
        for (std::size_t i = 0; i < look.surfaces.size(); ++i) {
            Surface s = *look.surfaces[i];
            s.visible = i == n;
            look.surfaces[i] = std::make_shared<const Surface>(s);
        }
        // The new id is derived from the cues gathered so far, so each cue has to be pushed before
        // the next one is captured.
        Cue cue = captureCue(look, nextCueId(cues), "Cue", false);
        // Without a fade the new look is in the scene as soon as the message is handled, so the
        // checks below need not wait for time to pass.
        cue.fade = 0;
        cues.push_back(std::make_shared<const Cue>(cue));
    }
    store.dispatch(action::SetCues{cues});
    const auto zones = store.scene()->masks;

    sendBare("/velmora/cue/go");
    EXPECT_TRUE(surface("fond").visible);
    EXPECT_FALSE(surface("mur").visible);
    sendInt("/velmora/cue/go", 1);
    EXPECT_TRUE(surface("mur").visible);
    sendInt("/velmora/cue/go", 0); // the button's release
    // Had the release counted as another go, cue 3 would have hidden "mur".
    EXPECT_TRUE(surface("mur").visible);
    sendFloat("/velmora/cue/3", 1.0f);
    EXPECT_TRUE(surface("motif").visible);
    EXPECT_FALSE(surface("mur").visible);
    sendBare("/velmora/cue/1");
    EXPECT_TRUE(surface("fond").visible);

    const long outOfRange = remote.counts().outOfRange;
    sendBare("/velmora/cue/4");
    EXPECT_EQ(remote.counts().outOfRange, outOfRange + 1);
    EXPECT_TRUE(surface("fond").visible);
    // No recall, however sent, touches a protected zone.
    EXPECT_EQ(store.scene()->masks, zones);
}

// The same change by the panel's own slider and by the remote: the same scene.
TEST_F(RemoteControlTest, TheRemoteAndTheSliderLeaveTheSameScene) {
    // The slider is found through a function because the effects panel has to be opened first.
    // `position` is in slider steps: 0.404 gives 40, 0.0123 gives 12, and 7.3 / 0.5 = 14.6 rounds
    // to 15.
    const struct {
        const char* path;
        float value;
        std::function<QSlider*()> slider;
        int position;
    } cases[] = {
        {"/velmora/surface/3/opacity", 0.404f, [&] { return named<QSlider>(QStringLiteral("Opacité de fond")); }, 40},
        {"/velmora/surface/3/effects/blur", 0.0123f,
         [&] {
             window.openEffects();
             return named<QSlider>(QStringLiteral("Flou"));
         },
         12},
        {"/velmora/surface/3/effects/glitchRate", 7.3f,
         [&] {
             window.openEffects();
             return named<QSlider>(QStringLiteral("Rythme"));
         },
         15}, // 7,5 in steps of 0,5
    };
    for (const auto& c : cases) {
        const ScenePtr start = store.scene();
        sendFloat(c.path, c.value);
        const ScenePtr byRemote = store.scene();
        window.undoRedo(true);
        // Pointer comparison: undo brings back the same scene object, so the slider starts from
        // exactly the state the remote started from.
        ASSERT_EQ(store.scene(), start) << c.path;
        QSlider* slider = nullptr;
        ASSERT_TRUE(processUntil([&] { return (slider = c.slider()) != nullptr; })) << c.path;
        slider->setValue(c.position);
        // The two scenes are separate objects built by separate changes, so they are compared by
        // content here.
        EXPECT_TRUE(sameScene(*store.scene(), *byRemote)) << c.path;
        // Takes the slider's change back so that the next case starts from the untouched scene.
        window.undoRedo(true);
        window.settingsPanels().closeAll();
    }
}

TEST_F(RemoteControlTest, TwoSecondsOfOpacityAreOneUndoStep) {
    const std::size_t stepsBefore = steps();
    for (int i = 0; i < 120; ++i) {
        // Integer division gives gaps of 16 or 17 ms, from 1000 up to 2983 for i = 119, far below
        // the 500 ms pause that would split the series.
        nowMs = 1000 + i * 2000 / 120;
        sendFloat("/velmora/surface/3/opacity", static_cast<float>(i) / 119.0f);
    }
    EXPECT_EQ(surface("fond").opacity, 1.0);
    EXPECT_EQ(steps(), stepsBefore + 1);
    sendBare("/velmora/undo");
    EXPECT_EQ(surface("fond").opacity, 1.0); // where it was before the series
    // The opacity was 1.0 before the series and is 1.0 at its end, so the value alone cannot show
    // that the undo happened; the step count does.
    EXPECT_EQ(steps(), stepsBefore);

    // A pause longer than 500 ms starts a step of its own.
    nowMs = 10'000;
    sendFloat("/velmora/surface/3/opacity", 0.2f);
    nowMs = 10'600;
    sendFloat("/velmora/surface/3/opacity", 0.3f);
    EXPECT_EQ(steps(), stepsBefore + 2);
}

TEST_F(RemoteControlTest, MeshPointsMoveClampedAndASeriesIsOneStep) {
    // Four columns by three rows: the first index in a mesh address runs from 0 to 3, the second
    // from 0 to 2.
    store.dispatch(action::SetSurfaceWarp{"mur", evenWarpMesh(4, 3), false}); // row 2 of the list
    const std::size_t stepsBefore = steps();
    // Both coordinates travel in one message with the type tag "ff", so a point moves in one go
    // and counts once.
    const auto sendPoint = [&](const char* path, float x, float y) {
        const long before = handled();
        ASSERT_GT(lo_send(client, path, "ff", x, y), 0);
        waitFor(before);
    };
    for (int i = 0; i < 30; ++i) {
        nowMs = 1000 + i * 40;
        // x climbs from 0.9 to 1.48 and y stays at -0.3, so the last point sent lies outside the
        // square on both axes and lands on (1, 0).
        sendPoint("/velmora/surface/2/mesh/3/1", 0.9f + 0.02f * static_cast<float>(i), -0.3f);
    }
    const WarpMesh& mesh = *surface("mur").warp;
    EXPECT_EQ(mesh.at(3, 1), (Point{1.0, 0.0})) << "clamped to the unit square";
    EXPECT_EQ(mesh.at(2, 1), evenWarpMesh(4, 3).at(2, 1)) << "only the point named";
    EXPECT_EQ(steps(), stepsBefore + 1);

    // Another point is another control: a step of its own.
    sendPoint("/velmora/surface/2/mesh/0/2", 0.1f, 0.9f);
    // The expected point is written with float literals because the values crossed the wire as
    // floats: 0.1f widened to double is not equal to 0.1.
    EXPECT_EQ(surface("mur").warp->at(0, 2), (Point{0.1f, 0.9f}));
    // The clock has not moved since the last message of the series, so only the change of point
    // can have opened the new step.
    EXPECT_EQ(steps(), stepsBefore + 2);

    // Past the mesh, and a surface without one: nothing changes, each counted.
    const ScenePtr before = store.scene();
    const long outOfRange = remote.counts().outOfRange, unknown = remote.counts().unknownAddress;
    sendPoint("/velmora/surface/2/mesh/4/0", 0.5f, 0.5f);
    sendPoint("/velmora/surface/2/mesh/0/3", 0.5f, 0.5f);
    sendPoint("/velmora/surface/3/mesh/0/0", 0.5f, 0.5f);
    EXPECT_EQ(store.scene(), before);
    // Column 4 and row 3 are one past the end. The third message names a surface with no mesh, so
    // its address counts as unknown instead.
    EXPECT_EQ(remote.counts().outOfRange, outOfRange + 2);
    EXPECT_EQ(remote.counts().unknownAddress, unknown + 1);

    sendBare("/velmora/undo");
    sendBare("/velmora/undo");
    EXPECT_EQ(*surface("mur").warp, evenWarpMesh(4, 3));
}

TEST_F(RemoteControlTest, ShowModeOnlyWithNothingToReport) {
    // No soundtrack and no microphone: only the zone stands in the way.
    store.dispatch(action::SetMaskEnabled{"sortie", false});
    sendInt("/velmora/show", 1);
    EXPECT_TRUE(store.state().editMode);
    // The refusal is immediate: no question is left open in the window for somebody to answer.
    EXPECT_FALSE(window.confirmDialog().isPending());
    EXPECT_EQ(window.errorMessage(),
              QStringLiteral("Projection à distance refusée. Zone protégée « Sortie » désactivée : la zone sera éclairée."));
    EXPECT_EQ(remote.counts().refused, 1);

    store.dispatch(action::SetMaskEnabled{"sortie", true});
    sendInt("/velmora/show", 1);
    EXPECT_FALSE(store.state().editMode);
    // Leaving the projection is accepted without any condition on the zones.
    sendInt("/velmora/show", 0);
    EXPECT_TRUE(store.state().editMode);
}

TEST_F(RemoteControlTest, NoUndoSwitchesAZoneOff) {
    store.dispatch(action::SetMaskEnabled{"sortie", false});
    store.dispatch(action::SetMaskEnabled{"sortie", true}); // the person switched it back on
    // The latest step is "off to on", so undoing it would switch the zone off; the remote refuses
    // and the history stays as it was.
    sendBare("/velmora/undo");
    EXPECT_TRUE(store.scene()->masks.front()->enabled);
    EXPECT_EQ(window.errorMessage(), QStringLiteral("Annulation à distance refusée : elle éteindrait ou réduirait une zone protégée."));
    // The person can.
    window.undoRedo(true);
    EXPECT_FALSE(store.scene()->masks.front()->enabled);
    // Redo switches the zone back on and restores the same history, to show that the refusal holds
    // a second time and not just once.
    window.undoRedo(false);
    sendBare("/velmora/undo");
    EXPECT_TRUE(store.scene()->masks.front()->enabled);
}

TEST_F(RemoteControlTest, WhatIsWrongChangesNothingAndIsCounted) {
    const ScenePtr scene = store.scene();
    const AppState& s = store.state();
    // Each case names by member pointer the counter it must raise. The totals in the read-out
    // below are the sums of this table: 5 unknown, 2 wrong type, 2 out of range. A case added here
    // changes those strings.
    const struct {
        const char* path;
        char type; // 'f', 'i', 's' or 0 for none
        long RemoteControl::Counts::*counter;
    } cases[] = {
        {"/velmora/surface/4/opacity", 'f', &RemoteControl::Counts::outOfRange},
        {"/velmora/surface/0/visible", 'i', &RemoteControl::Counts::outOfRange},
        {"/velmora/surface/1/opacity", 's', &RemoteControl::Counts::wrongType},
        {"/velmora/play", 0, &RemoteControl::Counts::wrongType},
        {"/velmora/surface/1/effects/outlineColor", 'f', &RemoteControl::Counts::unknownAddress},
        {"/velmora/surface/1/fractal/nothing", 'f', &RemoteControl::Counts::unknownAddress},
        {"/velmora/surface/3/fractal/zoom", 'f', &RemoteControl::Counts::unknownAddress}, // a colour surface
        {"/velmora/load", 's', &RemoteControl::Counts::unknownAddress},
        {"/velmora/zone/1/enabled", 'i', &RemoteControl::Counts::unknownAddress},
    };
    for (const auto& c : cases) {
        const long counted = remote.counts().*c.counter;
        // The values sent are acceptable in themselves, so a case can fail only through its
        // address, its index or its type.
        if (c.type == 'f') sendFloat(c.path, 0.5f);
        if (c.type == 'i') sendInt(c.path, 0);
        if (c.type == 's') sendString(c.path);
        if (c.type == 0) sendBare(c.path);
        EXPECT_EQ(remote.counts().*c.counter, counted + 1) << c.path;
    }
    EXPECT_EQ(store.scene(), scene);
    EXPECT_TRUE(s.editMode);
    EXPECT_FALSE(s.isPlayingGlobal);

    // The read-out counts them.
    window.diagnostics().toggle();
    EXPECT_TRUE(processUntil([&] {
        // The text is refreshed by sampling, so a sample is taken on each round until the OSC line
        // shows up.
        window.diagnostics().sample();
        return window.diagnostics().text().contains(QStringLiteral("OSC"));
    }));
    EXPECT_TRUE(window.diagnostics().text().contains(QStringLiteral("OSC : 0 appliqué(s) · 9 ignoré(s)")));
    EXPECT_TRUE(window.diagnostics().text().contains(QStringLiteral("inconnu 5 · type 2 · index 2 · refusé 0 · illisible 0")));
}

TEST_F(RemoteControlTest, NoiseChangesNothingAndCrashesNothing) {
    const ScenePtr scene = store.scene();
    QUdpSocket sender;
    // The fixed seed yields the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(2026);
    const QHostAddress to(QHostAddress::LocalHost);
    const auto port = static_cast<quint16>(remote.server().boundPort());
    // In batches the socket's buffer holds, so that none is dropped.
    for (int batch = 0; batch < 50; ++batch) {
        // Waiting after every 200 datagrams empties the socket before more arrive; UDP drops what
        // does not fit, and the count would then never be reached.
        const long before = handled();
        for (int i = 0; i < 200; ++i) {
            QByteArray datagram(static_cast<int>(1 + random() % 120), '\0');
            for (char& c : datagram) c = static_cast<char>(random());
            if (i % 3 == 0) datagram[0] = '/';
            // The explicit length keeps the terminating zero that is part of the bundle marker. A
            // datagram shorter than 8 bytes grows to 8. Header and time tag together take 16
            // bytes, which is why that size is avoided below.
            if (i % 7 == 0) datagram.replace(0, 8, QByteArray("#bundle\0", 8));
            // An empty bundle holds nothing to count: none of those.
            if (datagram.size() == 16) datagram.append('\1');
            ASSERT_EQ(sender.writeDatagram(datagram, to, port), datagram.size());
        }
        waitFor(before, 200);
    }
    // Damaged packets of the real address space.
    lo_message m = lo_message_new();
    lo_message_add_float(m, 0.1f);
    std::size_t size = 0;
    // With a null target liblo allocates the buffer itself, and the caller has to free it; `good`
    // copies the bytes before that happens.
    void* bytes = lo_message_serialise(m, "/velmora/surface/1/opacity", nullptr, &size);
    const QByteArray good(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    lo_message_free(m);
    const long before = handled();
    // The address has 26 characters, padded to 28 bytes; the type tag follows at 28 and the float
    // at 32, 36 bytes in all. The four cuts remove the argument, break the last word, stop inside
    // the address, and announce a string where the float's bytes have no terminator.
    const QByteArray damaged[] = {good.left(good.size() - 4), good.left(good.size() - 1), good.left(8), QByteArray(good).replace(28, 2, ",s")};
    for (const QByteArray& d : damaged) sender.writeDatagram(d, to, port);
    waitFor(before, std::size(damaged));
    EXPECT_EQ(store.scene(), scene);
    EXPECT_TRUE(store.state().editMode);
    // Of 10,004 bad datagrams, 9,000 are required here, which leaves room for random ones that are
    // well formed enough to be counted under another heading.
    EXPECT_GE(remote.counts().malformed, 9000);
    EXPECT_FALSE(window.hasCrashed());
    // And the control still answers.
    sendFloat("/velmora/surface/1/opacity", 0.5f);
    EXPECT_EQ(surface("motif").opacity, 0.5);
}

} // namespace
