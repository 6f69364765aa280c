// The "Projet" tab, at the side panel's size, driven with real clicks and
// keys, with the window's part played by a store listener that shows every
// new state. The live input is a real MicInput that is never started; its
// statuses and device lists are fed to the tab as the window would.

#include "ui_test_support.hpp"

#include "scene/scene_store.hpp"
#include "ui/panels/input_meter.hpp"
#include "ui/panels/number_format.hpp"
#include "ui/panels/project_tab.hpp"
#include "ui/panels/soundtrack_rows.hpp"
#include "ui/panels/status_line.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora::testing {
namespace {

// Starts from a default scene and lets the caller touch its audio settings only, so a test states
// just what matters to it.
Scene sceneWith(const std::function<void(AudioSettings&)>& edit) {
    Scene scene;
    edit(scene.audio);
    return scene;
}

// No device id stands for the system's default input. Moving the id inside the lambda is sound
// because sceneWith calls the lambda once, before micScene returns.
Scene micScene(std::optional<std::string> deviceId = std::nullopt) {
    return sceneWith([&](AudioSettings& a) {
        a.source = "mic";
        a.micDeviceId = std::move(deviceId);
    });
}

// Sets the path and the name together, as choosing a file in the tab does. The source is left at
// its default, which is the file.
Scene fileScene(const std::string& path = "/musique/nuit blanche.mp3") {
    return sceneWith([&](AudioSettings& a) {
        a.path = path;
        a.name = fileNameOf(path);
    });
}

MicStatus liveOn(const QString& label) { return {MicStatus::Kind::Live, label, {}}; }

// Counts the requests the tab makes of the window. Nothing else happens on such a call, which lets
// a test tell a click from a change of state.
struct Calls {
    int load = 0, save = 0, grid = 0, camera = 0;
};

// Plays the window around the tab. A change dispatched to the store comes back through the
// listener to refresh(), which shows the new state, so a click can be followed from the widget to
// the store and back. Call start() before using the helpers, as the store and the tab do not exist
// until then.
class ProjectTabTest : public ::testing::Test {
protected:
    ProjectTabTest() { uiApp(); }

    // Can be called again within one test to begin afresh, as the tests looping over scenes do.
    // The old host goes first, and the tab with it, because the tab refers to the store that is
    // replaced a few lines below.
    void start(Scene scene) {
        host.reset();
        calls = {};
        soundtrack = {};
        cameraOpen = false;
        store = std::make_unique<SceneStore>(std::move(scene));
        host = std::make_unique<QWidget>();
        host->resize(304, 700);
        ProjectTab::Callbacks callbacks;
        callbacks.onLoad = [this] { ++calls.load; };
        callbacks.onSave = [this] { ++calls.save; };
        callbacks.toggleGrid = [this] { ++calls.grid; };
        callbacks.toggleCamera = [this] { ++calls.camera; };
        // The tab is a child of the host, which deletes it; the member is a borrowed pointer that
        // the next start() replaces.
        tab = new ProjectTab(*store, dialogs, mic, callbacks, host.get());
        tab->setGeometry(0, 0, 304, 700);
        // The listener belongs to this store and is dropped with it at the next start(), so
        // refreshes do not pile up.
        store->subscribe([this](const AppState&, const AppState&) { refresh(); });
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        // Nothing has been dispatched yet, so the first state is shown by hand.
        refresh();
    }

    // The soundtrack status and the camera flag are not in the store, so a test that changes them
    // calls this itself. Processing events afterwards lets pending layout and repaint work finish
    // before sizes and visibility are read.
    void refresh() {
        tab->showState(store->state(), soundtrack, cameraOpen);
        QCoreApplication::processEvents();
    }

    // Ask again after each dispatch instead of keeping the reference, since a change can put
    // another scene in the store.
    const AudioSettings& audio() const { return store->scene()->audio; }
    std::size_t undoSteps() const { return store->state().history.past.size(); }

    // Looks a button up by the name a screen reader hears, so the tests check those names as they
    // go. The name can change with the state: once muted, "Couper le son" finds nothing and
    // "Rétablir le son" does. Gives null when there is no match.
    QAbstractButton* button(const QString& name) const {
        for (QAbstractButton* b : tab->findChildren<QAbstractButton*>()) {
            if (b->accessibleName() == name) return b;
        }
        return nullptr;
    }
    QSlider* slider(const QString& name) const {
        for (QSlider* s : tab->findChildren<QSlider*>()) {
            if (s->accessibleName() == name) return s;
        }
        return nullptr;
    }
    // Searches by object name, for widgets whose accessible name is not what the test is about.
    template <class T> T* named(const char* name) const { return find<T>(*tab, name); }
    // Asks whether the widget would be seen if the tab were, whatever the state of the host
    // window. A null pointer counts as not shown.
    bool shown(QWidget* w) const { return w && w->isVisibleTo(tab); }

    // Insists that the widget is there and shown, so that a test cannot press something a user
    // could not reach. A failed ASSERT leaves this helper only, and the test carries on with the
    // failure recorded.
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(shown(w));
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        QCoreApplication::processEvents();
    }

    ScriptedDialogs dialogs;
    MicInput mic;
    std::unique_ptr<SceneStore> store;
    std::unique_ptr<QWidget> host; // after the store: the tab goes first
    ProjectTab* tab = nullptr;
    // What the window would report about the analysis; it reaches the tab at the next refresh().
    SoundtrackStatus soundtrack;
    bool cameraOpen = false;
    Calls calls;
};

// --- scales and patterns ---------------------------------------------------

TEST(GainScale, MapsTheSliderLogarithmicallyOntoPointTwoToEight) {
    EXPECT_DOUBLE_EQ(gainAtPosition(0.0), 0.2);
    EXPECT_NEAR(gainAtPosition(1.0), 8.0, 1e-12);
    // The scale is 0.2 × 40^p, as 8 is 40 times 0.2. Halfway gives 0.2 × √40 ≈ 1.2649, the
    // geometric mean of the two ends, and not their average of 4.1.
    EXPECT_NEAR(gainAtPosition(0.5), 1.2649, 1e-4);
    EXPECT_NEAR(positionOfGain(1.0), 0.436, 1e-3); // the default gain
    // The two functions undo each other, ends included, so a handle placed from a stored gain
    // gives that gain back. 0.005 and 0.995 are one slider step away from the ends.
    for (const double p : {0.0, 0.005, 0.25, 0.5, 0.995, 1.0}) EXPECT_NEAR(positionOfGain(gainAtPosition(p)), p, 1e-12) << p;
    // Out of range, or not a number at all: the nearest end.
    EXPECT_EQ(positionOfGain(0.1), 0.0);
    // Zero and negative gains have no logarithm, so they must be caught by the limits before they
    // turn into an unusable position.
    EXPECT_EQ(positionOfGain(-1.0), 0.0);
    EXPECT_EQ(positionOfGain(100.0), 1.0);
    EXPECT_EQ(positionOfGain(std::nan("")), 0.0);
}

TEST(BluetoothLabels, MatchThePatternAnywhereInAnyCase) {
    struct Case {
        const char* label;
        bool bluetooth;
    };
    // The match goes by words in the label and not by the real connection: "casque USB" counts
    // although it names USB. Accents, case and the words around the match make no difference.
    const Case cases[] = {
        {"Casque AirPods de Léa", true},
        {"AirPods Pro Headset", true},
        {"USB line input", false},
        {"Entrée ligne (Realtek)", false},
        {"Micro intégré", false},
        {"BLUETOOTH audio", true},
        {"casque USB", true},
        {"Hands-Free AG Audio", true},
        {"handsfree", true},
        {"Hands Free", true},
        {"Micro mains libres", true},
        {"Mains-Libres voiture", true},
        {"Galaxy Buds2", true},
        {"JBL earbud", true},
        {"bluez_input.a2dp_sink", true},
        {"HFP gateway", true},
        {"hsp", true},
        {"Hands - Free", false}, // only one hyphen or space between the words
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looksLikeBluetooth(QString::fromUtf8(c.label)), c.bluetooth) << c.label;
}

// --- source ----------------------------------------------------------------

TEST_F(ProjectTabTest, SourceButtonsSwitchTheSourceAndWhichSettingsShow) {
    start(Scene{});
    QAbstractButton* file = button(QStringLiteral("Fichier"));
    QAbstractButton* micButton = button(QStringLiteral("Micro"));
    ASSERT_NE(file, nullptr);
    ASSERT_NE(micButton, nullptr);
    EXPECT_EQ(file->parentWidget()->accessibleName(), QStringLiteral("Source du son"));
    EXPECT_TRUE(file->isChecked());
    // The checked state and the "current" property are compared at each step because the two have
    // to change together.
    EXPECT_TRUE(file->property("current").toBool());
    EXPECT_FALSE(micButton->isChecked());
    EXPECT_FALSE(shown(named<QWidget>("mic-panel")));

    click(micButton);
    EXPECT_EQ(audio().source, "mic");
    EXPECT_TRUE(micButton->isChecked());
    EXPECT_TRUE(micButton->property("current").toBool());
    EXPECT_FALSE(file->isChecked());
    EXPECT_FALSE(file->property("current").toBool());
    EXPECT_TRUE(shown(named<QWidget>("mic-panel")));
    EXPECT_FALSE(shown(named<QWidget>("soundtrack")));

    // Pressing the current source again changes nothing, not even the history.
    const std::size_t steps = undoSteps();
    // A checkable button can flip when it is pressed again, so besides the history the checked
    // state is looked at once more after this click.
    click(micButton);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_TRUE(micButton->isChecked());

    click(file);
    EXPECT_EQ(audio().source, "file");
    EXPECT_FALSE(shown(named<QWidget>("mic-panel")));
    EXPECT_TRUE(shown(named<QWidget>("soundtrack")));
}

// --- soundtrack ------------------------------------------------------------

TEST_F(ProjectTabTest, WithoutAFileOnlyChoisirShows) {
    start(Scene{});
    soundtrack.kind = SoundtrackStatus::Kind::Ready; // a stale status must not bring the rows back
    refresh();
    QAbstractButton* choose = named<QAbstractButton>("soundtrack__choose");
    ASSERT_TRUE(shown(choose));
    EXPECT_EQ(choose->text(), QStringLiteral("Choisir"));
    EXPECT_EQ(choose->toolTip(), QStringLiteral("Choisir la bande-son de la projection"));
    // The path decides which rows appear: without one they stay hidden, even though the status
    // says Ready.
    for (const char* name : {"soundtrack__mute", "soundtrack__remove", "soundtrack__name", "soundtrack__status", "soundtrack__volume"})
        EXPECT_FALSE(shown(named<QWidget>(name))) << name;
}

TEST_F(ProjectTabTest, AFileShowsItsNameAndVolumeButNoStatusWhileThereIsNone) {
    start(fileScene("/musique/une très longue piste de concert enregistrée en public, version intégrale.flac"));
    EXPECT_EQ(named<QAbstractButton>("soundtrack__choose")->text(), QStringLiteral("Changer"));
    auto* name = named<QLabel>("soundtrack__name");
    ASSERT_TRUE(shown(name));
    // The label keeps the whole name as its text; only what is drawn gets cut, and the tooltip
    // gives the full path.
    EXPECT_EQ(name->text(), QStringLiteral("une très longue piste de concert enregistrée en public, version intégrale.flac"));
    EXPECT_EQ(name->toolTip(), QStringLiteral("/musique/une très longue piste de concert enregistrée en public, version intégrale.flac"));
    // Cut, not widening the panel.
    EXPECT_LE(name->geometry().right(), tab->width());
    EXPECT_TRUE(shown(button(QStringLiteral("Couper le son"))));
    EXPECT_TRUE(shown(button(QStringLiteral("Retirer la bande-son"))));
    EXPECT_TRUE(shown(slider(QStringLiteral("Volume de la bande-son"))));
    // The fixture's soundtrack status was reset by start(), and its None kind hides both the
    // status line and the progress bar.
    EXPECT_FALSE(shown(named<QWidget>("soundtrack__status")));
    EXPECT_FALSE(shown(named<QWidget>("soundtrack__progress")));
}

TEST_F(ProjectTabTest, AnalysisStatusLines) {
    start(fileScene());
    struct Case {
        SoundtrackStatus status;
        QString text, tip;
        bool ready, error, progress;
    };
    // One tab goes through the cases in turn, so each also checks that the marks of the one before
    // are gone. None comes last and has to hide a line that was showing an error. The error is the
    // one status with a tooltip, the bare message without its prefix.
    const Case cases[] = {
        {{SoundtrackStatus::Kind::Analysing, {}, 0.42}, QStringLiteral("Analyse en cours, les fractales ne réagissent pas encore"), {},
         false, false, true},
        {{SoundtrackStatus::Kind::Ready, {}, 1.0}, QStringLiteral("Analyse prête, les fractales réagissent"), {}, true, false, false},
        {{SoundtrackStatus::Kind::Error, QStringLiteral("Média illisible."), 0.0}, QStringLiteral("Analyse impossible : Média illisible."),
         QStringLiteral("Média illisible."), false, true, false},
        {{SoundtrackStatus::Kind::None, {}, 0.0}, {}, {}, false, false, false},
    };
    for (const Case& c : cases) {
        soundtrack = c.status;
        refresh();
        auto* line = named<StatusLine>("soundtrack__status");
        const bool none = c.status.kind == SoundtrackStatus::Kind::None;
        EXPECT_EQ(shown(line), !none) << c.text.toStdString();
        if (!none) {
            EXPECT_EQ(line->text(), c.text);
            EXPECT_EQ(line->toolTip(), c.tip) << c.text.toStdString();
            EXPECT_EQ(line->property("ready").toBool(), c.ready) << c.text.toStdString();
            EXPECT_EQ(line->property("error").toBool(), c.error) << c.text.toStdString();
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(line);
            // The line is announced as a status bar with its text as the name, so assistive tools
            // can read the state that sighted users see.
            EXPECT_EQ(a->role(), QAccessible::StatusBar);
            EXPECT_EQ(a->text(QAccessible::Name), c.text);
        }
        auto* progress = named<QProgressBar>("soundtrack__progress");
        EXPECT_EQ(shown(progress), c.progress) << c.text.toStdString();
        if (c.progress) {
            // The fraction 0.42 from the status becomes 42 on the bar.
            EXPECT_EQ(progress->value(), 42);
        }
    }
}

TEST_F(ProjectTabTest, ChoosingAFileSetsPathAndNameAndCancellingNothing) {
    start(Scene{});
    // A Windows path on purpose: the name must be cut at the last backslash whatever system the
    // test runs on.
    dialogs.answers.push_back(QStringLiteral("C:\\Musique\\Set\\piste 1.mp3"));
    click(named<QWidget>("soundtrack__choose"));
    ASSERT_EQ(dialogs.titles, QStringList{QStringLiteral("Bande-son de la projection")});
    EXPECT_EQ(dialogs.filters.front().name, QStringLiteral("Audio ou vidéo"));
    EXPECT_EQ(dialogs.filters.front().extensions,
              (QStringList{"mp3", "wav", "flac", "ogg", "m4a", "aac", "mp4", "webm", "mkv", "mov"}));
    EXPECT_EQ(audio().path, "C:\\Musique\\Set\\piste 1.mp3");
    EXPECT_EQ(audio().name, "piste 1.mp3");
    EXPECT_EQ(named<QLabel>("soundtrack__name")->text(), QStringLiteral("piste 1.mp3"));
    // The path and the name go in as one change, so a single undo takes both back.
    EXPECT_EQ(undoSteps(), 1u);

    // An empty answer is a cancelled dialog. The second title shows that the dialog did open,
    // while the path and the history stay as they were.
    dialogs.answers.push_back(std::nullopt);
    click(named<QWidget>("soundtrack__choose"));
    EXPECT_EQ(dialogs.titles.size(), 2);
    EXPECT_EQ(audio().path, "C:\\Musique\\Set\\piste 1.mp3");
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(ProjectTabTest, MuteTogglesAndRemoveClearsPathAndName) {
    start(fileScene());
    click(button(QStringLiteral("Couper le son")));
    EXPECT_TRUE(audio().muted);
    // The same button under its other name. The pointer stays good through the next click, after
    // which the button is called "Couper le son" again.
    QAbstractButton* unmute = button(QStringLiteral("Rétablir le son"));
    ASSERT_NE(unmute, nullptr);
    EXPECT_EQ(unmute->toolTip(), QStringLiteral("Rétablir le son"));
    EXPECT_TRUE(unmute->isChecked());
    EXPECT_TRUE(unmute->property("current").toBool());
    click(unmute);
    EXPECT_FALSE(audio().muted);
    EXPECT_FALSE(unmute->isChecked());
    EXPECT_EQ(unmute->accessibleName(), QStringLiteral("Couper le son"));

    click(button(QStringLiteral("Retirer la bande-son")));
    // Path and name are cleared together; a name left behind would belong to no file.
    EXPECT_EQ(audio().path, std::nullopt);
    EXPECT_EQ(audio().name, std::nullopt);
    EXPECT_EQ(named<QAbstractButton>("soundtrack__choose")->text(), QStringLiteral("Choisir"));
    EXPECT_FALSE(shown(named<QWidget>("soundtrack__name")));
}

// --- sliders ---------------------------------------------------------------

// The gain, threshold and volume always join the latest entry: a whole drag
// is one step with an empty history, and none after an earlier change, which
// one undo then takes back with them.
TEST_F(ProjectTabTest, SliderDragsJoinTheLatestUndoStep) {
    struct Case {
        const char* slider;
        Scene scene;
        // Picks the one field the slider should move, so a single loop body serves the three
        // sliders.
        std::function<double(const AudioSettings&)> value;
    };
    const Case cases[] = {
        {"Gain d'entrée du micro", micScene(), [](const AudioSettings& a) { return a.micGain; }},
        {"Seuil de bruit du micro", micScene(), [](const AudioSettings& a) { return a.micThreshold; }},
        {"Volume de la bande-son", fileScene(), [](const AudioSettings& a) { return a.volume; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        // The same moves are made on an empty history and after a recorded change, the two cases
        // that decide whether a new step opens.
        for (const bool earlierChange : {false, true}) {
            start(c.scene);
            // An earlier recorded change of the audio itself.
            if (earlierChange) store->dispatch(action::SetSceneAudio{[] {
                AudioPatch p;
                p.muted = true;
                return p;
            }()});
            const std::size_t before = undoSteps();
            // From here to the end of the loop body this local hides the fixture's start(), so the
            // tab has to be set up above it.
            const double start = c.value(audio());
            QSlider* s = slider(QString::fromUtf8(c.slider));
            ASSERT_TRUE(shown(s));
            const int startSteps = s->value();
            s->setFocus();
            // A handle already at its maximum cannot go right, so it is moved left to make sure
            // the value changes.
            const Qt::Key key = s->value() == s->maximum() ? Qt::Key_Left : Qt::Key_Right;
            // Six key presses stand for a drag: six changes one after the other, with nothing in
            // between to close the step.
            for (int i = 0; i < 6; ++i) QTest::keyClick(s, key);
            QCoreApplication::processEvents();
            EXPECT_NE(c.value(audio()), start);
            // With an empty history the first press opens a step and the other five join it,
            // giving 1. After an earlier change all six join that one and the count stays put.
            EXPECT_EQ(undoSteps(), earlierChange ? before : 1u);
            store->dispatch(action::Undo{});
            EXPECT_EQ(c.value(audio()), start);
            // In the second case this also shows that the undo took the earlier mute back along
            // with the slider's moves.
            EXPECT_FALSE(audio().muted);
            // The handle has to follow the undo, not just the stored value.
            EXPECT_EQ(s->value(), startSteps);
        }
    }
}

TEST_F(ProjectTabTest, GainAndThresholdShowTheirValuesAndSetTheirFields) {
    start(micScene());
    QSlider* gain = slider(QStringLiteral("Gain d'entrée du micro"));
    QSlider* threshold = slider(QStringLiteral("Seuil de bruit du micro"));
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(threshold, nullptr);
    EXPECT_EQ(gain->toolTip(), QStringLiteral("Amplifie le son capté : à monter si la barre ci-dessus reste basse"));
    // The defaults: gain 1 at position 0.435 (step 87), threshold 0.08 (step 16).
    EXPECT_EQ(gain->value(), 87);
    EXPECT_EQ(threshold->value(), 16);
    auto values = tab->findChildren<QLabel*>(QStringLiteral("settings-tab__value"));
    // The value labels share one object name, so any visible one may match; hidden ones, such as
    // those of the other source, are passed over. The list is taken once, but the texts are read
    // at each call.
    auto valueText = [&](const QString& text) {
        return std::any_of(values.begin(), values.end(), [&](QLabel* l) { return l->isVisibleTo(tab) && l->text() == text; });
    };
    EXPECT_TRUE(valueText(QStringLiteral("×1,0")));
    EXPECT_TRUE(valueText(QStringLiteral("8") + fmt::kNoBreakSpace + QStringLiteral("%")));

    // The slider has 200 steps: 100 is position 0.5, the gain 1.2649, shown with one decimal and a
    // comma as ×1,3.
    gain->setValue(100);
    EXPECT_NEAR(audio().micGain, 1.2649, 1e-4);
    EXPECT_TRUE(valueText(QStringLiteral("×1,3")));
    gain->setValue(0);
    EXPECT_DOUBLE_EQ(audio().micGain, 0.2);
    gain->setValue(200);
    EXPECT_NEAR(audio().micGain, 8.0, 1e-12);
    EXPECT_TRUE(valueText(QStringLiteral("×8,0")));

    // One step is 0.005, so 120 gives 0.6 and the 7 further down gives 0.035.
    threshold->setValue(120);
    EXPECT_DOUBLE_EQ(audio().micThreshold, 0.6);
    EXPECT_TRUE(valueText(QStringLiteral("60") + fmt::kNoBreakSpace + QStringLiteral("%")));
    threshold->setValue(7);
    EXPECT_DOUBLE_EQ(audio().micThreshold, 0.035);

    // A value from elsewhere (undo, a loaded project) moves the handles.
    store->dispatch(action::SetSceneAudio{[] {
        AudioPatch p;
        p.micGain = 2.0;
        p.micThreshold = 0.3;
        return p;
    }()});
    // ln 10 / ln 40 ≈ 0.624, times 200 is 124.8, so the handle lands on step 125. The threshold of
    // 0.3 is exactly 60 steps of 0.005.
    EXPECT_EQ(gain->value(), static_cast<int>(std::lround(positionOfGain(2.0) * 200)));
    EXPECT_EQ(threshold->value(), 60);
}

// --- live input ------------------------------------------------------------

TEST_F(ProjectTabTest, InputStatusLineAndItsLook) {
    start(micScene());
    struct Case {
        MicStatus status;
        QString text;
        bool ready, error;
    };
    const Case cases[] = {
        {{MicStatus::Kind::Off, {}, {}}, QStringLiteral("Entrée audio arrêtée"), false, false},
        {{MicStatus::Kind::Starting, {}, {}}, QStringLiteral("Ouverture de l'entrée audio..."), false, false},
        {liveOn(QStringLiteral("Micro USB")), QStringLiteral("À l'écoute : Micro USB"), true, false},
        {{MicStatus::Kind::Denied, {}, {}}, MicStatus{MicStatus::Kind::Denied, {}, {}}.text(), false, true},
        {{MicStatus::Kind::Error, {}, QString::fromUtf8(kNoMicMessage)}, QString::fromUtf8(kNoMicMessage), false, true},
    };
    // The statuses are handed to the tab directly, without a store change, because the input's
    // state is not part of the scene.
    for (const Case& c : cases) {
        tab->showMic(c.status, {});
        auto* line = named<StatusLine>("mic-panel__status");
        EXPECT_EQ(line->text(), c.text);
        EXPECT_EQ(line->property("ready").toBool(), c.ready) << c.text.toStdString();
        EXPECT_EQ(line->property("error").toBool(), c.error) << c.text.toStdString();
    }
    const MicStatus denied{MicStatus::Kind::Denied, {}, {}};
    // The table above compares the denied text with itself, so its opening words are checked here
    // against a fixed wording.
    EXPECT_TRUE(denied.text().startsWith(QStringLiteral("Accès au micro refusé")));
}

TEST_F(ProjectTabTest, ALongStatusTakesTwoLinesAtMostAndKeepsItsWholeTextAsTooltip) {
    start(micScene());
    // Repeated four times so that the text cannot fit in two lines of a panel 304 pixels wide.
    const QString message = QString::fromUtf8(kMicDisconnectedMessage).repeated(4);
    tab->showMic({MicStatus::Kind::Error, {}, message}, {});
    QCoreApplication::processEvents();
    auto* line = named<StatusLine>("mic-panel__status");
    const int lineHeight = line->fontMetrics().lineSpacing();
    EXPECT_LE(line->height(), 2 * lineHeight + line->contentsMargins().top() + line->contentsMargins().bottom());
    // More than one line high: the text is wrapped first and cut only after the second line.
    EXPECT_GT(line->height(), lineHeight);
    EXPECT_TRUE(line->isCut());
    EXPECT_EQ(line->toolTip(), message);

    // A short text has to undo both the cut and the tooltip, or the old message would still appear
    // under the pointer.
    tab->showMic({MicStatus::Kind::Off, {}, {}}, {});
    QCoreApplication::processEvents();
    EXPECT_FALSE(line->isCut());
    EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST_F(ProjectTabTest, BluetoothWarningOnlyWhileLiveOnABluetoothLikeInput) {
    start(micScene());
    struct Case {
        MicStatus status;
        bool warned;
    };
    // Starting and Error carry a Bluetooth-like label on purpose: the label alone must not warn,
    // only a live input whose sound is really in use.
    const Case cases[] = {
        {liveOn(QStringLiteral("Casque AirPods de Léa (headset)")), true},
        {liveOn(QStringLiteral("USB line input")), false},
        {{MicStatus::Kind::Starting, QStringLiteral("AirPods"), {}}, false},
        {{MicStatus::Kind::Error, QStringLiteral("AirPods"), QStringLiteral("casque déconnecté")}, false},
        {liveOn(QStringLiteral("Micro Bluetooth")), true},
        {{MicStatus::Kind::Off, {}, {}}, false},
    };
    for (const Case& c : cases) {
        tab->showMic(c.status, {});
        auto* warning = named<QLabel>("mic-panel__warning");
        EXPECT_EQ(shown(warning), c.warned) << c.status.label.toStdString();
        if (c.warned) {
            EXPECT_EQ(warning->text(),
                      QStringLiteral("Entrée Bluetooth : graves quasi absents, 100 à 300 ms de décalage et son traité pour la voix. "
                                     "Les fractales réagiront mal à la musique. Préférez une entrée filaire (ligne, USB)."));
        }
    }
}

TEST_F(ProjectTabTest, DeviceListShowsTheStoredChoiceOrSaysItIsGone) {
    // The stored id is what identifies a device; the label is for display.
    const std::vector<CaptureDevice> devices{{QStringLiteral("id-a"), QStringLiteral("Micro USB")},
                                             {QStringLiteral("id-b"), QStringLiteral("Entrée ligne")}};
    struct Case {
        std::optional<std::string> stored;
        QStringList entries;
        int selected;
    };
    // Entry 0 is the system default, so devices begin at 1 and "id-b" is entry 2. An id that is
    // not in the list gets an extra entry after the devices, 3 here, and is shown as selected in
    // place of a silent switch to the default.
    const Case cases[] = {
        {std::nullopt, {"Par défaut (système)", "Micro USB", "Entrée ligne"}, 0},
        {"id-b", {"Par défaut (système)", "Micro USB", "Entrée ligne"}, 2},
        {"id-gone", {"Par défaut (système)", "Micro USB", "Entrée ligne", "Entrée introuvable (repli sur le défaut)"}, 3},
    };
    for (const Case& c : cases) {
        start(micScene(c.stored));
        tab->showMic(liveOn(QStringLiteral("Micro USB")), devices);
        auto* box = named<QComboBox>("mic-panel__device");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->accessibleName(), QStringLiteral("Entrée audio"));
        QStringList entries;
        for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(box->currentIndex(), c.selected);
    }

    // The device comes back: it is listed by its label and selected.
    tab->showMic(liveOn(QStringLiteral("Micro USB")), {devices[0], {QStringLiteral("id-gone"), QStringLiteral("Carte son")}});
    auto* box = named<QComboBox>("mic-panel__device");
    // Three entries: the default and the two devices. The "introuvable" entry has gone, as the id
    // is listed again.
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentText(), QStringLiteral("Carte son"));
    // The stored id was kept all the time the device was away, which is what lets it be selected
    // again on its return.
    EXPECT_EQ(audio().micDeviceId, "id-gone");
}

TEST_F(ProjectTabTest, ChoosingAnEntrySetsTheDeviceAndTheDefaultClearsIt) {
    start(micScene());
    tab->showMic(liveOn(QStringLiteral("Par défaut")),
                 {{QStringLiteral("id-a"), QStringLiteral("Micro USB")}, {QStringLiteral("id-b"), QStringLiteral("Entrée ligne")}});
    auto* box = named<QComboBox>("mic-panel__device");
    box->setFocus();
    // Key presses on the closed list pick an entry at once, so each one is a complete choice that
    // reaches the store.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(audio().micDeviceId, "id-a");
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(audio().micDeviceId, "id-b");
    EXPECT_EQ(box->currentIndex(), 2);
    // A refresh of the same list keeps the choice where it is.
    tab->showMic(liveOn(QStringLiteral("Entrée ligne")),
                 {{QStringLiteral("id-a"), QStringLiteral("Micro USB")}, {QStringLiteral("id-b"), QStringLiteral("Entrée ligne")}});
    EXPECT_EQ(box->currentIndex(), 2);
    // Home goes to entry 0. Choosing it clears the id instead of storing one, so the input follows
    // whatever the system's default is.
    QTest::keyClick(box, Qt::Key_Home);
    EXPECT_EQ(audio().micDeviceId, std::nullopt);
    EXPECT_EQ(box->currentText(), QStringLiteral("Par défaut (système)"));
}

// The wheel scrolls the tab: crossing the device list or a slider with it
// changes no setting.
TEST_F(ProjectTabTest, TheWheelChangesNoSetting) {
    start(micScene());
    tab->showMic(liveOn(QStringLiteral("Micro USB")), {{QStringLiteral("id-a"), QStringLiteral("Micro USB")}});
    auto wheel = [](QWidget* w) {
        const QPointF at = QRectF(w->rect()).center();
        // Both directions are sent because a control at one end of its range would ignore one of
        // them; the device list starts on its first entry. 120 is one notch of an ordinary wheel.
        for (const int delta : {-120, 120}) {
            QWheelEvent event(at, w->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &event);
        }
    };
    wheel(named<QComboBox>("mic-panel__device"));
    wheel(slider(QStringLiteral("Gain d'entrée du micro")));
    wheel(slider(QStringLiteral("Seuil de bruit du micro")));
    EXPECT_EQ(audio().micDeviceId, std::nullopt);
    EXPECT_EQ(audio().micGain, 1.0);
    EXPECT_EQ(audio().micThreshold, 0.08);
    // A notch down and one back up could leave the values as they were, so it is the empty history
    // that shows nothing moved in between.
    EXPECT_EQ(undoSteps(), 0u);
}

// --- meter -----------------------------------------------------------------

TEST_F(ProjectTabTest, MeterBarFollowsTheLevelAndOpensAboveTheThreshold) {
    start(micScene()); // threshold 0.08
    auto* meter = named<InputMeter>("mic-meter");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->height(), 10);
    double level = 0.0;
    // The test supplies the level in place of the input; the meter reads the variable anew at each
    // poll.
    meter->setLevelSource([&] { return level; });
    auto* bar = find<QWidget>(*meter, "mic-meter__bar");
    auto* mark = find<QWidget>(*meter, "mic-meter__mark");
    // One pixel of frame on each side is left out, which is why the mark is expected at 1 + inner
    // × threshold.
    const int inner = meter->width() - 2;

    struct Case {
        double level;
        bool open;
    };
    // The bar opens strictly above the threshold: 0.08 is still closed and 0.081 is open, although
    // both round to a width of 8 %. The choice is thus made on the level itself and not on the
    // rounded width. 1.4 is drawn as a full bar.
    for (const Case c : {Case{0.5, true}, Case{0.05, false}, Case{0.08, false}, Case{0.081, true}, Case{1.4, true}, Case{0.0, false}}) {
        level = c.level;
        meter->poll();
        const double shownLevel = std::min(c.level, 1.0);
        // The width goes in whole percents of the inner width, and a hidden bar counts as 0 wide.
        EXPECT_NEAR(bar->isVisible() ? bar->width() : 0, inner * std::round(shownLevel * 100) / 100, 1.0) << c.level;
        EXPECT_EQ(bar->property("open").toBool(), c.open) << c.level;
    }
    EXPECT_EQ(mark->width(), 2);
    EXPECT_NEAR(mark->geometry().center().x(), 1 + inner * 0.08, 1.5);

    // Raising the threshold above the bar closes it at once and moves the mark.
    level = 0.3;
    meter->poll();
    EXPECT_TRUE(bar->property("open").toBool());
    store->dispatch(action::SetSceneAudio{[] {
        AudioPatch p;
        p.micThreshold = 0.5;
        return p;
    }()});
    // No poll() comes from the test here: the store listener passes the new threshold on, and the
    // level last read, 0.3, is now below 0.5.
    EXPECT_FALSE(bar->property("open").toBool());
    EXPECT_NEAR(mark->geometry().center().x(), 1 + inner * 0.5, 1.5);
}

TEST_F(ProjectTabTest, MeterReportsItsValueAtMostFourTimesASecond) {
    start(micScene());
    auto* meter = named<InputMeter>("mic-meter");
    double level = 0.42;
    meter->setLevelSource([&] { return level; });
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(meter);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Niveau d'entrée du micro"));
    ASSERT_NE(a->valueInterface(), nullptr);
    EXPECT_EQ(a->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(a->valueInterface()->maximumValue().toInt(), 100);

    // Read by hand only: the meter's own readings, and their reports, stop
    // with it hidden; those made since the tab opened are left behind.
    host->hide();
    // Waits out the interval since the last automatic report, so that the first reading made by
    // hand is free to report.
    QTest::qWait(InputMeter::kReportIntervalMs + 30);
    QElapsedTimer clock;
    // Started before the first reading, so the elapsed time is at least the time between the two
    // readings, and a slow machine skips the check instead of failing it.
    clock.start();
    meter->poll();
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), 42);
    level = 0.9;
    meter->poll();
    // Too soon for a new report (unless the machine stalled between the two).
    if (clock.elapsed() < InputMeter::kReportIntervalMs) {
        EXPECT_EQ(a->valueInterface()->currentValue().toInt(), 42);
    }
    // Once the interval is over the next reading reports the 0.9 that was held back.
    QTest::qWait(InputMeter::kReportIntervalMs + 30);
    meter->poll();
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), 90);
}

TEST_F(ProjectTabTest, MeterReadsByItselfOnlyWhileShownWithTheInputAsSource) {
    start(micScene());
    auto* meter = named<InputMeter>("mic-meter");
    int reads = 0;
    meter->setLevelSource([&] {
        ++reads;
        return 0.7;
    });
    EXPECT_TRUE(meter->isPolling());
    // Asks for three reads as well as the level, so that one reading made on opening is not taken
    // for regular polling.
    EXPECT_TRUE(processUntil([&] { return meter->level() == 0.7 && reads >= 3; }, 2000));

    // Switching to the file hides the microphone panel and the meter in it, which must stop the
    // readings; switching back starts them again.
    click(button(QStringLiteral("Fichier")));
    EXPECT_FALSE(meter->isPolling());
    click(button(QStringLiteral("Micro")));
    EXPECT_TRUE(meter->isPolling());
    host->hide();
    EXPECT_FALSE(meter->isPolling());
    // Counted after the host is hidden, then compared after a wait during which a timer still
    // running would have read again.
    const int readsWhileHidden = reads;
    QTest::qWait(60);
    EXPECT_EQ(reads, readsWhileHidden);
}

TEST_F(ProjectTabTest, MeterWithoutAnOpenInputStaysEmpty) {
    start(micScene());
    auto* meter = named<InputMeter>("mic-meter");
    meter->poll(); // the real input, never started: no frame, level 0
    EXPECT_EQ(meter->level(), 0.0);
    // At level 0 the bar is hidden altogether, not drawn with no width.
    EXPECT_FALSE(find<QWidget>(*meter, "mic-meter__bar")->isVisible());
}

// --- project and display ---------------------------------------------------

TEST_F(ProjectTabTest, ProjectAndDisplayButtonsCallTheWindowAndShowItsState) {
    start(Scene{});
    click(button(QStringLiteral("Charger")));
    click(button(QStringLiteral("Enregistrer")));
    EXPECT_TRUE(button(QStringLiteral("Enregistrer"))->property("primary").toBool());
    QAbstractButton* grid = button(QStringLiteral("Grille"));
    QAbstractButton* camera = button(QStringLiteral("Caméra"));
    click(grid);
    click(camera);
    EXPECT_EQ(calls.load, 1);
    EXPECT_EQ(calls.save, 1);
    EXPECT_EQ(calls.grid, 1);
    EXPECT_EQ(calls.camera, 1);
    // The look follows the window's state, not the click.
    EXPECT_FALSE(grid->isChecked());
    EXPECT_FALSE(camera->isChecked());

    // The grid is part of the store's state, so the listener shows the change at once. The camera
    // flag belongs to the window and needs the refresh() below.
    store->dispatch(action::SetCalibrationGrid{true});
    EXPECT_TRUE(grid->isChecked());
    EXPECT_FALSE(camera->isChecked());
    cameraOpen = true;
    refresh();
    EXPECT_TRUE(camera->isChecked());
    EXPECT_TRUE(camera->property("current").toBool());
    EXPECT_FALSE(grid->icon().isNull());
    EXPECT_FALSE(camera->icon().isNull());

    const QStringList groups{QStringLiteral("PROJET"), QStringLiteral("AUDIO"), QStringLiteral("AFFICHAGE")};
    for (const QString& g : groups) {
        // The group titles share one object name, so each is looked for by its text among them.
        const auto labels = tab->findChildren<QLabel*>(QStringLiteral("settings-tab__group-label"));
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == g; })) << g.toStdString();
    }
}

} // namespace
} // namespace velmora::testing
