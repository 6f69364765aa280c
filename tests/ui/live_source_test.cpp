// Live inputs in the window: "Entrée en direct…" with the devices of a
// camera list the test makes, the state each row shows, the check before
// projection, and a stream sent on the loopback by the ffmpeg command.

#include "ui_test_support.hpp"

#include "live_sender.hpp"
#include "scene/scene_store.hpp"
#include "ui/live_board.hpp"
#include "ui/panels/live_source_dialog.hpp"
#include "ui/panels/surface_row.hpp"
#include "ui/window_texts.hpp"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::testing {
namespace {

using testmedia::freeLoopbackPort;

// A camera source with no hardware behind it: devices() returns whatever the test put in list,
// open() and stop() do nothing, and no device is ever reported as active. The rows a dialog offers
// therefore don't depend on the machine running the tests.
class ListedCameras final : public CameraSource {
public:
    // Must be filled before a dialog asks for the devices; devices() returns a copy of it as it
    // stands at that moment.
    std::vector<Device> list;
    std::vector<Device> devices() const override { return list; }
    void open(const std::optional<QString>&) override {}
    void stop() override {}
    std::optional<QString> activeDeviceId() const override { return std::nullopt; }
};

// Makes a surface that is live from the start, without going through the dialog. The source name
// "Plateau" is fixed because LiveWindowTest::sourceLine() finds the row's label by that word;
// change one and the other must follow.
SurfacePtr liveSurface(const std::string& id, const std::string& url, LiveLossMode mode = LiveLossMode::Dim) {
    Surface s = newSurface(id, "Caméra scène", true, fullFramePoints());
    s.source = std::make_shared<const SurfaceSource>(liveSource(url, "Plateau", mode));
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

// ---- the dialog --------------------------------------------------------------

TEST(LiveSourceDialog, ChoosesADeviceOrAStreamAndRefusesWhatMayNotBeOpened) {
    uiApp();
    // The second device has an empty name on purpose, so that choosing it shows the replacement
    // name "Caméra sans nom".
    const std::vector<CameraSource::Device> devices = {{"/dev/video0", "Carte HDMI"}, {"/dev/video2", ""}};
    struct Case {
        const char* what;
        int device;           // -1: none chosen
        // A null pointer leaves the address field as the device choice left it, while an empty
        // string clears it. The case "nothing" needs the second.
        const char* typed;    // typed in the address field after the choice
        const char* name;
        // Index in the loss list: the expected values pair 0 with Dim and 1 with Black.
        int loss;
        std::optional<SurfaceSource> expected; // none: refused, the dialog stays
        const char* said;
    };
    const Case cases[] = {
        {"a device, named after it", 0, nullptr, "", 0, liveSource("/dev/video0", "Carte HDMI", LiveLossMode::Dim), ""},
        {"a device without a name", 1, nullptr, "", 1, liveSource("/dev/video2", "Caméra sans nom", LiveLossMode::Black), ""},
        {"a stream, named", -1, "srt://10.0.0.2:9000", "Régie", 1, liveSource("srt://10.0.0.2:9000", "Régie", LiveLossMode::Black), ""},
        {"a stream, listed by its address", -1, "  udp://@:5000 ", "", 0, liveSource("udp://@:5000", "", LiveLossMode::Dim), ""},
        {"a local file", -1, "file:///etc/passwd", "", 0, std::nullopt, "le protocole « file » n'est pas accepté"},
        {"a chained input", -1, "concat:/a|/b", "", 0, std::nullopt, "Adresse non reconnue"},
        {"nothing", -1, "", "", 0, std::nullopt, "Aucune adresse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that no choice, text or error message carries over from the
        // row before.
        LiveSourceDialog dialog(devices, nullptr, nullptr);
        // Needed for the refusals below: a widget in a window that was never shown reports
        // isVisible() as false, whatever the dialog did with it.
        dialog.show();
        ASSERT_EQ(dialog.deviceList()->count(), 2);
        if (c.device >= 0) dialog.deviceList()->setCurrentRow(c.device);
        if (c.typed) {
            dialog.addressField()->clear();
            QTest::keyClicks(dialog.addressField(), QString::fromUtf8(c.typed));
        }
        // Set after the device is chosen, so the field holds exactly the case's text at the click.
        // For the first case that is nothing, and "Carte HDMI" must then come from the device
        // itself.
        dialog.nameField()->setText(QString::fromUtf8(c.name));
        dialog.lossChoice()->setCurrentIndex(c.loss);
        QTest::mouseClick(dialog.useButton(), Qt::LeftButton);
        if (c.expected) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // Stops here if nothing was chosen, because the lines below look inside the optional.
            ASSERT_TRUE(dialog.chosen());
            EXPECT_EQ(dialog.chosen()->kind, SourceKind::Live);
            EXPECT_EQ(dialog.chosen()->url, c.expected->url);
            EXPECT_EQ(dialog.chosen()->name, c.expected->name);
            EXPECT_EQ(dialog.chosen()->onLoss, c.expected->onLoss);
        } else {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(dialog.chosen());
            EXPECT_TRUE(dialog.errorLabel()->isVisible());
            // Compares a part of the message only, so the wording around it may change.
            EXPECT_TRUE(dialog.errorLabel()->text().contains(QString::fromUtf8(c.said))) << dialog.errorLabel()->text().toStdString();
        }
    }
}

// An empty device list still gives one row, which holds the explanation and can't be selected. A
// source passed to the dialog fills its fields in advance.
TEST(LiveSourceDialog, SaysWhenNoDeviceIsFoundAndShowsTheCurrentSource) {
    uiApp();
    const SurfaceSource current = liveSource("rtsp://camera.local/flux", "Entrée", LiveLossMode::Black);
    LiveSourceDialog dialog({}, &current, nullptr);
    ASSERT_EQ(dialog.deviceList()->count(), 1);
    EXPECT_EQ(dialog.deviceList()->item(0)->text(), QStringLiteral("Aucune caméra ni carte d'acquisition trouvée."));
    EXPECT_FALSE(dialog.deviceList()->item(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(dialog.addressField()->text(), QStringLiteral("rtsp://camera.local/flux"));
    EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("Entrée"));
    // Index 1 is Black, the same pairing as in the table of the test above.
    EXPECT_EQ(dialog.lossChoice()->currentIndex(), 1);
}

// ---- in the window -------------------------------------------------------------

class LiveWindowTest : public ::testing::Test {
protected:
    // Runs before any widget exists: the window is an empty pointer until start() makes it.
    LiveWindowTest() { uiApp(); }
    // Builds the store first and the window on top of it, with the camera list already filled. The
    // scene is moved in, so the caller's copy must not be read afterwards.
    void start(Scene scene) {
        cameras.list = {{"/dev/video0", "Carte HDMI"}};
        store = std::make_unique<SceneStore>(std::move(scene));
        MainWindow::Options options{false, false};
        options.camera = &cameras;
        window = std::make_unique<MainWindow>(*store, dialogs, options);
        window->resize(1280, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Searches the window again at each call and returns null if no row has the id, so a test that
    // polls sees the row present at that moment.
    SurfaceRow* row(const std::string& id) const {
        for (SurfaceRow* r : window->findChildren<SurfaceRow*>()) {
            if (r->surfaceId() == id) return r;
        }
        return nullptr;
    }
    // Returns the text of the row's label that contains "Plateau", or an empty string while the
    // row or the label is missing. A condition that polls it simply stays false until the text
    // appears.
    QString sourceLine(const std::string& id) const {
        SurfaceRow* r = row(id);
        if (!r) return {};
        for (QLabel* l : r->findChildren<QLabel*>()) {
            if (l->text().contains(QStringLiteral("Plateau"))) return l->text();
        }
        return {};
    }
    // The window goes before the store it was built on.
    ~LiveWindowTest() override {
        window.reset();
        store.reset();
    }

    // Declared before the window, hence destroyed after it: the window was given a pointer to this
    // object.
    ListedCameras cameras;
    ScriptedDialogs dialogs;
    std::unique_ptr<SceneStore> store;
    std::unique_ptr<MainWindow> window;
};

// Follows the whole path by mouse and keyboard: the row's source button, the menu entry, the
// dialog, then the source in the store and the text back in the row.
TEST_F(LiveWindowTest, SourceMenuOffersTheDevicesAndMakesTheSurfaceLive) {
    Scene scene;
    Surface s = newSurface("a", "Mur", true, fullFramePoints());
    s.pristine = false;
    scene.surfaces = {std::make_shared<const Surface>(s)};
    scene.activeSurfaceId = "a";
    start(std::move(scene));
    SurfaceRow* r = row("a");
    ASSERT_NE(r, nullptr);
    QTest::mouseClick(r->sourceButton(), Qt::LeftButton);
    QPushButton* live = nullptr;
    // The menu entry is looked up again at each try, and live keeps the last result for the click
    // that follows.
    ASSERT_TRUE(processUntil([&] {
        live = window->findChild<QPushButton*>(QStringLiteral("source-menu__live"));
        return live && live->isVisible();
    }));
    EXPECT_EQ(live->accessibleName(), QStringLiteral("Entrée en direct…"));
    QTest::mouseClick(live, Qt::LeftButton);
    LiveSourceDialog* dialog = nullptr;
    ASSERT_TRUE(processUntil([&] {
        dialog = window->findChild<LiveSourceDialog*>();
        return dialog && dialog->isVisible();
    }));
    ASSERT_EQ(dialog->deviceList()->count(), 1);
    EXPECT_TRUE(dialog->deviceList()->item(0)->text().contains(QStringLiteral("Carte HDMI")));
    // The list taking the focus chooses nothing by itself.
    dialog->deviceList()->setFocus();
    // Lets any reaction to the focus happen before the address field is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->addressField()->text().isEmpty());
    // A loopback port with no sender behind it, so the surface can't get past connecting.
    const std::string url = "udp://127.0.0.1:" + std::to_string(freeLoopbackPort());
    QTest::keyClicks(dialog->addressField(), QString::fromStdString(url));
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Plateau"));
    QTest::mouseClick(dialog->useButton(), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return store->scene()->surfaces.front()->source->kind == SourceKind::Live; }));
    EXPECT_EQ(store->scene()->surfaces.front()->source->url, url);
    // Nobody sends: the row says it waits.
    EXPECT_TRUE(processUntil([&] { return sourceLine("a") == QStringLiteral("Plateau · Connexion…"); })) << sourceLine("a").toStdString();
}

// Two surfaces wait for streams that nobody sends, one by udp and one by srt. The test measures
// that neither the waiting nor the removal holds up the window's thread.
TEST_F(LiveWindowTest, AStreamThatNeverStartsLeavesTheWindowResponsiveAndGoesAtOnce) {
    Scene scene;
    scene.surfaces = {liveSurface("a", "udp://127.0.0.1:" + std::to_string(freeLoopbackPort())),
                      liveSurface("b", "srt://127.0.0.1:" + std::to_string(freeLoopbackPort()))};
    scene.activeSurfaceId = "a";
    start(std::move(scene));
    // The event loop runs a 50 ms timer on time while both wait.
    QElapsedTimer ticking;
    ticking.start();
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // 20 ticks of 50 ms take 1 s at best. The 5 s limit below leaves room for a slow machine, yet
    // fails if connecting blocks the event loop for long.
    ASSERT_TRUE(processUntil([&] { return ticks >= 20; }, 10'000));
    EXPECT_LT(ticking.elapsed(), 5000);

    // Not live: the check before projection says so.
    const ProjectionCheck check = checkBeforeProjection(*store->scene(), SoundReadiness{}, nullptr);
    // Guards the front() calls below, which need a non-empty list.
    ASSERT_FALSE(check.details.isEmpty());
    EXPECT_TRUE(check.details.front().startsWith(QStringLiteral("Surface « Caméra scène » : entrée en direct sans signal (Connexion…")))
        << check.details.front().toStdString();

    // Removing them mid-connection returns at once.
    QElapsedTimer removing;
    // Covers both removals and the events they leave behind; a removal that waited for its
    // connection to give up would exceed the 250 ms.
    removing.start();
    store->dispatch(action::RemoveSurface{"a"});
    store->dispatch(action::RemoveSurface{"b"});
    QCoreApplication::processEvents();
    EXPECT_LT(removing.elapsed(), 250);
    // The board is one instance for the whole process, so an entry left behind could be read by a
    // later test using the same id "a".
    EXPECT_FALSE(LiveStatusBoard::instance().status("a"));
}

// Takes one surface from signal to loss with a real sender. The check must stay empty while the
// stream arrives and hold one line after it stops.
TEST_F(LiveWindowTest, RowFollowsTheSignalAndTheCheckListsItOnlyWhenLost) {
    testmedia::TempFolder folder;
    const std::string clip = testmedia::makeLiveClip(folder);
    ASSERT_FALSE(clip.empty());
    const std::string url = "udp://127.0.0.1:" + std::to_string(freeLoopbackPort());
    // The query string goes to the sender alone; the surface opens the plain address.
    testmedia::LiveSender sender(clip, url + "?pkt_size=1316");
    ASSERT_TRUE(sender.start());
    Scene scene;
    scene.surfaces = {liveSurface("a", url)};
    scene.activeSurfaceId = "a";
    start(std::move(scene));
    ASSERT_TRUE(processUntil([&] { return sourceLine("a") == QStringLiteral("Plateau · En direct"); }, 20'000))
        << sourceLine("a").toStdString();
    // The global play flag does not concern it.
    store->dispatch(action::SetPlayingGlobal{false});
    // Playback is paused at this point, and a live surface with a signal must still give nothing
    // to report.
    EXPECT_TRUE(checkBeforeProjection(*store->scene(), SoundReadiness{}, nullptr).details.isEmpty());

    sender.stop();
    // Only the beginning is compared, because the time since the loss follows the bracket and
    // keeps changing.
    ASSERT_TRUE(processUntil([&] { return sourceLine("a").startsWith(QStringLiteral("Plateau · Aucun signal (depuis ")); }, 15'000))
        << sourceLine("a").toStdString();
    EXPECT_TRUE(row("a")->property("live-lost").toBool());
    const ProjectionCheck check = checkBeforeProjection(*store->scene(), SoundReadiness{}, nullptr);
    ASSERT_EQ(check.details.size(), 1);
    EXPECT_TRUE(check.details.front().contains(QStringLiteral("Aucun signal (depuis "))) << check.details.front().toStdString();
}

} // namespace
} // namespace velmora::testing
