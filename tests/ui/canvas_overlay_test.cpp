/*
 * Drives the editing overlay of a live window with simulated mouse and keys, then checks the
 * stored scene, the undo history, the announcements and the painted pixels. The fixtures build a
 * scene and hand it down to OverlayTest; a test then acts through press, move, release or drag and
 * reads the corners back with points(). Coordinates are fractions of the output, which px() turns
 * into overlay pixels, 1000 across and 500 down going by the expected values. Table-driven tests
 * run their cases on one window, so a case starts from what the case before it left.
 */
#include "window_fixture.hpp"

#include "ui/corner_handle.hpp"
#include "ui/output_view.hpp"
#include "ui/panels/settings_panels.hpp"
#include "ui/panels/help_topics.hpp"
#include "ui/region_guard.hpp"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <variant>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Corners run clockwise on screen from the top left, and the corner numbers in the tests rest on
// this order: quad(0.2, 0.2, 0.4, 0.6) puts P1 at (0.4, 0.2) and P3 at (0.2, 0.6).
SurfacePoints quad(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

SurfacePtr colourSurface(const char* id, SurfacePoints points, bool locked = false) {
    Surface s = newSurface(id, id, true, points);
    s.source = std::make_shared<const SurfaceSource>(colorSource("#336699"));
    s.locked = locked;
    s.pristine = false;
    return std::make_shared<const Surface>(s);
}

// An overlay test that reads corners back from the scene.
class CornerTest : public OverlayTest {
protected:
    using OverlayTest::OverlayTest;
    // Returns a copy, so a test can keep it as the state before a drag and compare it after later
    // changes. An unknown id records a failure and gives default corners, since gtest's fatal
    // assertions need a function returning void.
    SurfacePoints points(const std::string& id) const {
        for (const auto& s : store.scene()->surfaces)
            if (s->id == id) return s->points;
        ADD_FAILURE() << "no surface " << id;
        return {};
    }
};

// "a" active, "b" and "c" beside it; corners on whole pixels.
Scene threeFrames() {
    Scene scene;
    scene.surfaces = {colourSurface("a", quad(0.2, 0.2, 0.4, 0.6)), colourSurface("b", quad(0.6, 0.2, 0.7, 0.4)),
                      colourSurface("c", quad(0.6, 0.6, 0.8, 0.8))};
    scene.activeSurfaceId = "a";
    return scene;
}

class CornerDragTest : public CornerTest {
protected:
    CornerDragTest() : CornerTest(threeFrames()) {}
};

TEST_F(CornerDragTest, ManyMovesMakeOneStepThatUndoRestores) {
    const SurfacePoints before = points("a");
    const std::size_t start = steps();
    const QPoint from = px(before.p0);
    // One press, a hundred moves, one release. The last move is (100, 50) px from the start, a
    // tenth of each side, so P0 goes from (0.2, 0.2) to (0.3, 0.3).
    press(from);
    EXPECT_TRUE(overlay->dragging());
    for (int i = 1; i <= 100; ++i) move(from + QPoint(i, i / 2));
    release(from + QPoint(100, 50));
    EXPECT_FALSE(overlay->dragging());
    EXPECT_FALSE(overlay->continuation());
    EXPECT_NEAR(points("a").p0.x, 0.3, 1e-12);
    EXPECT_NEAR(points("a").p0.y, 0.3, 1e-12);
    EXPECT_EQ(points("a").p1, before.p1);
    // The moves have to fold into one history entry, or the single Ctrl+Z below would take back
    // only part of the drag.
    EXPECT_EQ(steps(), start + 1);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(points("a"), before);

    // The next drag is a step of its own.
    drag(from, from + QPoint(5, 0));
    drag(from + QPoint(5, 0), from + QPoint(9, 0));
    EXPECT_EQ(steps(), start + 2);
}

// Corners may leave the output but stop at -0.5 and 1.5, each axis on its own: pixel (-900, 100)
// is (-0.9, 0.2) and ends at (-0.5, 0.2), its y kept. Each case takes a corner that no earlier
// case moved, so the press still starts inside the overlay.
TEST_F(CornerDragTest, CornersStopAtTheirBounds) {
    struct Case {
        int corner;
        QPoint to;
        Point expected;
    } cases[] = {
        {0, {-900, 100}, {-0.5, 0.2}},   // far left
        {2, {200, 1400}, {0.2, 1.5}},    // past the bottom
        {1, {1700, -400}, {1.5, -0.5}},  // both at once
    };
    for (const Case& c : cases) {
        const SurfacePoints before = points("a");
        drag(px(cornerOf(before, c.corner)), c.to);
        const Point got = cornerOf(points("a"), c.corner);
        EXPECT_NEAR(got.x, c.expected.x, 1e-12) << "corner " << c.corner;
        EXPECT_NEAR(got.y, c.expected.y, 1e-12) << "corner " << c.corner;
    }
}

TEST_F(CornerDragTest, CursorShowsAGrabHandOverHandlesAndAClosedOneWhileDragging) {
    const QPoint corner = px(points("a").p1);
    move(corner + QPoint(10, 0));
    EXPECT_EQ(overlay->cursor().shape(), Qt::OpenHandCursor);
    press(corner);
    EXPECT_EQ(overlay->cursor().shape(), Qt::ClosedHandCursor);
    release(corner);
    move(corner + QPoint(40, 40));
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CornerDragTest, GrabbingAnotherSurfacesCornerSelectsAndDragsIt) {
    const QPoint from = px(points("b").p2);
    drag(from, from + QPoint(-20, -20));
    EXPECT_EQ(store.scene()->activeSurfaceId, "b");
    EXPECT_NEAR(points("b").p2.x, 0.68, 1e-12);
}

// Snapping: b's p1 (0.7, 0.2) and c's p0 (0.6, 0.6) are the targets.
TEST_F(CornerDragTest, ReleaseNearAnotherCornerTakesItExactly) {
    // The snapping reach lies between 9.9 px, the length of (-7, 7), and 11 px. A snapped corner
    // is compared exactly, as it has to take over the target's own coordinates.
    struct Case {
        const char* name;
        QPoint offsetFromB; // pointer position relative to b's p1, in pixels
        bool snaps;
    } cases[] = {
        {"6 px right", {6, 0}, true},
        {"7 px down, 7 px left", {-7, 7}, true},
        {"9 px down", {0, 9}, true},
        {"11 px away", {11, 0}, false},
    };
    const Point target = points("b").p1;
    for (const Case& c : cases) {
        const QPoint to = px(target) + c.offsetFromB;
        // After a snap a's P1 sits exactly on b's P1, so the next press falls on two handles at
        // once and has to take the active surface's. The last case shows it: a ends at x = 0.711,
        // 11 px right of 0.7, which it couldn't if b's corner had been picked up.
        drag(px(points("a").p1), to);
        const Point got = points("a").p1;
        if (c.snaps) {
            EXPECT_EQ(got, target) << c.name;
        } else {
            EXPECT_NEAR(got.x, static_cast<double>(to.x()) / kWidth, 1e-12) << c.name;
        }
    }
}

TEST_F(CornerDragTest, EqualDistancesPickTheLaterSurfaceAndNeverItsOwnCorners) {
    // b's p2 and c's p0 on either side of (0.5, 0.5), at exactly the same
    // distance (binary fractions keep it exact).
    constexpr double gap = 1.0 / 256.0;
    // The gap is about 3.9 px, within reach on both sides, so distance can't decide and the order
    // in the scene does: c stands after b.
    store.dispatch(action::SetSurfacePoints{"b", quad(0.45, 0.3, 0.5 - gap, 0.5), false, false});
    store.dispatch(action::SetSurfacePoints{"c", quad(0.5 + gap, 0.5, 0.6, 0.7), false, false});
    store.dispatch(action::SetActiveSurface{"a"});
    drag(px(points("a").p1), px({0.5, 0.5}));
    EXPECT_EQ(points("a").p1, (Point{0.5 + gap, 0.5})) << "the later surface wins a tie";

    // a's own p2 lies 4 px under the pointer: no snap to it.
    const Point own = points("a").p2;
    // The pointer stops at (400, 296), just above a's P2 at (400, 300). P3 has to stay at the
    // pointer, (0.4, 0.592); snapping there would collapse two corners of one surface into one.
    const QPoint to = px(own) + QPoint(0, -4);
    drag(px(points("a").p3), to);
    EXPECT_NEAR(points("a").p3.x, static_cast<double>(to.x()) / kWidth, 1e-12);
    EXPECT_NEAR(points("a").p3.y, static_cast<double>(to.y()) / kHeight, 1e-12);
}

TEST_F(CornerDragTest, CtrlShiftRightMovesOnlyTheGrabbedCorner) {
    // Nudges are measured in output pixels, not overlay pixels, so the test waits until that size
    // is known; the divisions below need a width above zero.
    ASSERT_TRUE(processUntil([&] { return !window.outputView().outputPixelSize().isEmpty(); }));
    const QSize output = window.outputView().outputPixelSize();
    const SurfacePoints before = points("a");
    // Grab p1 without moving it.
    press(px(before.p1));
    // A press and release in place make P1 the corner that the arrow keys move, without changing
    // the shape. The step count is read afterwards, so only the key presses are counted.
    release(px(before.p1));
    EXPECT_EQ(points("a"), before);
    const std::size_t start = steps();
    // With Shift a press moves 10 output pixels, and each press is an undo step of its own, unlike
    // the moves of a drag. On an output 1000 px wide, the third press would put x at 0.43.
    for (int i = 1; i <= 3; ++i) {
        QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_NEAR(points("a").p1.x, before.p1.x + i * 10.0 / output.width(), 1e-12);
    }
    EXPECT_EQ(steps(), start + 3);
    const SurfacePoints after = points("a");
    EXPECT_EQ(after.p0, before.p0);
    EXPECT_EQ(after.p2, before.p2);
    EXPECT_EQ(after.p3, before.p3);
    EXPECT_EQ(after.p1.y, before.p1.y);
    EXPECT_EQ(window.announcement(), cornerAnnouncement(1, after.p1));
    EXPECT_EQ(find<QLabel>(window, "live-region")->accessibleDescription(), window.announcement());

    // Once another surface is active, the target corner is not its own: all
    // four corners move.
    store.dispatch(action::SetActiveSurface{"c"});
    const SurfacePoints c = points("c");
    QTest::keyClick(&window, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_NEAR(points("c").p0.x, c.p0.x - 1.0 / output.width(), 1e-12);
    EXPECT_NEAR(points("c").p2.x, c.p2.x - 1.0 / output.width(), 1e-12);
}

TEST_F(CornerDragTest, AFocusedPanelTabLeavesCtrlArrowsToTheNudge) {
    ASSERT_TRUE(processUntil([&] { return !window.outputView().outputPixelSize().isEmpty(); }));
    const double step = 1.0 / window.outputView().outputPixelSize().width();
    const SurfacePoints before = points("a");
    press(px(before.p1));
    release(px(before.p1));
    auto* tab = find<QWidget>(window, "tabs")->findChildren<QPushButton*>().at(0);
    QTest::mouseClick(tab, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), tab);

    // The cases add up: +1 and then -10 steps leave P1 at -9, and the plain keys must not change
    // that while the tab index goes from 0 to 1 and then to 3.
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int tab;
        double p1x;
    } cases[] = {
        {"Ctrl+Right nudges", Qt::Key_Right, Qt::ControlModifier, 0, before.p1.x + step},
        {"Ctrl+Shift+Left nudges by 10", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 0, before.p1.x - 9 * step},
        {"Right alone moves the tab", Qt::Key_Right, Qt::NoModifier, 1, before.p1.x - 9 * step},
        {"End alone moves the tab", Qt::Key_End, Qt::NoModifier, 3, before.p1.x - 9 * step}, // the last, "Cues"
    };
    for (const Case& c : cases) {
        QTest::keyClick(QApplication::focusWidget(), c.key, c.mods);
        EXPECT_EQ(window.activeTab(), c.tab) << c.name;
        EXPECT_NEAR(points("a").p1.x, c.p1x, 1e-12) << c.name;
    }
}

TEST_F(CornerDragTest, FullHandlesAreFocusableButtonsThatAnnounceTheirPosition) {
    std::vector<CornerHandle*> full;
    for (auto* h : overlay->findChildren<CornerHandle*>())
        if (h->isFull() && h->isVisible()) full.push_back(h);
    ASSERT_EQ(full.size(), 4u);
    // The position in the list is taken as the corner number, so this relies on findChildren
    // returning the active surface's handles in the order P0 to P3.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(full[static_cast<std::size_t>(i)]->accessibleName(),
                  QStringLiteral("Point P%1 du cadre : Entrée pour entendre sa position, Ctrl + flèches pour le déplacer").arg(i));
        EXPECT_EQ(full[static_cast<std::size_t>(i)]->focusPolicy(), Qt::TabFocus);
    }
    for (auto* h : overlay->findChildren<CornerHandle*>()) {
        if (!h->isFull() && h->isVisible()) {
            EXPECT_EQ(h->focusPolicy(), Qt::NoFocus) << "compact handles stay out of the tab order";
        }
    }

    store.dispatch(action::SetSurfacePoints{"a", quad(0.25, 0.5, 1.0, 1.0), false, false});
    full[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(full[2], Qt::Key_Return);
    const QChar nbsp(0x00A0);
    EXPECT_EQ(window.announcement(), QStringLiteral("Point P2 : 100%1% horizontal, 100%1% vertical").arg(nbsp));
    full[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(full[1], Qt::Key_Space);
    EXPECT_EQ(window.announcement(), QStringLiteral("Point P1 : 100%1% horizontal, 50%1% vertical").arg(nbsp));
    EXPECT_FALSE(store.state().isPlayingGlobal) << "Space on a focused handle is its own";

    // The focused handle is the nudge target.
    ASSERT_TRUE(processUntil([&] { return !window.outputView().outputPixelSize().isEmpty(); }));
    QTest::keyClick(full[1], Qt::Key_Down, Qt::ControlModifier);
    EXPECT_GT(points("a").p1.y, 0.5);
    EXPECT_EQ(points("a").p2, (Point{1.0, 1.0}));
}

// The keys as the help tells them: Tab enters PLAY even right after a corner
// was grabbed with the pointer; only with a settings panel open does it walk
// from control to control, on to the active surface's four corners.
TEST_F(CornerDragTest, TabAfterAGrabEntersPlayAndWalksTheCornersOnlyBesideAPanel) {
    auto tab = [&] { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab); };
    const SurfacePoints before = points("a");
    press(px(before.p1));
    release(px(before.p1));
    tab();
    EXPECT_FALSE(store.state().editMode) << "Tab right after the grab projects";
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(store.state().editMode);

    window.openEffects();
    std::set<int> reached;
    // The 80 presses are only a ceiling, so that a broken focus chain ends in a failed comparison
    // and not in an endless loop. Edit mode is checked after each press, since a Tab that entered
    // PLAY would end the walk.
    for (int i = 0; i < 80 && reached.size() < 4; ++i) {
        tab();
        ASSERT_TRUE(store.state().editMode) << "press " << i;
        if (auto* h = qobject_cast<CornerHandle*>(QApplication::focusWidget())) reached.insert(h->corner());
    }
    EXPECT_EQ(reached, (std::set<int>{0, 1, 2, 3}));

    // Joins the text blocks of the Surfaces topic to hold the help to the behaviour checked above.
    // It must not be empty, or the check for an absent phrase would pass on nothing.
    QString surfaces;
    for (const Topic& topic : helpTopics()) {
        if (topic.title != QStringLiteral("Surfaces")) continue;
        for (const TopicBlock& block : topic.paragraphs)
            if (const auto* text = std::get_if<QString>(&block)) surfaces += *text;
    }
    ASSERT_FALSE(surfaces.isEmpty());
    EXPECT_FALSE(surfaces.contains(QStringLiteral("atteint chaque coin")));
    EXPECT_TRUE(surfaces.contains(QStringLiteral("[[Tab]] passe en PLAY, même juste après la saisie d'un coin")));
}

TEST_F(CornerDragTest, OverlayLeavesWithEditingMode) {
    EXPECT_TRUE(window.editRegion().isVisible());
    store.dispatch(action::SetEditMode{false});
    EXPECT_FALSE(window.editRegion().isVisible());
    store.dispatch(action::SetEditMode{true});
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(CornerDragTest, DegenerateCornersStillDrag) {
    // Three collinear corners: no homography, the handles still take the pointer.
    store.dispatch(action::SetSurfacePoints{"a", {{0.2, 0.2}, {0.3, 0.2}, {0.4, 0.2}, {0.2, 0.6}}, false, false});
    drag(px({0.3, 0.2}), px({0.3, 0.1}));
    EXPECT_NEAR(points("a").p1.y, 0.1, 1e-12);
}

TEST_F(CornerDragTest, LooksLetTheOutputThroughAndMarkEachState) {
    // b locked: dashed edges and no handles; c degenerate (three corners in a row).
    store.dispatch(action::SetSurfaceLocked{"b", true});
    store.dispatch(action::SetSurfacePoints{"c", {{0.6, 0.6}, {0.7, 0.6}, {0.8, 0.6}, {0.6, 0.8}}, false, false});
    const QImage image = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    auto colourAt = [&](Point p) { return QColor::fromRgba(image.pixel(px(p))); };
    EXPECT_EQ(qAlpha(image.pixel(50, 450)), 0) << "the overlay hides nothing of the output";
    EXPECT_EQ(colourAt(points("a").p0), QColor("#d7e34d")) << "full handle's centre dot";
    EXPECT_EQ(colourAt(points("c").p3), QColor("#0a0a0a")) << "compact handle's face";
    // Three pixels inside P0 is clear of b's dashed edges but would lie under a handle, as the
    // similar sample on c shows.
    EXPECT_EQ(qAlpha(image.pixel(px(points("b").p0) + QPoint(3, 3))), 0) << "a locked surface has no handle";
    EXPECT_EQ(qAlpha(image.pixel(px(points("c").p3) + QPoint(2, -2))), 255) << "where an unlocked one has";

    // Along a top edge, away from the handles: solid for a, dashed for b.
    auto inkAlong = [&](const SurfacePoints& p) {
        // Leaves out 20 px at each end, which gives columns 220 to 379 for a. A column counts as
        // inked if either of two rows has paint, because a line on a whole coordinate lies on the
        // border between them.
        const QPoint from = px(p.p0) + QPoint(20, 0);
        const QPoint to = px(p.p1) - QPoint(20, 0);
        int ink = 0;
        for (int x = from.x(); x < to.x(); ++x) {
            if (qAlpha(image.pixel(x, from.y())) > 0 || qAlpha(image.pixel(x, from.y() - 1)) > 0) ++ink;
        }
        return static_cast<double>(ink) / (to.x() - from.x());
    };
    EXPECT_GT(inkAlong(points("a")), 0.95);
    const double dashed = inkAlong(points("b"));
    EXPECT_GT(dashed, 0.4);
    EXPECT_LT(dashed, 0.8);

    // The degenerate look reaches the active surface's dot too.
    store.dispatch(action::SetActiveSurface{"c"});
    const QImage degenerate = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(QColor::fromRgba(degenerate.pixel(px(points("c").p0))), QColor("#e05a56"));
}

// ---- translation and selection ----

class SelectionTest : public CornerTest {
protected:
    // Static because it is called for the base class's constructor argument, before the object
    // exists. Later surfaces lie on top: left and right overlap between x = 0.25 and 0.35, with
    // under below both. edge reaches out to 1.4, near enough to the 1.5 bound for a drag to hit
    // it.
    static Scene scene() {
        Scene s;
        s.surfaces = {colourSurface("under", quad(0.1, 0.1, 0.9, 0.9)), colourSurface("edge", {{0.9, 0.2}, {1.4, 0.2}, {1.4, 0.6}, {0.9, 0.6}}),
                      colourSurface("left", quad(0.05, 0.3, 0.35, 0.8)), colourSurface("right", quad(0.25, 0.3, 0.45, 0.8)),
                      colourSurface("locked", quad(0.6, 0.7, 0.8, 0.95), true)};
        ExclusionZone zone = newZone("z", "Sortie");
        zone.shape = RectShape{0.6, 0.4, 0.1, 0.2, 0.0};
        s.masks = {std::make_shared<const ExclusionZone>(zone)};
        s.activeSurfaceId = "edge";
        return s;
    }
    SelectionTest() : CornerTest(scene()) {}
    std::string active() const { return store.scene()->activeSurfaceId.value_or(""); }
};

TEST_F(SelectionTest, AltDragClampsEachCoordinateOnItsOwn) {
    const std::size_t start = steps();
    // The pointer travels 0.3 to the right. P0 and P3 go from 0.9 to 1.2, while P1 and P2 would
    // reach 1.7 and stop at 1.5, so the surface narrows from 0.5 to 0.3.
    press(px({0.95, 0.4}), Qt::AltModifier);
    move(px({1.1, 0.4}));
    move(px({1.25, 0.4}));
    release(px({1.25, 0.4}));
    const SurfacePoints p = points("edge");
    EXPECT_DOUBLE_EQ(p.p1.x, 1.5);
    EXPECT_DOUBLE_EQ(p.p2.x, 1.5);
    EXPECT_NEAR(p.p0.x, 1.2, 1e-12);
    EXPECT_NEAR(p.p3.x, 1.2, 1e-12);
    EXPECT_NEAR(p.p0.y, 0.2, 1e-12);
    EXPECT_EQ(steps(), start + 1);
}

TEST_F(SelectionTest, ClicksSelectZonesFirstThenTheTopmostSurface) {
    // The clicks follow each other, so the expected values carry over: picking the zone leaves
    // edge active, and picking a surface leaves the zone chosen. At (0.3, 0.5) under, left and
    // right all lie below the pointer, and right, the last of them in the list, wins.
    struct Case {
        const char* name;
        Point at;
        std::string surface;
        std::optional<std::string> zone;
    } cases[] = {
        {"zone over a surface", {0.6, 0.4}, "edge", "z"},
        {"two overlapping surfaces", {0.3, 0.5}, "right", "z"},
        {"only the surface under", {0.15, 0.15}, "under", "z"},
        {"empty background selects nothing new", {0.02, 0.02}, "under", "z"},
    };
    for (const Case& c : cases) {
        press(px(c.at));
        release(px(c.at));
        EXPECT_EQ(active(), c.surface) << c.name;
        EXPECT_EQ(store.scene()->activeMaskId, c.zone) << c.name;
    }
}

TEST_F(SelectionTest, PlainDragInsideASurfaceMovesNothing) {
    const ScenePtr before = store.scene();
    // Starts where the Alt-drag above does; without the modifier, a drag that begins away from the
    // corners has to leave the shape alone.
    drag(px({0.95, 0.4}), px({1.1, 0.4}));
    EXPECT_EQ(points("edge"), before->surfaces[1]->points);
}

TEST_F(SelectionTest, LockedSurfaceDoesNotMove) {
    const SurfacePoints before = points("locked");
    // At its corner: no handle, the click only selects it.
    drag(px(before.p0), px({0.5, 0.5}));
    EXPECT_EQ(active(), "locked");
    EXPECT_EQ(points("locked"), before);
    // Alt-drag inside it.
    drag(px({0.7, 0.8}), px({0.5, 0.5}), Qt::AltModifier);
    EXPECT_EQ(points("locked"), before);
    // Nudged from the keyboard.
    ASSERT_TRUE(processUntil([&] { return !window.outputView().outputPixelSize().isEmpty(); }));
    // The keyboard reaches the surface by another path than the mouse, so the lock has to hold
    // there as well.
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(points("locked"), before);
}

} // namespace
