// The output screen with a list of screens the test holds: the window follows
// the choice, survives its screen going away and coming back, and the choice
// outlives the run.

#include "ui_test_support.hpp"

#include "ui/panels/device_box.hpp"
#include "ui/screens/output_screens.hpp"
#include "ui/screens/screen_provider.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Runs whole application sessions against a screen list held in memory, so that plugging,
// unplugging and window moves become plain calls with exact results. The fixture owns the screens,
// the storage and the dialogs, and start() builds a session over them. A choice made in the box
// reaches moveWindow(), which records where the window went; plug() and unplug() change the list
// first and then emit screensChanged(), to which the session reacts. Tests that need a second run
// end the first session before starting another on the same storage. The last test uses
// SystemScreens and the real display instead.
class FakeScreens final : public ScreenProvider {
public:
    // The geometry places the window and the pixel size is what the box shows: the first screen is
    // 1280 wide in geometry but listed as 2560. The second begins at x = 1280, where the first
    // ends.
    std::vector<ScreenInfo> list = {{QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800), QSize(2560, 1600)},
                                    {QStringLiteral("HDMI-1"), QRect(1280, 0, 960, 540), QSize(1920, 1080)}};
    QString windowOn = QStringLiteral("eDP-1");
    // Counts the moves asked for through moveWindow(). The relocation in unplug() and direct
    // writes to windowOn leave it alone, so a test can tell the session's moves from the system's.
    int moves = 0;

    std::vector<ScreenInfo> screens() const override { return list; }
    QString screenOf(const QWidget&) const override { return windowOn; }
    void moveWindow(QWidget& window, const QString& name) override {
        for (const ScreenInfo& s : list) {
            if (s.name != name) continue;
            windowOn = name;
            window.setGeometry(s.geometry);
            ++moves;
        }
    }
    // Another screen must remain when the window is on the one removed, since front() needs a
    // non-empty list.
    void unplug(const QString& name) {
        std::erase_if(list, [&](const ScreenInfo& s) { return s.name == name; });
        // As the system does before telling: the window is put elsewhere.
        if (windowOn == name) windowOn = list.front().name;
        emit screensChanged();
    }
    void plug(ScreenInfo screen) {
        list.push_back(std::move(screen));
        emit screensChanged();
    }
};

class OutputScreensTest : public ::testing::Test {
protected:
    OutputScreensTest() : app((uiApp(), 0)), storage(std::filesystem::path(folder.path().toStdString())) {}

    // Sessions borrow the fixture's members, so each must end before the fixture does, as the
    // tests' local pointers ensure.
    std::unique_ptr<AppSession> start() { return std::make_unique<AppSession>(storage, dialogs, MainWindow::Options{false, false}, &screens); }
    static DeviceBox* box(AppSession& s) { return find<DeviceBox>(s.window(), "output-screen__box"); }
    static QStringList entries(AppSession& s) {
        QStringList out;
        for (int i = 0; i < box(s)->count(); ++i) out << box(s)->itemText(i);
        return out;
    }

    // Members are built in this order: uiApp() has to run before the rest, and the folder must
    // exist before storage takes its path.
    int app;
    QTemporaryDir folder;
    KeyValueStore storage;
    ScriptedDialogs dialogs;
    FakeScreens screens;
};

TEST_F(OutputScreensTest, TheWindowFollowsTheChoiceAndTheScreen) {
    auto session = start();
    MainWindow& window = session->window();
    ASSERT_TRUE(box(*session));
    EXPECT_EQ(entries(*session), (QStringList{QStringLiteral("eDP-1 · 2560 × 1600"), QStringLiteral("HDMI-1 · 1920 × 1080")}));
    EXPECT_EQ(box(*session)->currentIndex(), 0); // where the window is, nothing chosen yet
    EXPECT_EQ(screens.moves, 0);

    box(*session)->activated(1);
    EXPECT_EQ(screens.windowOn, QStringLiteral("HDMI-1"));
    // The fake notes the new screen at once, but the window's geometry may need the event loop to
    // settle, hence the wait.
    EXPECT_TRUE(processUntil([&] { return window.geometry() == QRect(1280, 0, 960, 540); }, 3000)) << window.geometry().x();

    // The projector unplugged: the main screen, and the error line says so.
    screens.unplug(QStringLiteral("HDMI-1"));
    EXPECT_EQ(screens.windowOn, QStringLiteral("eDP-1"));
    EXPECT_EQ(window.errorMessage(), QStringLiteral("Écran de sortie « HDMI-1 » débranché : la sortie passe sur « eDP-1 »."));
    // The chosen screen is gone from the provider's list yet keeps an entry at the end, still
    // selected.
    EXPECT_EQ(entries(*session).last(), QStringLiteral("HDMI-1 · débranché"));
    EXPECT_EQ(box(*session)->currentIndex(), 1);

    // Plugged back: the output returns, the message goes.
    const int moves = screens.moves;
    screens.plug({QStringLiteral("HDMI-1"), QRect(1280, 0, 960, 540), QSize(1920, 1080)});
    EXPECT_EQ(screens.windowOn, QStringLiteral("HDMI-1"));
    EXPECT_EQ(screens.moves, moves + 1);
    EXPECT_TRUE(window.errorMessage().isEmpty());
    EXPECT_EQ(box(*session)->currentIndex(), 1);
    // Another screen coming or going moves nothing.
    screens.plug({QStringLiteral("DP-2"), QRect(2240, 0, 800, 600), QSize(800, 600)});
    screens.unplug(QStringLiteral("DP-2"));
    EXPECT_EQ(screens.moves, moves + 1);
}

TEST_F(OutputScreensTest, TheChoiceIsKeptAcrossStarts) {
    {
        // The inner block destroys the first session, so the second can learn of the choice from
        // storage alone.
        auto first = start();
        box(*first)->activated(1);
    }
    // Not in the project: the per-user store.
    EXPECT_TRUE(storage.read(kOutputScreenKey).has_value());
    // The fake still says HDMI-1 from the first run. Without this reset the next check would pass
    // even if nothing moved the window.
    screens.windowOn = QStringLiteral("eDP-1");
    auto second = start();
    EXPECT_EQ(screens.windowOn, QStringLiteral("HDMI-1"));
    EXPECT_EQ(box(*second)->currentIndex(), 1);
}

TEST_F(OutputScreensTest, AChosenScreenAbsentAtStartIsWaitedFor) {
    {
        auto first = start();
        box(*first)->activated(1);
    }
    // No session is alive to hear this signal, so the next one finds the screen missing at start
    // and words its message differently from a live unplugging.
    screens.unplug(QStringLiteral("HDMI-1"));
    auto second = start();
    EXPECT_EQ(screens.windowOn, QStringLiteral("eDP-1"));
    EXPECT_EQ(second->window().errorMessage(), QStringLiteral("Écran de sortie « HDMI-1 » introuvable : la sortie reste sur « eDP-1 »."));
    screens.plug({QStringLiteral("HDMI-1"), QRect(1280, 0, 960, 540), QSize(1920, 1080)});
    EXPECT_EQ(screens.windowOn, QStringLiteral("HDMI-1"));
    EXPECT_TRUE(second->window().errorMessage().isEmpty());
}

// The window reloaded after a crash keeps its screen.
TEST_F(OutputScreensTest, AReloadedWindowGoesBackToTheChosenScreen) {
    auto session = start();
    box(*session)->activated(1);
    // Written directly, with no signal, so that reload() is what has to bring the window back.
    screens.windowOn = QStringLiteral("eDP-1");
    session->reload();
    EXPECT_EQ(screens.windowOn, QStringLiteral("HDMI-1"));
}

} // namespace

namespace {

// The system's side, on the one screen the test display has.
TEST(SystemScreensTest, ListsTheDisplayAndPutsTheWindowOnIt) {
    uiApp();
    SystemScreens system;
    const std::vector<ScreenInfo> list = system.screens();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().name, QGuiApplication::primaryScreen()->name());
    // Ties the test to a display of exactly this size.
    EXPECT_EQ(list.front().pixels, QSize(1920, 1080));
    QWidget window;
    window.resize(320, 200);
    window.show();
    system.moveWindow(window, list.front().name);
    EXPECT_EQ(system.screenOf(window), list.front().name);
    EXPECT_TRUE(processUntil([&] { return window.geometry() == list.front().geometry; }, 3000));
    // An unknown name moves nothing.
    const QRect before = window.geometry();
    system.moveWindow(window, QStringLiteral("nulle-part"));
    EXPECT_EQ(window.geometry(), before);
}

} // namespace
