// MIDI controllers end to end: a private JACK server on its dummy driver,
// the controller on RtMidi's virtual ports, the program's input and
// feedback through RtMidi, the live window. Time is the test's clock.

#include "ui_test_support.hpp"

#include "../support/jack_server.hpp"
#include "../support/midi_peer.hpp"

#include "fractal/fractal_registry.hpp"
#include "scene/scene_equality.hpp"
#include "ui/remote/midi_control.hpp"
#include "ui/remote/midi_rows.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace velmora;
using namespace velmora::testing;

namespace {

SurfacePtr surfaceOf(const char* id, SurfaceSource source) {
    Surface s = newSurface(id, id, true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(std::move(source));
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

// From the back: "fond" and "mur" in colour, "motif" a generator on top,
// the first row of the displayed list. One zone, on.
Scene midiScene() {
    FractalParams params = generatorDefaultParams("feast");
    params.renderWidth = 160;
    params.renderHeight = 90;
    Scene scene;
    scene.surfaces = {surfaceOf("fond", colorSource("#336699")), surfaceOf("mur", colorSource("#993366")),
                      surfaceOf("motif", fractalSource("feast", params))};
    scene.masks = {std::make_shared<const ExclusionZone>(newZone("sortie", "Sortie"))};
    scene.activeSurfaceId = "fond";
    return scene;
}

MidiMapping cc(int number, const char* address, double min = 0.0, double max = 1.0, bool fine = false) {
    MidiMapping m;
    m.number = number;
    m.address = address;
    m.min = min;
    m.max = max;
    m.fine = fine;
    return m;
}
MidiMapping note(int number, const char* address) {
    MidiMapping m = cc(number, address);
    m.source = MidiSource::Note;
    return m;
}
MidiMapping noteAction(int number, MidiAction action) {
    MidiMapping m;
    m.source = MidiSource::Note;
    m.number = number;
    m.action = action;
    return m;
}
MidiMapping bend(const char* address, double min, double max) {
    MidiMapping m = cc(0, address, min, max);
    m.source = MidiSource::PitchBend;
    return m;
}

class MidiControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jack = new JackServer; }
    static void TearDownTestSuite() {
        delete jack;
        jack = nullptr;
    }

    MidiControlTest()
        : app((uiApp(), 0)), storage(std::filesystem::path(folder.path().toStdString())), store(midiScene()),
          window(store, dialogs, {false, false}) {
        window.resize(900, 700);
        window.show();
    }
    ~MidiControlTest() override {
        if (midi) midi->detach();
    }
    void SetUp() override { ASSERT_TRUE(jack->ready()) << "jackd -d dummy did not start"; }

    // The program as it starts with these mappings stored for the controller.
    void start(std::vector<MidiMapping> mappings) {
        storage.write(kMidiSettingsKey, writeMidiSettings({MidiPeer::kLabel, std::move(mappings)}));
        restart();
    }
    void restart() {
        if (midi) midi->detach();
        midi.reset();
        midi.emplace(storage);
        midi->setClock([this] { return nowMs; });
        midi->attach(store, window);
        ASSERT_TRUE(midi->isConnected()) << midi->statusText().toStdString();
        waitForLink();
    }
    // JACK joins two ports at its next cycle: until then a message is lost
    // on the way, as with any device just plugged. An unmapped message is
    // sent until one arrives.
    void waitForLink() {
        const long before = handled();
        for (int i = 0; i < 50 && handled() == before; ++i) {
            if (peer) peer->cc(119, 0, 15);
            processUntil([&] { return handled() > before; }, 100);
        }
        ASSERT_GT(handled(), before) << "the controller's messages never arrived";
        // Probes sent before the link may still be on their way: let them land.
        QTest::qWait(300);
    }
    long handled() const { return midi->counts().applied + midi->counts().ignored; }
    // Sends and waits until the program has read it.
    void play(const std::function<void()>& send, long count = 1) {
        const long before = handled();
        send();
        ASSERT_TRUE(processUntil([&] { return handled() >= before + count; })) << "the program never read the message";
    }
    const Surface& surface(const char* id) const {
        for (const auto& s : store.scene()->surfaces) {
            if (s->id == id) return *s;
        }
        throw std::runtime_error("no such surface");
    }
    std::size_t steps() const { return store.state().history.past.size(); }
    template <class T> T* named(const QString& name) {
        for (T* w : window.findChildren<T*>()) {
            if (w->accessibleName() == name && w->isVisible()) return w;
        }
        return nullptr;
    }

    static JackServer* jack;
    int app;
    std::optional<MidiPeer> peer{std::in_place};
    QTemporaryDir folder;
    KeyValueStore storage;
    ScriptedDialogs dialogs;
    SceneStore store;
    MainWindow window;
    std::optional<MidiControl> midi;
    std::int64_t nowMs = 1000;
};
JackServer* MidiControlTest::jack = nullptr;

TEST_F(MidiControlTest, EachKindDrivesItsControlAsThePanelDoes) {
    start({cc(7, "/velmora/surface/3/opacity"), cc(1, "/velmora/surface/3/effects/brightness", 0.0, 2.0, true),
           note(36, "/velmora/surface/2/visible"), note(37, "/velmora/surface/3/effects/noise"),
           bend("/velmora/surface/1/fractal/speed", 0.0, 3.0)});
    // 7 bits: 64 of 127 is 50,39 %, which the slider holds as 50 %.
    play([&] { peer->cc(7, 64); });
    EXPECT_EQ(surface("fond").opacity, 0.5);
    // 14 bits: 0x50/0x00 is 1,2501 over 0..2, held as 1,25 (7 bits alone would give 1,26).
    play([&] {
        peer->cc(1, 0x50);
        peer->cc(33, 0x00);
    }, 2);
    EXPECT_DOUBLE_EQ(surface("fond").effects.brightness, 1.25);
    // A pad flips a switch on its press, as the panel's button does.
    play([&] { peer->note(36, 100); });
    EXPECT_FALSE(surface("mur").visible);
    play([&] { peer->note(36, 0); });
    EXPECT_FALSE(surface("mur").visible);
    play([&] { peer->note(36, 90); });
    EXPECT_TRUE(surface("mur").visible);
    // A pad on a slider: pressed is the top of the travel, released the bottom.
    play([&] { peer->note(37, 90); });
    EXPECT_EQ(surface("fond").effects.noise, 1.0);
    play([&] { peer->send({0x80, 37, 0}); });
    EXPECT_EQ(surface("fond").effects.noise, 0.0);
    // Pitch bend over the generator's speed, stepped as its slider (0,01).
    play([&] { peer->bend(8192); });
    EXPECT_DOUBLE_EQ(surface("motif").source->params.speed, 1.5);
    EXPECT_EQ(midi->lastMessage(), QStringLiteral("Pitch bend · canal 1 = 8192"));

    // The same scene as the panel's slider at that position.
    const ScenePtr byMidi = store.scene();
    play([&] { peer->cc(7, 127); });
    QSlider* slider = nullptr;
    ASSERT_TRUE(processUntil([&] { return (slider = named<QSlider>(QStringLiteral("Opacité de fond"))) != nullptr; }));
    slider->setValue(50);
    EXPECT_TRUE(sameScene(*store.scene(), *byMidi));
}

TEST_F(MidiControlTest, TwoSecondsOfFaderAreOneUndoStep) {
    start({cc(7, "/velmora/surface/3/opacity")});
    const std::size_t before = steps();
    for (int i = 0; i < 120; ++i) {
        nowMs = 1000 + i * 2000 / 120;
        play([&] { peer->cc(7, i * 127 / 119); });
    }
    EXPECT_EQ(surface("fond").opacity, 1.0);
    EXPECT_EQ(steps(), before + 1);
    window.undoRedo(true);
    EXPECT_EQ(steps(), before);
    // A pause longer than 500 ms starts a step of its own.
    nowMs = 10'000;
    play([&] { peer->cc(7, 20); });
    nowMs = 10'600;
    play([&] { peer->cc(7, 40); });
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(MidiControlTest, LearnMapsTheNextMessageToTheTouchedControl) {
    start({});
    midi->startLearning();
    QSlider* slider = nullptr;
    ASSERT_TRUE(processUntil([&] { return (slider = named<QSlider>(QStringLiteral("Opacité de mur"))) != nullptr; }));
    const ScenePtr before = store.scene();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
    EXPECT_EQ(store.scene(), before) << "touching a control to learn it does not move it";
    EXPECT_EQ(midi->learnPrompt(), QStringLiteral("Surface 2 · Opacité : bougez un bouton ou frappez un pad du contrôleur."));
    play([&] { peer->cc(12, 30, 3); });
    ASSERT_EQ(midi->mappings().size(), 1u);
    const MidiMapping& m = midi->mappings()[0];
    EXPECT_EQ(m.address, "/velmora/surface/2/opacity");
    EXPECT_EQ(m.channel, 3);
    EXPECT_EQ(m.number, 12);
    EXPECT_EQ(store.scene(), before) << "the learning message moves nothing";
    EXPECT_EQ(midi->mappingRow(0).message, QStringLiteral("CC 12 · canal 4"));
    EXPECT_EQ(midi->mappingRow(0).control, QStringLiteral("Surface 2 · Opacité"));
    EXPECT_EQ(midi->mappingRow(0).range, QStringLiteral("0 – 1"));

    // Still learning: an action for a pad, chosen in the tab.
    midi->learnAction(MidiAction::PreviousSurface);
    play([&] { peer->note(40, 0); }); // a release teaches nothing
    play([&] { peer->note(40, 100); });
    ASSERT_EQ(midi->mappings().size(), 2u);
    EXPECT_EQ(midi->mappings()[1].action, MidiAction::PreviousSurface);

    // Escape ends learning; the mapping now drives its control.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(midi->isLearning());
    play([&] { peer->cc(12, 127, 3); });
    EXPECT_EQ(surface("mur").opacity, 1.0);
    play([&] { peer->note(40, 100); });
    EXPECT_EQ(store.scene()->activeSurfaceId, "mur"); // one row up from "fond"
}

TEST_F(MidiControlTest, NotesTriggerActionsThroughTheSameChecks) {
    start({noteAction(50, MidiAction::PlayPause), noteAction(51, MidiAction::Show), noteAction(52, MidiAction::PreviousSurface),
           noteAction(53, MidiAction::NextSurface), noteAction(54, MidiAction::Undo), noteAction(55, MidiAction::Redo),
           cc(7, "/velmora/surface/3/opacity")});
    play([&] { peer->note(52, 100); });
    EXPECT_EQ(store.scene()->activeSurfaceId, "mur");
    play([&] { peer->note(53, 100); });
    EXPECT_EQ(store.scene()->activeSurfaceId, "fond");
    play([&] { peer->cc(7, 0); });
    play([&] { peer->note(54, 100); });
    EXPECT_EQ(surface("fond").opacity, 1.0);
    play([&] { peer->note(55, 100); });
    EXPECT_EQ(surface("fond").opacity, 0.0);
    // Show mode through the pre-projection check, as /velmora/show 1.
    store.dispatch(action::SetMaskEnabled{"sortie", false});
    play([&] { peer->note(51, 100); });
    EXPECT_TRUE(store.state().editMode);
    EXPECT_EQ(window.errorMessage(),
              QStringLiteral("Projection à distance refusée. Zone protégée « Sortie » désactivée : la zone sera éclairée."));
    store.dispatch(action::SetMaskEnabled{"sortie", true});
    play([&] { peer->note(51, 100); });
    EXPECT_FALSE(store.state().editMode) << window.errorMessage().toStdString();
    window.returnToEditing();
    const bool playing = store.state().isPlayingGlobal;
    play([&] { peer->note(50, 100); });
    EXPECT_NE(store.state().isPlayingGlobal, playing);
}

TEST_F(MidiControlTest, WithinOneBatchOnlyASlidersLastValueIsPassedOver) {
    start({cc(7, "/velmora/surface/3/opacity"), cc(21, "/velmora/undo")});
    play([&] { peer->cc(7, 0); });
    const std::size_t before = steps();
    // As the connection hands on what arrived together: a fader's run, then
    // a button's press and release.
    midi->receive({{0xB0, 7, 20}, {0xB0, 7, 40}, {0xB0, 7, 127}});
    EXPECT_EQ(surface("fond").opacity, 1.0);
    EXPECT_EQ(steps(), before);
    midi->receive({{0xB0, 21, 127}, {0xB0, 21, 0}});
    EXPECT_EQ(surface("fond").opacity, 1.0); // where it was before the series
    EXPECT_EQ(steps(), before - 1);
}

TEST_F(MidiControlTest, NoMessageSwitchesAProtectedZoneOff) {
    start({noteAction(54, MidiAction::Undo), cc(21, "/velmora/undo"), cc(7, "/velmora/surface/3/opacity")});
    store.dispatch(action::SetMaskEnabled{"sortie", false});
    store.dispatch(action::SetMaskEnabled{"sortie", true}); // the person switched it back on
    play([&] { peer->note(54, 100); });
    play([&] { peer->cc(21, 127); });
    EXPECT_TRUE(store.scene()->masks.front()->enabled);
    EXPECT_EQ(window.errorMessage(), QStringLiteral("Annulation à distance refusée : elle éteindrait ou réduirait une zone protégée."));
    // Every controller, note and bend on every channel: the zone stays on, whole.
    const ZonePtr zone = store.scene()->masks.front();
    for (int channel = 0; channel < 16; ++channel) {
        // A channel at a time: the sender's queue holds a few hundred messages.
        play([&] {
            for (int n = 0; n < 120; ++n) {
                peer->cc(n, (n * 7 + channel) % 128, channel);
                peer->note(n, 100, channel);
            }
            peer->bend(channel * 1000, channel);
        }, 241);
    }
    EXPECT_EQ(store.scene()->masks.front(), zone);
}

TEST_F(MidiControlTest, MalformedOrUnexpectedMessagesChangeNothing) {
    start({cc(7, "/velmora/surface/3/opacity")});
    const ScenePtr before = store.scene();
    const long ignoredBefore = midi->counts().ignored;
    peer->send({7, 10});                          // running status: no status byte
    peer->send({0xB0, 7});                        // cut short
    peer->send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}); // SysEx
    peer->send({0xFE});                           // active sensing
    peer->send({0xC0, 7});                        // program change
    peer->cc(8, 100);                             // not mapped
    peer->cc(7, 100, 5);                          // mapped controller, other channel
    // A mapped message after them: once it is read, all before it were.
    play([&] { peer->cc(7, 127); });
    EXPECT_EQ(surface("fond").opacity, 1.0); // it was already
    EXPECT_EQ(store.scene(), before);
    EXPECT_GE(midi->counts().ignored, ignoredBefore + 4);
    play([&] { peer->cc(7, 0); });
    EXPECT_EQ(surface("fond").opacity, 0.0);
}

TEST_F(MidiControlTest, MappingsSurviveARestartAndAnExportImport) {
    MidiMapping fine = cc(2, "/velmora/surface/3/effects/hue", -180.0, 180.0, true);
    fine.channel = 4;
    const std::vector<MidiMapping> mappings = {fine, note(36, "/velmora/grid"), noteAction(40, MidiAction::Show)};
    start(mappings);
    restart();
    EXPECT_EQ(midi->mappings(), mappings);
    EXPECT_EQ(midi->device(), QString::fromLatin1(MidiPeer::kLabel));

    const QString path = folder.filePath(QStringLiteral("rig.json"));
    ASSERT_FALSE(midi->exportMappings(path));
    midi->removeMapping(0);
    midi->removeMapping(0);
    EXPECT_EQ(midi->mappings().size(), 1u);
    bool ok = false;
    EXPECT_EQ(midi->importMappings(path, &ok), QStringLiteral("3 correspondance(s) importée(s)."));
    EXPECT_TRUE(ok);
    EXPECT_EQ(midi->mappings(), mappings);
    restart();
    EXPECT_EQ(midi->mappings(), mappings);

    // A file that is not one changes nothing; an entry naming no control is dropped.
    const QString bad = folder.filePath(QStringLiteral("bad.json"));
    std::ofstream(bad.toStdString()) << "pas du json";
    EXPECT_EQ(midi->importMappings(bad, &ok), bad + QStringLiteral(" n'est pas un fichier de correspondances MIDI."));
    EXPECT_FALSE(ok);
    EXPECT_EQ(midi->mappings(), mappings);
    std::ofstream(bad.toStdString())
        << R"({"mappings":[{"message":"cc","channel":1,"number":3,"address":"/velmora/save"},)"
        << R"({"message":"cc","channel":1,"number":4,"address":"/velmora/grid"}]})";
    EXPECT_EQ(midi->importMappings(bad, &ok), QStringLiteral("1 correspondance(s) importée(s). 1 entrée(s) illisible(s) ignorée(s)."));
}

TEST_F(MidiControlTest, FeedbackFollowsChangesFromElsewhereOncePerFrame) {
    start({cc(7, "/velmora/surface/3/opacity"), note(36, "/velmora/grid")});
    EXPECT_TRUE(midi->hasFeedback());
    // On connecting, the controller is shown where each control stands.
    ASSERT_TRUE(processUntil([&] { return peer->received().size() >= 2; }));
    peer->clearReceived();
    // Ten changes in one go from the interface: one message, the last value.
    for (int i = 1; i <= 10; ++i) store.dispatch(action::SetSurfaceOpacity{"fond", i / 20.0, true});
    ASSERT_TRUE(processUntil([&] { return !peer->received().empty(); }));
    QTest::qWait(100);
    ASSERT_EQ(peer->received().size(), 1u);
    EXPECT_EQ(peer->received()[0], (std::vector<std::uint8_t>{0xB0, 7, 64}));
    // Undo and the grid key: fader down, pad lit.
    peer->clearReceived();
    window.undoRedo(true);
    window.toggleCalibrationGrid();
    ASSERT_TRUE(processUntil([&] { return peer->received().size() >= 2; }));
    const auto got = peer->received();
    EXPECT_NE(std::find(got.begin(), got.end(), std::vector<std::uint8_t>{0xB0, 7, 127}), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), std::vector<std::uint8_t>{0x90, 36, 127}), got.end());
    // A move from the controller itself is not echoed back to it.
    peer->clearReceived();
    play([&] { peer->cc(7, 30); });
    QTest::qWait(100);
    EXPECT_TRUE(peer->received().empty());
}

TEST_F(MidiControlTest, AnUnpluggedDeviceChangesNothingAndComesBack) {
    start({cc(7, "/velmora/surface/3/opacity")});
    MidiRows rows(*midi, dialogs);
    const auto status = [&] { return rows.findChild<QLabel*>(QStringLiteral("midi__status"))->text(); };
    EXPECT_EQ(status(), QStringLiteral("Connecté à Pupitre:sortie (JACK), avec retour vers le contrôleur."));
    const ScenePtr before = store.scene();
    peer.reset();
    midi->watch().refresh();
    EXPECT_FALSE(midi->isConnected());
    EXPECT_EQ(status(), QStringLiteral("Pupitre:sortie (JACK) est débranché : rien n'a changé dans la scène. Il sera reconnecté dès "
                                       "son retour."));
    EXPECT_EQ(store.scene(), before);
    EXPECT_EQ(rows.findChild<QComboBox*>(QStringLiteral("midi__device"))->currentText(),
              QStringLiteral("Pupitre:sortie (JACK) · débranché"));
    // Said once: the status stays as it is while the device is away.
    int said = 0;
    QObject::connect(midi.operator->(), &MidiControl::statusChanged, [&] { ++said; });
    midi->watch().refresh();
    EXPECT_EQ(said, 0);

    peer.emplace();
    midi->watch().refresh();
    EXPECT_TRUE(midi->isConnected());
    waitForLink();
    play([&] { peer->cc(7, 0); });
    EXPECT_EQ(surface("fond").opacity, 0.0);
}

TEST_F(MidiControlTest, TheTabLearnsListsAndMovesMappings) {
    start({});
    MidiRows rows(*midi, dialogs);
    rows.show();
    const auto named = [&](const char* name) { return rows.findChild<QWidget*>(QString::fromLatin1(name)); };
    auto* learn = static_cast<QPushButton*>(named("midi__learn"));
    auto* action = static_cast<QComboBox*>(named("midi__action"));
    EXPECT_TRUE(action->isHidden());
    learn->click();
    EXPECT_TRUE(midi->isLearning());
    EXPECT_FALSE(action->isHidden());
    EXPECT_EQ(static_cast<QLabel*>(named("midi__prompt"))->text(),
              QStringLiteral("Touchez un réglage dans un panneau, puis bougez un bouton du contrôleur. Échap termine."));
    action->activated(2); // "Mode projection"
    play([&] { peer->note(60, 100, 9); });
    learn->click();
    EXPECT_FALSE(midi->isLearning());
    const auto lines = rows.findChildren<QLabel*>(QStringLiteral("midi__mapping-text"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->text(), QStringLiteral("Note 60 · canal 10 → Mode projection"));

    dialogs.answers = {folder.filePath(QStringLiteral("rig.json"))};
    static_cast<QPushButton*>(named("midi__export"))->click();
    EXPECT_EQ(static_cast<QLabel*>(named("midi__file-result"))->text(), QStringLiteral("1 correspondance(s) exportée(s)."));
    rows.findChild<QPushButton*>(QStringLiteral("midi__remove"))->click();
    EXPECT_TRUE(midi->mappings().empty());
    EXPECT_TRUE(readMidiSettings(*storage.read(kMidiSettingsKey)).mappings.empty()) << "removed from the store too";
    dialogs.answers = {folder.filePath(QStringLiteral("rig.json"))};
    static_cast<QPushButton*>(named("midi__import"))->click();
    ASSERT_EQ(midi->mappings().size(), 1u);
    EXPECT_EQ(midi->mappings()[0].action, MidiAction::Show);
    EXPECT_EQ(rows.findChildren<QLabel*>(QStringLiteral("midi__mapping-text")).size(), 1);
}

TEST_F(MidiControlTest, TheTabListsInputsAndSaysWhenThereIsNone) {
    start({});
    MidiRows rows(*midi, dialogs);
    auto* box = rows.findChild<QComboBox*>(QStringLiteral("midi__device"));
    auto* none = rows.findChild<QLabel*>(QStringLiteral("midi__none"));
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Contrôleur MIDI"));
    EXPECT_NE(box->findText(QString::fromLatin1(MidiPeer::kLabel)), -1);
    EXPECT_TRUE(none->isHidden());
    // Off: nothing is open, and nothing the controller sends is read.
    box->activated(0);
    EXPECT_FALSE(midi->isConnected());
    EXPECT_EQ(midi->statusText(), QStringLiteral("MIDI désactivé."));
    EXPECT_EQ(readMidiSettings(*storage.read(kMidiSettingsKey)).device, "");
    // Devices are followed without being asked: the watch lists them every second.
    peer.reset();
    EXPECT_TRUE(processUntil([&] { return !none->isHidden(); }));
    EXPECT_EQ(none->text(), QStringLiteral("Aucun périphérique MIDI détecté"));
    EXPECT_EQ(box->count(), 1); // "Désactivé"
    peer.emplace();
    EXPECT_TRUE(processUntil([&] { return box->findText(QString::fromLatin1(MidiPeer::kLabel)) != -1; }));
    EXPECT_TRUE(none->isHidden());
}

} // namespace
