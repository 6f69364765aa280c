// The pieces every panel is made of: number formats, icons, the "?" hint
// toggle, the in-place name field and the floating-panel frame.

#include "ui_test_support.hpp"

#include "ui/panels/floating_panel.hpp"
#include "ui/panels/hint_toggle.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/name_field.hpp"
#include "ui/panels/number_format.hpp"
#include "ui/region_guard.hpp"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::testing {
namespace {

// Checks the shared panel parts, from pure formatting functions up to a whole floating panel
// driven by mouse, keyboard and focus events. The widget tests call uiApp() before building any
// widget, and show their window before asking about visibility, because Qt reports a child of a
// hidden window as not visible. Outcomes are read through callbacks that count or record, and
// through object names looked up in the widget tree. FrameTest opens one panel over a window with
// a focusable button outside it, so that focus can be followed into the panel and back. The
// percentage cases use this non-breaking space before the sign.
const QString nbsp(QChar(0x00A0));

TEST(NumberFormats, FollowTheFrenchConventions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values that are not finite come out as zero in the format asked for. Exponents keep their
    // sign but gain no leading zero, so 25000 gives e+4. For percentages 42.5 rounds up to 43, and
    // -0.2 becomes 0 without a minus sign.
    struct Case {
        QString got;
        QString expected;
    } cases[] = {
        {fmt::decimal(0.5), QStringLiteral("0,50")},
        {fmt::decimal(1.23456, 3), QStringLiteral("1,235")},
        {fmt::decimal(nan), QStringLiteral("0,00")},
        {fmt::factor(1), QStringLiteral("×1,00")},
        {fmt::factor(1.5), QStringLiteral("×1,50")},
        {fmt::scientific(25000), QStringLiteral("2,5e+4")},
        {fmt::scientific(0.00012, 2), QStringLiteral("1,20e-4")},
        {fmt::scientific(1e120), QStringLiteral("1,0e+120")},
        {fmt::scientific(inf), QStringLiteral("0,0e+0")},
        {fmt::percent(42.4), QStringLiteral("42") + nbsp + QStringLiteral("%")},
        {fmt::percent(42.5), QStringLiteral("43") + nbsp + QStringLiteral("%")},
        {fmt::percent(-0.2), QStringLiteral("0") + nbsp + QStringLiteral("%")},
        {fmt::percent(nan), QStringLiteral("0") + nbsp + QStringLiteral("%")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Icons, EveryNameDrawsSomethingAndUnknownNamesNothing) {
    uiApp();
    for (const QString& name : icons::names()) {
        // Counting pixels with some alpha detects a drawing whatever its colour. More than 10 of
        // the 576 must be touched, so a name whose drawing comes out blank fails here.
        const QImage image = icons::pixmap(name, 24, Qt::white).toImage();
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) lit += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(lit, 10) << name.toStdString();
    }
    // The names the help's markup uses must all exist.
    for (const char* name : {"Adjust", "ChevronDown", "ChevronLeft", "ChevronUp", "Close", "Copy", "Detach", "Edit", "Eye", "Film",
                             "Fractal", "Grid", "Help", "Lock", "Loop", "Mask", "Pause", "Play", "Plus", "Reset", "Stop", "Trash",
                             "Volume"})
        EXPECT_TRUE(icons::has(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(icons::has(QStringLiteral("Foo")));
    EXPECT_TRUE(icons::icon(QStringLiteral("Foo")).isNull());
}

TEST(Icons, CheckedAndDisabledStatesTakeTheirColours) {
    uiApp();
    const QIcon icon = icons::icon(QStringLiteral("Stop")); // a filled square: its centre is the colour
    // The pixel ratio is fixed at 1.0 so that (12, 12) is the middle of the image on a scaled
    // display too.
    auto centre = [&](QIcon::Mode mode, QIcon::State state) { return icon.pixmap(QSize(24, 24), 1.0, mode, state).toImage().pixelColor(12, 12); };
    EXPECT_EQ(centre(QIcon::Normal, QIcon::Off), theme::kText);
    EXPECT_EQ(centre(QIcon::Normal, QIcon::On), theme::kAccent);
    EXPECT_EQ(centre(QIcon::Disabled, QIcon::Off), theme::kIdleLine);
}

TEST(HintToggle, OpensItsOwnParagraphAndNamesItsControl) {
    uiApp();
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    // The toggles live on the stack below their parent, so they are destroyed first and detach
    // themselves; declared before it, they would be deleted twice.
    HintToggle first(QStringLiteral("Luminosité"), QStringLiteral("Éclaircit."), &parent);
    HintToggle second(QStringLiteral("Contraste"), QStringLiteral("Écart."), &parent);
    for (HintToggle* t : {&first, &second}) {
        layout->addWidget(t);
        // The paragraph is a widget of its own that the caller puts in the layout, here just under
        // its toggle.
        layout->addWidget(t->text());
    }
    parent.show();
    EXPECT_EQ(first.accessibleName(), QStringLiteral("Explication : Luminosité"));
    EXPECT_FALSE(first.text()->isVisible());
    QTest::mouseClick(&first, Qt::LeftButton);
    EXPECT_TRUE(first.isOpen());
    EXPECT_TRUE(first.text()->isVisible());
    // The state is also readable as a Qt property, which a style sheet selector can match.
    EXPECT_TRUE(first.property("open").toBool());
    EXPECT_FALSE(second.isOpen());
    QTest::mouseClick(&first, Qt::LeftButton);
    EXPECT_FALSE(first.text()->isVisible());
    first.setLabel(QStringLiteral("Opacité de Mur"));
    EXPECT_EQ(first.accessibleName(), QStringLiteral("Explication : Opacité de Mur"));
}

// A name field in a window with another focusable widget to leave to.
struct NameFieldCase {
    const char* typed; // replaces the selected name
    int endKey;        // Enter, Escape, or 0 to leave by focus
    // Empty when the commit callback must not run at all, which differs from a commit of an empty
    // name.
    std::optional<QString> committed;
};

TEST(NameField, ItsContextMenuDoesNotEndEditing) {
    uiApp();
    QWidget window;
    int ends = 0;
    auto* field = new NameField(QStringLiteral("Mur"), [](const QString&) {}, [&] { ++ends; }, &window);
    window.show();
    field->start();
    // Qt gives this reason when a popup such as a context menu takes the focus. Sending the event
    // by hand tests the reason without opening a menu.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(field, &popup);
    EXPECT_EQ(ends, 0);
    QFocusEvent away(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(field, &away);
    EXPECT_EQ(ends, 1);
}

TEST(NameField, CommitsOnlyRealChangesTrimmed) {
    uiApp();
    // The name is trimmed before it is compared: spaces alone leave nothing to commit, and "
    // Surface 1 " becomes the present name, so neither calls back. Escape drops even a real
    // change.
    const NameFieldCase cases[] = {
        {"  Mur gauche  ", Qt::Key_Return, QStringLiteral("Mur gauche")},
        {"Fresque", 0, QStringLiteral("Fresque")},
        {"   ", Qt::Key_Return, std::nullopt},
        {"Surface 1", Qt::Key_Return, std::nullopt},
        {" Surface 1 ", 0, std::nullopt},
        {"Autre", Qt::Key_Escape, std::nullopt},
    };
    for (const NameFieldCase& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        std::optional<QString> committed;
        int ends = 0;
        auto* field = new NameField(QStringLiteral("Surface 1"), [&](const QString& name) { committed = name; }, [&] { ++ends; }, &window);
        auto* other = new QPushButton(QStringLiteral("ailleurs"), &window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Key and focus events need an active window, so going on without one would give
        // misleading failures.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->start();
        // The whole name is selected at the start, which is why the typed text replaces it instead
        // of being added.
        EXPECT_EQ(field->selectedText(), QStringLiteral("Surface 1"));
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        if (c.endKey) QTest::keyClick(field, static_cast<Qt::Key>(c.endKey));
        else other->setFocus(Qt::MouseFocusReason);
        // After Enter or Escape this is a real loss of focus, and the count below proves that
        // editing does not end twice. In the cases that leave by focus the button already has it,
        // and the call changes nothing.
        other->setFocus(Qt::MouseFocusReason); // leaving after the end commits nothing more
        EXPECT_EQ(committed, c.committed) << c.typed;
        EXPECT_EQ(ends, 1) << c.typed;
        if (c.endKey == Qt::Key_Escape) {
            EXPECT_EQ(field->text(), QStringLiteral("Surface 1"));
        }
    }
}

class FrameTest : public ::testing::Test {
protected:
    // The order matters: the button outside takes the focus before open(), so the panel has
    // somewhere to return it on closing. The checks here are EXPECT, since ASSERT returns from the
    // function and cannot be used in a constructor.
    FrameTest() {
        uiApp();
        window.resize(1200, 800);
        before = new QPushButton(QStringLiteral("avant"), &window);
        before->move(10, 10);
        // The close callback reads the panel member when it is clicked, by which time it has been
        // assigned. The frame leaves closing and detaching to these callbacks.
        panel = new FloatingPanel({QStringLiteral("effects-panel"), QStringLiteral("Réglages image - "), QStringLiteral("Réglages image"), 46,
                                   false, [this] { panel->close(); }, [this] { ++detaches; }},
                                  &window);
        slider = new QSlider(Qt::Horizontal, panel->body());
        panel->bodyLayout()->addWidget(slider);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);
        panel->setSubject(QStringLiteral("Mur"));
        panel->place(window.size());
        panel->open();
    }
    // Owns the widgets below through Qt's parent links; the raw pointers are for access and must
    // not be deleted.
    QWidget window;
    QPushButton* before = nullptr;
    FloatingPanel* panel = nullptr;
    QSlider* slider = nullptr;
    int detaches = 0;
};

TEST_F(FrameTest, HeadTitlesButtonsAndEmptyState) {
    EXPECT_EQ(panel->title(), QStringLiteral("Réglages image - Mur"));
    EXPECT_EQ(panel->closeButton()->accessibleName(), QStringLiteral("Fermer"));
    EXPECT_EQ(panel->closeButton()->toolTip(), QStringLiteral("Fermer"));
    ASSERT_NE(panel->detachButton(), nullptr);
    EXPECT_EQ(panel->detachButton()->accessibleName(), QStringLiteral("Détacher dans une fenêtre séparée"));
    EXPECT_EQ(panel->detachButton()->toolTip(), QStringLiteral("Ouvrir dans une fenêtre séparée (deuxième écran)"));
    QTest::mouseClick(panel->detachButton(), Qt::LeftButton);
    EXPECT_EQ(detaches, 1);
    // With no subject the title says so, and the body gives way to a line of text, which hides the
    // slider with it.
    panel->setSubject(std::nullopt);
    EXPECT_EQ(panel->title(), QStringLiteral("Réglages image - aucune surface"));
    auto* empty = panel->findChild<QLabel*>(QStringLiteral("effects-panel__empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("Aucune surface sélectionnée."));
    EXPECT_FALSE(slider->isVisible());
}

TEST_F(FrameTest, PlacedAtTheRightAndKeptFortyPixelsInsideWhenDragged) {
    // A 320-pixel panel kept 12 pixels from the right edge of the 1200-pixel window starts at x =
    // 868.
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(1200 - 12 - 320, 46));
    EXPECT_EQ(panel->width(), 320);
    EXPECT_LE(panel->height(), 560);
    QWidget* head = panel->findChild<QWidget*>(QStringLiteral("effects-panel__head"));
    ASSERT_NE(head, nullptr);
    const QPoint grab(60, head->height() / 2);
    // Presses on the head, sends one move with the left button held, and releases. The global
    // position is worked out before the panel moves, so the whole distance arrives in a single
    // step.
    auto dragBy = [&](QPoint delta) {
        QTest::mousePress(head, Qt::LeftButton, {}, grab);
        QMouseEvent move(QEvent::MouseMove, QPointF(grab + delta), head->mapToGlobal(QPointF(grab + delta)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(head, &move);
        QTest::mouseRelease(head, Qt::LeftButton, {}, grab + delta);
    };
    dragBy({-5000, 0});
    // From 868 the drag asks for -4132, and the panel stops at -280, where its last 40 pixels
    // still show. Upwards the same rule uses its height.
    EXPECT_EQ(panel->x(), 40 - 320);
    dragBy({0, -5000});
    EXPECT_EQ(panel->y(), 40 - panel->height());
    dragBy({10000, 10000});
    // To the right and downwards the panel's top left corner stops 40 pixels before the window's
    // edge, at (1160, 760).
    EXPECT_EQ(panel->pos(), QPoint(1200 - 40, 800 - 40));
    // The dragged place holds across a new layout of a smaller window.
    window.resize(900, 600);
    panel->place(window.size());
    // The old place lies outside the smaller window, so place() brings it back to (860, 560) by
    // the same rule, not to the starting position.
    EXPECT_EQ(panel->pos(), QPoint(900 - 40, 600 - 40));
}

TEST_F(FrameTest, FadesWhileASliderIsHeldAndTakesBackTheFocus) {
    EXPECT_TRUE(panel->hasFocus());
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->rect().center());
    EXPECT_TRUE(panel->isAdjusting());
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.28);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
    EXPECT_FALSE(panel->isAdjusting());
    // The effect is removed altogether on release, not merely set back to full opacity.
    EXPECT_EQ(panel->graphicsEffect(), nullptr);
    // A press elsewhere does not fade it.
    QTest::mousePress(before, Qt::LeftButton);
    EXPECT_FALSE(panel->isAdjusting());
    QTest::mouseRelease(before, Qt::LeftButton);

    // Moves the focus deeper into the panel first, to show that closing returns it to the widget
    // that had it before opening, not to the last one used.
    slider->setFocus();
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(before->hasFocus());
}

TEST_F(FrameTest, AFailingBodyShowsItsCrashScreenAndKeepsTheHead) {
    // run() catches what the body's work throws and returns false, so the exception does not reach
    // the caller.
    EXPECT_FALSE(panel->run([] { throw std::runtime_error("rangée introuvable"); }));
    EXPECT_TRUE(panel->region().hasCrashed());
    auto* title = panel->findChild<QLabel*>(QStringLiteral("crash-screen__title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Réglages image : L'interface s'est arrêtée sur une erreur."));
    // The head stays outside the region that crashed, so the user can still close the panel.
    EXPECT_TRUE(panel->closeButton()->isVisible());
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
}

TEST(FloatingPanelDetached, FillsItsWindowAndNeverFades) {
    uiApp();
    QWidget window;
    window.resize(500, 400);
    // The true marks the panel as detached. A detach callback is passed, yet no detach button
    // appears, so the flag decides and not the callback.
    FloatingPanel panel({QStringLiteral("mask-panel"), QStringLiteral("Masque - "), QStringLiteral("Masque"), 46, true, {}, [] {}}, &window);
    auto* slider = new QSlider(Qt::Horizontal, panel.body());
    panel.bodyLayout()->addWidget(slider);
    panel.setSubject(QStringLiteral("Mur"));
    window.show();
    panel.place(window.size());
    panel.open();
    // Detached, the panel takes the whole window from its top left corner; the width and margins
    // of the floating case do not apply.
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 500, 400));
    EXPECT_EQ(panel.detachButton(), nullptr);
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->rect().center());
    EXPECT_FALSE(panel.isAdjusting());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
}

} // namespace
} // namespace velmora::testing
