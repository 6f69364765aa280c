// The compositor read-out: rates from two samples of the counters, its four
// lines, its sampling life cycle, its corner, the P key, and an idle output
// reading zero.

#include "ui_test_support.hpp"

#include "scene/scene_factories.hpp"
#include "ui/diagnostics_overlay.hpp"
#include "ui/output_view.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The no-break space between a number and its unit. It is spelled as a code because in the source
// it would look like an ordinary space.
const QString nbsp(QChar(0x00A0));

// The read-out over a plain parent, its counters and clock in the test's hands.
class DiagnosticsTest : public ::testing::Test {
protected:
    // The comma expression calls uiApp() and then stores 0. Members are built in declaration order
    // and app comes first, so the application exists before parent, a QWidget, is constructed.
    DiagnosticsTest() : app((uiApp(), 0)) {
        parent.resize(800, 600);
        // The counters are fetched anew through this function at each sample, so a test changes
        // what the overlay sees by writing to compositor, or hides the compositor by resetting it.
        overlay = new DiagnosticsOverlay([this]() -> std::optional<CompositorStats> { return compositor; }, &parent);
        overlay->setClock([this] { return now; });
        parent.show();
    }
    // Advances the clock and the counters, then takes one sample.
    void tick(qint64 ms, long renders, long uploads) {
        // The clock moves before the sample is taken, and the counters are running totals, so the
        // arguments are the amounts added since the last tick. Without a compositor only the time
        // advances.
        now += ms;
        if (compositor) {
            compositor->renderCount += renders;
            compositor->textureUploadCount += uploads;
        }
        overlay->sample();
    }
    QStringList lines() const { return overlay->text().split(QLatin1Char('\n')); }
    QTimer* timer() const { return overlay->findChild<QTimer*>(QStringLiteral("diagnostics-overlay__timer")); }

    // Has to stay the first member, because its initialiser starts the application the widget
    // below needs.
    int app;
    QWidget parent;
    DiagnosticsOverlay* overlay = nullptr;
    std::optional<CompositorStats> compositor = CompositorStats{};
    qint64 now = 10'000;
};

TEST_F(DiagnosticsTest, ShowsItsFourLinesFromTheSecondSampleOn) {
    compositor->surfacesDrawn = 4;
    compositor->bySourceType = {2, 1, 1};
    EXPECT_FALSE(overlay->isOn());
    overlay->toggle();
    EXPECT_TRUE(overlay->isOn());
    ASSERT_TRUE(timer());
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 500);

    // A rate needs two samples. This first one only sets the starting point, so its 7 renders and
    // 3 uploads do not appear in any figure.
    tick(500, 7, 3);
    EXPECT_FALSE(overlay->values());
    EXPECT_FALSE(overlay->isVisible()) << "nothing to show after one sample";

    tick(400, 5, 5);
    ASSERT_TRUE(overlay->values());
    EXPECT_TRUE(overlay->isVisible());
    // Five renders and five uploads in 400 ms are 12.5 per second. Renders are rounded to a whole
    // number, 13; uploads keep one decimal with a comma, 12,5.
    EXPECT_EQ(lines(), QStringList({QStringLiteral("13") + nbsp + QStringLiteral("rendus/s"),
                                    QStringLiteral("4 surface(s) dessinée(s)"),
                                    QStringLiteral("vidéo 2 · image 1 · couleur 1"),
                                    QStringLiteral("12,5") + nbsp + QStringLiteral("upload(s) texture/s")}));
}

TEST_F(DiagnosticsTest, RatesCountOnlyWhatHappenedSinceThePreviousSample) {
    struct Case {
        qint64 ms;
        long renders;
        long uploads;
        double fps;
        double uploadsPerSecond;
        const char* fpsLine;
        const char* uploadLine;
    };
    // Each row is measured from the sample before it: 3 uploads in 250 ms give 12 per second, and
    // one render in 600 ms gives 1.67, shown as 2 in the first line and as 1,7 in the last.
    const Case cases[] = {
        {500, 15, 15, 30.0, 30.0, "30", "30,0"},
        {500, 0, 0, 0.0, 0.0, "0", "0,0"},
        {250, 1, 3, 4.0, 12.0, "4", "12,0"},
        {1000, 61, 1, 61.0, 1.0, "61", "1,0"},
        {600, 1, 1, 1.0 / 0.6, 1.0 / 0.6, "2", "1,7"},
        {0, 9, 9, 0.0, 0.0, "0", "0,0"},    // no time passed: no rate
        {-40, 9, 9, 0.0, 0.0, "0", "0,0"},  // a clock going back gives no rate either
    };
    overlay->toggle();
    // The starting sample. Its 100 renders must not leak into the first row, which expects 30 per
    // second from 15 in half a second.
    tick(500, 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fpsLine);
        tick(c.ms, c.renders, c.uploads);
        ASSERT_TRUE(overlay->values());
        // The values are compared unrounded here; rounding concerns only the text checked below.
        EXPECT_DOUBLE_EQ(overlay->values()->fps, c.fps);
        EXPECT_DOUBLE_EQ(overlay->values()->uploadsPerSecond, c.uploadsPerSecond);
        EXPECT_EQ(lines().front(), QString::fromLatin1(c.fpsLine) + nbsp + QStringLiteral("rendus/s"));
        EXPECT_EQ(lines().back(), QString::fromLatin1(c.uploadLine) + nbsp + QStringLiteral("upload(s) texture/s"));
    }
}

TEST_F(DiagnosticsTest, SkipsTicksWithoutACompositorAndRatesAcrossThem) {
    overlay->toggle();
    tick(500, 0, 0);
    // With no compositor the tick is skipped, and the sample taken before it stays as the base for
    // the next rate.
    compositor.reset();
    tick(500, 0, 0);
    EXPECT_FALSE(overlay->values());
    compositor = CompositorStats{};
    compositor->renderCount = 20;
    compositor->textureUploadCount = 10;
    // Adds nothing to the counters, since the new totals were written directly above.
    tick(500, 0, 0);
    ASSERT_TRUE(overlay->values());
    EXPECT_DOUBLE_EQ(overlay->values()->fps, 20.0) << "20 renders over the full second since the kept sample";
    EXPECT_DOUBLE_EQ(overlay->values()->uploadsPerSecond, 10.0);
}

TEST_F(DiagnosticsTest, SwitchingOffForgetsTheSampleAndSwitchingOnStartsAfresh) {
    overlay->toggle();
    tick(500, 10, 10);
    tick(500, 10, 10);
    ASSERT_TRUE(overlay->isVisible());

    overlay->toggle();
    EXPECT_FALSE(overlay->isOn());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(timer()->isActive());
    // Calls the sampling directly, without the timer, so it is the overlay itself that has to
    // ignore a sample while off.
    tick(500, 0, 0);
    EXPECT_FALSE(overlay->isVisible()) << "no sampling while off";

    // If the old sample had survived, these renders would appear in the rates after switching on
    // again.
    compositor->renderCount += 1000; // happened while off
    overlay->toggle();
    EXPECT_TRUE(timer()->isActive());
    tick(500, 5, 0);
    EXPECT_FALSE(overlay->isVisible()) << "the old sample is gone: one sample is not enough";
    tick(500, 5, 0);
    ASSERT_TRUE(overlay->values());
    EXPECT_DOUBLE_EQ(overlay->values()->fps, 10.0);
}

TEST_F(DiagnosticsTest, SitsInTheBottomRightCornerAndLetsThePointerThrough) {
    overlay->toggle();
    tick(500, 0, 0);
    tick(500, 0, 0);
    ASSERT_TRUE(overlay->isVisible());
    // QRect::right() is the last column inside the rectangle, so one is added to get the edge: 788
    // in a parent 800 wide.
    EXPECT_EQ(overlay->geometry().right() + 1, 800 - 12);
    EXPECT_EQ(overlay->geometry().bottom() + 1, 600 - 12);
    // Padding 6 × 10, a 1 px border and four lines of 11 × 1.5 px.
    EXPECT_EQ(overlay->height(), 6 * 2 + 2 + 66);
    // childAt passes over widgets that are transparent to the mouse, so the overlay must not be
    // found at its own centre.
    EXPECT_NE(parent.childAt(overlay->geometry().center()), overlay);

    parent.resize(640, 480);
    // The overlay has to follow the resize on its own, as the test does not place it.
    ASSERT_TRUE(processUntil([&] { return overlay->geometry().bottom() + 1 == 480 - 12; }));
    EXPECT_EQ(overlay->geometry().right() + 1, 640 - 12);

    // The size given here counts, not the parent's: the parent is still 640 × 480, but the corner
    // moves to 488, 288.
    overlay->placeIn(QSize(500, 300));
    EXPECT_EQ(overlay->geometry().right() + 1, 500 - 12);
    EXPECT_EQ(overlay->geometry().bottom() + 1, 300 - 12);
}

TEST(DiagnosticsKeyTest, PTogglesUnlessAnInputControlHasTheFocus) {
    uiApp();
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Bouton"), &window);
    auto* line = new QLineEdit(&window);
    auto* slider = new QSlider(Qt::Horizontal, &window);
    auto* check = new QCheckBox(QStringLiteral("Case"), &window);
    auto* spin = new QSpinBox(&window);
    auto* combo = new QComboBox(&window);
    auto* text = new QPlainTextEdit(&window);
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QWidget* focus;
        bool toggles;
    };
    // The Ctrl rows carry the control character such a press yields as text, 0x10 for P, so P has
    // to be recognised by its key. A spin box is tested through its inner line edit, the widget
    // that would hold the focus.
    const Case cases[] = {
        {"p", Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), button, true},
        {"P", Qt::Key_P, Qt::ShiftModifier, QStringLiteral("P"), button, true},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier, QString(QChar(0x10)), button, true},
        {"Alt+Shift+P", Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("P"), button, true},
        {"p without focus", Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), nullptr, true},
        {"o", Qt::Key_O, Qt::NoModifier, QStringLiteral("o"), button, false},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, QString(QChar(0x0f)), nullptr, false},
        {"p in a text field", Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), line, false},
        {"p on a slider", Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), slider, false},
        {"Ctrl+P on a check box", Qt::Key_P, Qt::ControlModifier, QString(QChar(0x10)), check, false},
        {"p in a spin box's field", Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), spin->findChild<QLineEdit*>(), false},
        {"p on a drop-down list", Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), combo, false},
        {"p in a text area", Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), text, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The event is handed to the check together with a focus widget and is not sent, so no
        // window has to be shown or focused.
        const QKeyEvent key(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(DiagnosticsOverlay::keyToggles(key, c.focus), c.toggles);
    }
}

// A real output showing a still colour: nothing asks for renders or uploads,
// not even the read-out changing its own figures over the picture.
TEST(DiagnosticsOutputTest, AnIdleOutputReadsZero) {
    uiApp();
    QWidget window;
    window.resize(640, 400);
    auto* output = new OutputView(&window);
    output->setGeometry(0, 0, 640, 400);
    Surface wall = newSurface("a", "Mur", true, fullFramePoints());
    wall.source = std::make_shared<const SurfaceSource>(colorSource("#3AA6B9"));
    Scene scene;
    scene.surfaces = {std::make_shared<const Surface>(wall)};
    output->setScene(std::make_shared<const Scene>(scene), false);
    qint64 now = 0;
    auto* overlay = new DiagnosticsOverlay([output] { return output->compositorStats(); }, output);
    overlay->setClock([&now] { return now; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Waits for the first real frame, so that the samples below measure an output that has already
    // drawn.
    ASSERT_TRUE(processUntil([&] { return output->compositorStats() && output->compositorStats()->renderCount > 0; }));
    // Whatever the first show still has to draw.
    processUntil([] { return false; }, 300);

    overlay->toggle();
    for (int i = 0; i < 6; ++i) {
        // The test's clock stands still while events run, so each pair of samples is 500 ms apart
        // however slow the machine is.
        now += 500;
        overlay->sample();
        processUntil([] { return false; }, 150); // room for any repaint the read-out would cause
        // After the first sample there are no rates yet and the overlay stays hidden; the checks
        // start with the second.
        if (i == 0) continue;
        SCOPED_TRACE(i);
        ASSERT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->text().split(QLatin1Char('\n')),
                  QStringList({QStringLiteral("0") + nbsp + QStringLiteral("rendus/s"), QStringLiteral("1 surface(s) dessinée(s)"),
                               QStringLiteral("vidéo 0 · image 0 · couleur 1"),
                               QStringLiteral("0,0") + nbsp + QStringLiteral("upload(s) texture/s")}));
    }
}

} // namespace
