// Editing a surface's warp mesh on the overlay: each gesture one undo step,
// the points following the surface's corners, and clicks that follow the
// bent picture.

#include "window_fixture.hpp"

#include "geometry/warp_mesh.hpp"
#include "ui/output_view.hpp"
#include "ui/overlay/mesh_bar.hpp"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace velmora;
using namespace velmora::testing;

namespace {

SurfacePtr frame(const char* id, double left, double top, double right, double bottom, std::optional<WarpMesh> warp = {}) {
    Surface s = newSurface(id, id, true, {{left, top}, {right, top}, {right, bottom}, {left, bottom}});
    s.source = std::make_shared<const SurfaceSource>(colorSource("#336699"));
    s.pristine = false;
    if (warp) s.warp = std::make_shared<const WarpMesh>(*warp);
    return std::make_shared<const Surface>(s);
}

// "a", 400 × 300 pixels from (200, 100), without a mesh: its default 5 × 5
// points lie every 100 pixels across and 75 down.
Scene oneFrame() {
    Scene scene;
    scene.surfaces = {frame("a", 0.2, 0.2, 0.6, 0.8)};
    scene.activeSurfaceId = "a";
    return scene;
}

class MeshEditingTest : public OverlayTest {
protected:
    MeshEditingTest() : OverlayTest(oneFrame()) {}

    MeshTool& tool() { return overlay->meshTool(); }
    QPushButton* button(const QString& name) { return named<QPushButton>(window, name); }
    void showMesh() {
        QPushButton* toggle = button(QStringLiteral("Maillage"));
        ASSERT_NE(toggle, nullptr) << "the bar shows for an editable surface";
        toggle->click();
        ASSERT_TRUE(tool().editing());
    }
    QPoint node(int i, int j) {
        const auto p = tool().nodePosition(i, j);
        EXPECT_TRUE(p.has_value());
        return p ? p->toPoint() : QPoint();
    }
    void click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        press(at, mods);
        release(at);
    }
    // A drag in many small moves, as a hand makes it.
    void slowDrag(QPoint from, QPoint by, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        press(from, mods);
        for (int k = 1; k <= 10; ++k) move(from + by * k / 10);
        release(from + by);
    }
    std::shared_ptr<const WarpMesh> mesh() const { return store.activeSurface()->warp; }
};

TEST_F(MeshEditingTest, ShowingThePointsChangesNothingAndTheFirstDragStoresTheDefaultGrid) {
    const auto before = store.scene();
    showMesh();
    EXPECT_EQ(store.scene(), before);
    EXPECT_EQ(node(1, 1), QPoint(300, 175));
    EXPECT_EQ(node(4, 4), QPoint(600, 400));

    hover(node(2, 2), Qt::OpenHandCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::OpenHandCursor) << "over a point";
    hover(node(2, 2) + QPoint(40, 30), Qt::ArrowCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor) << "between points";

    const std::size_t start = steps();
    slowDrag(node(2, 2), {40, 30});
    ASSERT_NE(mesh(), nullptr);
    EXPECT_EQ(mesh()->columns, kDefaultMeshCount);
    EXPECT_EQ(mesh()->rows, kDefaultMeshCount);
    EXPECT_NEAR(mesh()->at(2, 2).x, 0.5 + 0.1, 1e-9);
    EXPECT_NEAR(mesh()->at(2, 2).y, 0.5 + 0.1, 1e-9);
    EXPECT_EQ(mesh()->at(1, 2), evenWarpMesh(5, 5).at(1, 2));
    EXPECT_EQ(steps(), start + 1);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(mesh(), nullptr) << "one undo takes back the drag and the grid it stored";
}

// Every gesture: the points it moves, by how much on the output, and one step.
TEST_F(MeshEditingTest, EachGestureIsOneUndoStep) {
    showMesh();
    struct Case {
        const char* name;
        std::function<void()> gesture;
        std::set<std::pair<int, int>> moved;
        QPoint by;
    };
    const Case cases[] = {
        {"drag one point", [&] { slowDrag(node(1, 1), {20, 30}); }, {{1, 1}}, {20, 30}},
        {"Shift+click then drag",
         [&] {
             click(node(1, 1));
             click(node(3, 1), Qt::ShiftModifier);
             slowDrag(node(3, 1), {-20, 15});
         },
         {{1, 1}, {3, 1}},
         {-20, 15}},
        {"rubber band then drag",
         [&] {
             slowDrag({250, 130}, {210, 130}); // from (250, 130) to (460, 260)
             slowDrag(node(2, 2), {10, -15});
         },
         {{1, 1}, {2, 1}, {1, 2}, {2, 2}},
         {10, -15}},
        {"Alt-drag up or down: the row", [&] { slowDrag(node(2, 1), {0, 30}, Qt::AltModifier); },
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}},
         {0, 30}},
        {"Alt-drag sideways: the column", [&] { slowDrag(node(3, 2), {-30, 0}, Qt::AltModifier); },
         {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}},
         {-30, 0}},
    };
    for (const Case& c : cases) {
        // Each case from the even grid, stored.
        store.dispatch(action::SetSurfaceWarp{"a", evenWarpMesh(5, 5)});
        const WarpMesh before = *mesh();
        const std::size_t start = steps();
        c.gesture();
        ASSERT_NE(mesh(), nullptr) << c.name;
        EXPECT_EQ(steps(), start + 1) << c.name;
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 5; ++i) {
                const Point was = before.at(i, j);
                const Point now = mesh()->at(i, j);
                const bool moves = c.moved.count({i, j}) > 0;
                // (u, v) of this 400 × 300 frame against output pixels.
                EXPECT_NEAR(now.x - was.x, moves ? c.by.x() / 400.0 : 0.0, 1e-9) << c.name << " " << i << "," << j;
                EXPECT_NEAR(now.y - was.y, moves ? c.by.y() / 300.0 : 0.0, 1e-9) << c.name << " " << i << "," << j;
            }
        }
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(*mesh(), before) << c.name;
    }
}

// A point on the border dragged outwards first stays there; the change that
// follows opens a step of its own rather than joining the one before.
TEST_F(MeshEditingTest, ADragHeldAtTheBorderStillMakesItsOwnStep) {
    WarpMesh earlier = evenWarpMesh(5, 5);
    earlier.points[12] = {0.55, 0.5};
    store.dispatch(action::SetSurfaceWarp{"a", earlier});
    showMesh();
    const std::size_t start = steps();
    const QPoint from = node(0, 2);
    press(from);
    move(from + QPoint(-20, 0));
    EXPECT_EQ(*mesh(), earlier) << "held at the left border";
    move(from + QPoint(20, 0));
    release(from + QPoint(20, 0));
    EXPECT_NEAR(mesh()->at(0, 2).x, 20.0 / 400, 1e-9);
    EXPECT_EQ(steps(), start + 1);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(*mesh(), earlier);
}

TEST_F(MeshEditingTest, ArrowsNudgeTheSelectedPointsByTheCornersSteps) {
    store.dispatch(action::SetSurfaceWarp{"a", evenWarpMesh(5, 5)});
    showMesh();
    const QSize output = window.outputView().outputPixelSize();
    ASSERT_FALSE(output.isEmpty());
    click(node(1, 3));
    click(node(2, 3), Qt::ShiftModifier);
    const SurfacePoints corners = store.activeSurface()->points;
    const std::size_t start = steps();
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(store.activeSurface()->points, corners) << "the corners stay";
    for (const int i : {1, 2}) {
        EXPECT_NEAR(mesh()->at(i, 3).x, i * 0.25 + 10.0 / output.width() / 0.4, 1e-9);
        EXPECT_NEAR(mesh()->at(i, 3).y, 0.75 - 1.0 / output.height() / 0.6, 1e-9);
    }
    EXPECT_EQ(mesh()->at(3, 3), evenWarpMesh(5, 5).at(3, 3));

    // A click beside the points lets the selection go: arrows move the frame again.
    click({450, 290});
    EXPECT_TRUE(tool().selection().empty());
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NEAR(store.activeSurface()->points.p0.x, corners.p0.x + 1.0 / output.width(), 1e-12);
}

TEST_F(MeshEditingTest, CountsChangeByResamplingOneStepEachWithinTheirRange) {
    // A smooth bulge, its middle at (0.6, 0.55).
    WarpMesh bent = evenWarpMesh(5, 5);
    for (Point& p : bent.points) {
        const double bulge = 16 * p.x * (1 - p.x) * p.y * (1 - p.y);
        p = {p.x + 0.1 * bulge, p.y + 0.05 * bulge};
    }
    store.dispatch(action::SetSurfaceWarp{"a", bent});
    showMesh();
    struct Case {
        const char* button;
        int columns, rows;
    } cases[] = {{"+ colonne", 6, 5}, {"+ rangée", 6, 6}, {"− colonne", 5, 6}, {"− rangée", 5, 5}};
    for (const Case& c : cases) {
        const std::size_t start = steps();
        QPushButton* b = button(QString::fromUtf8(c.button));
        ASSERT_NE(b, nullptr) << c.button;
        b->click();
        EXPECT_EQ(steps(), start + 1) << c.button;
        EXPECT_EQ(mesh()->columns, c.columns) << c.button;
        EXPECT_EQ(mesh()->rows, c.rows) << c.button;
        // The bend stays where it was, within a pixel of this frame.
        const Point centre = evaluateWarp(*mesh(), {0.5, 0.5});
        EXPECT_NEAR(centre.x, 0.6, 1.0 / 400) << c.button;
        EXPECT_NEAR(centre.y, 0.55, 1.0 / 300) << c.button;
    }
    store.dispatch(action::SetSurfaceWarp{"a", resampleWarpMesh(*mesh(), 17, 3)});
    EXPECT_FALSE(button(QStringLiteral("+ colonne"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("− rangée"))->isEnabled());

    // "Réinitialiser le maillage" keeps the counts, "Retirer le maillage" the frame alone.
    button(QStringLiteral("Réinitialiser le maillage"))->click();
    ASSERT_NE(mesh(), nullptr);
    EXPECT_EQ(*mesh(), evenWarpMesh(17, 3));
    button(QStringLiteral("Retirer le maillage"))->click();
    EXPECT_EQ(mesh(), nullptr);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(*mesh(), evenWarpMesh(17, 3));
}

TEST_F(MeshEditingTest, TheBarLeavesALockedSurfaceAlone) {
    showMesh();
    store.dispatch(action::SetSurfaceLocked{"a", true});
    EXPECT_EQ(button(QStringLiteral("Maillage")), nullptr);
    const auto before = store.scene();
    slowDrag({300, 175}, {20, 20});
    EXPECT_EQ(store.scene()->surfaces, before->surfaces);
}

// "b" under the whole output; "a" on top, its top edge bowed down by a
// quarter of its height in the middle (to y = 175).
Scene bentOverFlat() {
    WarpMesh bowed = evenWarpMesh(3, 3);
    bowed.points[1] = {0.5, 0.25};
    Scene scene;
    scene.surfaces = {frame("b", 0.0, 0.0, 1.0, 1.0), frame("a", 0.2, 0.2, 0.6, 0.8, bowed)};
    scene.activeSurfaceId = "b";
    return scene;
}

class BentClickTest : public OverlayTest {
protected:
    BentClickTest() : OverlayTest(bentOverFlat()) {}
};

TEST_F(BentClickTest, ClicksFollowTheBentPicture) {
    struct Case {
        QPoint at;
        const char* selects;
    } cases[] = {
        {{400, 120}, "b"}, // inside a's corners, above its bowed edge
        {{400, 300}, "a"}, // inside the bent picture
        {{215, 125}, "a"}, // near a corner, where the edge has hardly moved
        {{650, 300}, "b"}, // outside both
    };
    for (const Case& c : cases) {
        store.dispatch(action::SetActiveSurface{"b"});
        press(c.at);
        release(c.at);
        EXPECT_EQ(store.scene()->activeSurfaceId, std::string(c.selects)) << c.at.x() << "," << c.at.y();
    }
}

} // namespace
