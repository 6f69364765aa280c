/*
 * Drives the overlay with mouse and keyboard input and checks what comes back in the store's
 * scene, the undo step count, the invalid marks, the cursor and the painted pixels. Zone tests
 * work in fractions of the output, which px turns into whole pixels; mask tests first pass their
 * (u, v) points through out, since a mask's shape lives in its surface's own space. Shapes are
 * loaded before steps() is read as a baseline, because loading a scene also restarts the history.
 * Scene objects are shared and const, so a test changes them by dispatching a new scene or by
 * input, and reads them again afterwards.
 */
#include "window_fixture.hpp"

#include "geometry/shape_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace velmora;
using namespace velmora::testing;

namespace {

const QColor kAccent("#d7e34d");

// The corners run from top left through top right and bottom right to bottom left. With an upright
// rectangle like this, (u, v) maps to the output by plain scaling and shifting, which keeps the
// expected values in the mask tests easy to work out.
SurfacePoints quad(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// Vertex order matters to the tests, which index into it: 0 is top left, 1 top right, 2 bottom
// right, 3 bottom left, and edge i starts at vertex i.
PolygonShape square(double left, double top, double right, double bottom) {
    return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

// Both handles lie on the anchor itself, so a segment between two such corners is a straight line.
BezierAnchor corner(Point p) { return {p, p, p}; }

ZonePtr zone(const char* id, MaskShape shape, bool locked = false) {
    ExclusionZone z = newZone(id, id);
    z.shape = std::move(shape);
    z.locked = locked;
    return std::make_shared<const ExclusionZone>(z);
}

// Without a mask argument the surface keeps whatever newSurface gave it. With one, the feather and
// invert values are set so that the mask tests can tell whether a shape edit leaves the other
// settings alone.
SurfacePtr surface(const char* id, SurfacePoints points, std::optional<MaskShape> mask = std::nullopt) {
    Surface s = newSurface(id, id, true, points);
    s.source = std::make_shared<const SurfaceSource>(colorSource("#336699"));
    s.pristine = false;
    if (mask) {
        SurfaceMask m = newShapeMask();
        m.shape = *mask;
        m.feather = 0.25;
        m.invert = true;
        s.mask = std::make_shared<const SurfaceMask>(m);
    }
    return std::make_shared<const Surface>(s);
}

// An active surface out of the way keeps the welcome card off the output.
Scene farSurface() {
    Scene scene;
    scene.surfaces = {surface("far", quad(0.85, 0.85, 0.95, 0.95))};
    scene.activeSurfaceId = "far";
    return scene;
}

// Base for the tests that edit zones. It starts from the far surface, which useZones keeps because
// it changes a copy of the current scene and replaces only the zones and the active zone's id.
class ShapeEditTest : public OverlayTest {
protected:
    ShapeEditTest() : OverlayTest(farSurface()) {}

    // Replaces the zones (the first one active) and the history's start.
    void useZones(std::vector<ZonePtr> zones) {
        Scene scene = *store.scene();
        scene.masks = std::move(zones);
        // The id is read from scene.masks, which already owns the moved list; an empty list leaves
        // no zone active.
        scene.activeMaskId = scene.masks.empty() ? std::nullopt : std::optional<std::string>(scene.masks.front()->id);
        store.dispatch(action::LoadScene{scene});
    }

    MaskShape shapeOf(const std::string& id) const {
        for (const auto& z : store.scene()->masks)
            if (z->id == id) return z->shape;
        // Records a failure without stopping the test, and the caller goes on with a default
        // shape. A std::get for another shape type on that result would then throw.
        ADD_FAILURE() << "no zone " << id;
        return {};
    }

    // Pixels in the exact accent colour inside an area of the overlay.
    int accentPixels(QRect area) const {
        // Grabbing paints the overlay as it is now, so the count reflects the state right after
        // the last input. Overlay coordinates double as image coordinates here, which holds at a
        // device pixel ratio of 1.
        const QImage image = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        // QRect's bottom() and right() name the last row and column inside the area, hence the
        // inclusive bounds. The area has to lie within the overlay, as QImage::pixel gives no
        // defined result outside the image.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (QColor::fromRgba(image.pixel(x, y)) == kAccent) ++n;
        return n;
    }
};

// The tolerance is far below one pixel, so the points compared must fall on whole pixels or be
// rounded the same way first.
void expectNear(Point got, Point expected, const char* what) {
    EXPECT_NEAR(got.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-9) << what;
}

TEST_F(ShapeEditTest, VertexDraggedAcrossTheOppositeEdgeIsRefusedAndMarkedUntilRelease) {
    useZones({zone("z", square(0.2, 0.2, 0.4, 0.6))});
    // Covers the zone, which spans pixels 200 to 400 by 100 to 300, plus a margin. The zero count
    // checked next shows that the normal look has no exact accent pixels here, so a later count
    // above zero can be put down to the invalid look.
    const QRect around(150, 50, 350, 300);
    EXPECT_EQ(accentPixels(around), 0);
    const std::size_t start = steps();

    press(px({0.2, 0.2}));
    move(px({0.3, 0.3}));
    const MaskShape valid = shapeOf("z");
    expectNear(std::get<PolygonShape>(valid).points[0], {0.3, 0.3}, "accepted move");

    // Past the edge from (0.4, 0.2) to (0.4, 0.6): the outline would cross itself.
    move(px({0.5, 0.4}));
    // From (0.6, 0.4) the edge back to vertex 3 at (0.2, 0.6) would meet the right edge x = 0.4 at
    // y = 0.5, between its ends at 0.2 and 0.6. The second refused move also shows that the mark
    // lasts while the pointer stays on the wrong side.
    move(px({0.6, 0.4}));
    EXPECT_EQ(shapeOf("z"), valid) << "the last valid polygon stays";
    EXPECT_EQ(overlay->invalidZone(), "z");
    EXPECT_GT(accentPixels(around), 0) << "the outline takes the invalid look";

    release(px({0.6, 0.4}));
    EXPECT_FALSE(overlay->invalidZone());
    EXPECT_EQ(accentPixels(around), 0);
    // The accepted move to (0.3, 0.3) makes the one step; the refused moves and the release at a
    // refused place add none.
    EXPECT_EQ(steps(), start + 1);
}

TEST_F(ShapeEditTest, MovingBackOutOfACrossingClearsTheMarkAndSendsAgain) {
    useZones({zone("z", square(0.2, 0.2, 0.4, 0.6))});
    press(px({0.2, 0.2}));
    move(px({0.5, 0.4}));
    EXPECT_EQ(overlay->invalidZone(), "z");
    move(px({0.25, 0.25}));
    EXPECT_FALSE(overlay->invalidZone());
    expectNear(std::get<PolygonShape>(shapeOf("z")).points[0], {0.25, 0.25}, "sent once valid again");
    release(px({0.25, 0.25}));
}

// Places n vertices evenly on a circle of radius 0.3 about the centre of the output, giving a
// convex outline for any n from 3 up.
PolygonShape regular(int n) {
    PolygonShape p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        p.points.push_back({0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a)});
    }
    return p;
}

Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

TEST_F(ShapeEditTest, DoubleClicksAddAndRemoveVerticesWithinTheLimits) {
    // The cases sit on both sides of each limit: 15 vertices may grow to 16 but 16 may not grow,
    // and 4 may shrink to 3 but 3 may not shrink.
    struct Case {
        const char* name;
        PolygonShape polygon;
        bool onEdge; // else on vertex 1
        std::size_t expected;
    } cases[] = {
        {"edge of 16 vertices adds nothing", regular(16), true, 16},
        {"edge of 15 vertices adds one", regular(15), true, 16},
        {"vertex of a triangle removes nothing", regular(3), false, 3},
        {"vertex of a square leaves a triangle", square(0.2, 0.2, 0.6, 0.6), false, 3},
    };
    for (const Case& c : cases) {
        useZones({zone("z", c.polygon)});
        const std::size_t start = steps();
        const auto& pts = c.polygon.points;
        doubleClick(px(c.onEdge ? midpoint(pts[0], pts[1]) : pts[1]));
        const auto got = std::get<PolygonShape>(shapeOf("z")).points;
        EXPECT_EQ(got.size(), c.expected) << c.name;
        // A refused double-click must leave no step behind, otherwise one undo would appear to do
        // nothing.
        EXPECT_EQ(steps(), start + (got.size() == pts.size() ? 0 : 1)) << c.name;
        if (c.onEdge && got.size() > pts.size()) {
            // After vertex 0, where the pointer was.
            const QPoint at = px(midpoint(pts[0], pts[1]));
            // The pointer sits on a whole pixel, so the new vertex is expected at that pixel
            // turned back into fractions, not at the exact midpoint of the edge.
            expectNear(got[1], {at.x() / double(kWidth), at.y() / double(kHeight)}, c.name);
        }
    }
}

TEST_F(ShapeEditTest, EachDoubleClickInsertionIsItsOwnUndoStep) {
    useZones({zone("z", square(0.2, 0.2, 0.6, 0.6))});
    const std::size_t start = steps();
    doubleClick(px({0.4, 0.2}));
    doubleClick(px({0.6, 0.4}));
    EXPECT_EQ(std::get<PolygonShape>(shapeOf("z")).points.size(), 6u);
    EXPECT_EQ(steps(), start + 2);
    // One undo takes back just the second insertion: 4 vertices became 5, then 6, and now 5 again.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(std::get<PolygonShape>(shapeOf("z")).points.size(), 5u);
}

TEST_F(ShapeEditTest, RefusedDoubleClickInsertionStaysMarkedUntilTheNextPress) {
    // A slot cut up from the bottom ends 4 px under the top edge. Just below
    // the slot's end the top edge, drawn later, takes the double-click: the
    // new vertex would pull the top edge across the slot's end.
    auto at = [](int x, int y) { return Point{x / double(kWidth), y / double(kHeight)}; };
    useZones({zone("z", PolygonShape{{at(520, 300), at(520, 104), at(480, 104), at(480, 300), at(300, 300), at(300, 100),
                                      at(700, 100), at(700, 300)}})});
    const MaskShape before = shapeOf("z");
    const std::size_t start = steps();
    const QRect around(250, 50, 500, 300);

    // The top edge would bend from (300, 100) down to (500, 106) and back up to (700, 100). At x =
    // 480 and x = 520 it would be at y = 105.4, below the slot's end at 104, and so cut both sides
    // of the slot.
    doubleClick({500, 106});
    EXPECT_EQ(shapeOf("z"), before);
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(overlay->invalidZone(), "z") << "the release ending the double-click keeps the mark";
    EXPECT_GT(accentPixels(around), 0);

    // The press lands away from the zone, so the mark goes because of the press itself and not
    // because of a new edit.
    press(px({0.1, 0.9}));
    EXPECT_FALSE(overlay->invalidZone()) << "the next press clears it";
    release(px({0.1, 0.9}));
    EXPECT_EQ(accentPixels(around), 0);
}

TEST_F(ShapeEditTest, EdgesAndVerticesOfEveryUnlockedZoneTakeDoubleClicks) {
    struct Case {
        const char* name;
        Point at;
        std::size_t expected; // vertices of "other" afterwards
    } cases[] = {
        {"edge of a zone that is not active", {0.4, 0.8}, 5},
        {"vertex of a zone that is not active", {0.5, 0.8}, 3},
    };
    for (const Case& c : cases) {
        useZones({zone("z", square(0.6, 0.5, 0.8, 0.7)), zone("other", square(0.3, 0.5, 0.5, 0.8))});
        const std::size_t start = steps();
        doubleClick(px(c.at));
        EXPECT_EQ(std::get<PolygonShape>(shapeOf("other")).points.size(), c.expected) << c.name;
        EXPECT_EQ(store.scene()->activeMaskId, "other") << c.name;
        // The double-click both activates "other" and changes its outline, and together these make
        // a single step.
        EXPECT_EQ(steps(), start + 1) << c.name;
    }

    // Low in the output, clear of the banners and panels laid over it.
    useZones({zone("z", square(0.6, 0.5, 0.8, 0.7)), zone("other", square(0.3, 0.5, 0.5, 0.8)),
              zone("shut", square(0.6, 0.75, 0.8, 0.9), true)});
    hover(px({0.4, 0.8}), Qt::DragCopyCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::DragCopyCursor) << "the edge of a zone that is not active";
    hover(px({0.7, 0.9}), Qt::ArrowCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor) << "a locked zone's edge";
    const MaskShape shut = shapeOf("shut");
    doubleClick(px({0.7, 0.9}));
    EXPECT_EQ(shapeOf("shut"), shut);
}

TEST_F(ShapeEditTest, InsertedAnchorsGetHandlesAlongTheChord) {
    // Segment 0 of "coincident" runs from (0.3, 0.6) back to (0.3, 0.6) by a
    // loop through (0.375, 0.3), its sample at t = 0.5.
    BezierShape coincident{{{{0.3, 0.6}, {0.3, 0.6}, {0.3, 0.2}},
                            {{0.3, 0.6}, {0.5, 0.2}, {0.3, 0.6}},
                            {{0.6, 0.7}, {0.6, 0.7}, {0.6, 0.9}}}};
    // Pulls the closing segment from anchor 2 downwards, away from the loop above.
    coincident.anchors[0].handleIn = {0.3, 0.9};
    BezierShape chord{{corner({0.2, 0.2}), corner({0.7, 0.2}), corner({0.45, 0.6})}};
    struct Case {
        const char* name;
        BezierShape shape;
        Point at;
        Point handleIn, handleOut;
    } cases[] = {
        {"coincident anchors: flat, 0.02", coincident, {0.375, 0.3}, {0.355, 0.3}, {0.395, 0.3}},
        {"chord 0.5: along it, 0.075", chord, {0.45, 0.2}, {0.375, 0.2}, {0.525, 0.2}},
    };
    for (const Case& c : cases) {
        // An outline that crossed itself from the start could have the insertion refused for that
        // reason, so the test data is checked first.
        ASSERT_FALSE(outlineSelfCrosses(flattenShape(c.shape))) << c.name;
        useZones({zone("z", c.shape)});
        doubleClick(px(c.at));
        const auto anchors = std::get<BezierShape>(shapeOf("z")).anchors;
        // Stops the test on a wrong count, before anchors[1] is read as the inserted anchor.
        ASSERT_EQ(anchors.size(), 4u) << c.name;
        expectNear(anchors[1].point, c.at, c.name);
        expectNear(anchors[1].handleIn, c.handleIn, c.name);
        expectNear(anchors[1].handleOut, c.handleOut, c.name);
    }
}

TEST_F(ShapeEditTest, AnchorDragCarriesItsTangentsAndATangentDragMovesOnlyItself) {
    BezierShape shape{{{{0.3, 0.3}, {0.25, 0.3}, {0.35, 0.3}}, corner({0.7, 0.3}), corner({0.5, 0.7})}};
    useZones({zone("z", shape)});
    drag(px({0.3, 0.3}), px({0.3, 0.4}));
    auto a = std::get<BezierShape>(shapeOf("z")).anchors[0];
    expectNear(a.point, {0.3, 0.4}, "point");
    expectNear(a.handleIn, {0.25, 0.4}, "in follows");
    expectNear(a.handleOut, {0.35, 0.4}, "out follows");

    // The drag starts where the first one left handleOut, at (0.35, 0.4), so this part depends on
    // the tangent having followed its anchor.
    drag(px({0.35, 0.4}), px({0.4, 0.5}));
    a = std::get<BezierShape>(shapeOf("z")).anchors[0];
    expectNear(a.handleOut, {0.4, 0.5}, "dragged tangent");
    expectNear(a.handleIn, {0.25, 0.4}, "the other stays");
    expectNear(a.point, {0.3, 0.4}, "point stays");
}

TEST_F(ShapeEditTest, ZoneDragIsOneUndoStep) {
    useZones({zone("z", RectShape{0.5, 0.5, 0.4, 0.2, 0.0})});
    const MaskShape before = shapeOf("z");
    const std::size_t start = steps();
    const QPoint from = px({0.5, 0.5});
    press(from);
    // Fifty moves of one pixel each must end up as one step. The full 50 pixels count, 0.05 across
    // and 0.1 down, so no part of the way is lost when the drag starts.
    for (int i = 1; i <= 50; ++i) move(from + QPoint(i, i));
    release(from + QPoint(50, 50));
    const auto moved = std::get<RectShape>(shapeOf("z"));
    EXPECT_NEAR(moved.cx, 0.55, 1e-12);
    EXPECT_NEAR(moved.cy, 0.6, 1e-12);
    EXPECT_EQ(moved.w, 0.4);
    EXPECT_EQ(steps(), start + 1);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shapeOf("z"), before);
}

TEST_F(ShapeEditTest, SizeHandleMakesASquareAndNeverCollapses) {
    struct Case {
        const char* name;
        Point to;
        double side;
    } cases[] = {
        {"0.1 from the centre", {0.6, 0.5}, 0.2},
        {"onto the centre", {0.5, 0.5}, 0.02},
    };
    for (const Case& c : cases) {
        useZones({zone("z", RectShape{0.5, 0.5, 0.4, 0.2, 0.0})});
        drag(px({0.7, 0.5}), px(c.to));
        const auto r = std::get<RectShape>(shapeOf("z"));
        EXPECT_NEAR(r.w, c.side, 1e-12) << c.name;
        EXPECT_NEAR(r.h, c.side, 1e-12) << c.name;
        EXPECT_EQ(r.cx, 0.5) << c.name;
    }
}

TEST_F(ShapeEditTest, LockedZoneDoesNotChange) {
    useZones({zone("z", square(0.2, 0.2, 0.4, 0.6), true)});
    const MaskShape before = shapeOf("z");
    const std::size_t start = steps();
    // Tries each kind of edit in turn: a vertex drag, an Alt-drag of the whole zone, a
    // double-click on an edge and one on a vertex.
    drag(px({0.2, 0.2}), px({0.1, 0.1}));
    drag(px({0.3, 0.4}), px({0.5, 0.4}), Qt::AltModifier);
    doubleClick(px({0.3, 0.2}));
    doubleClick(px({0.4, 0.6}));
    EXPECT_EQ(shapeOf("z"), before);
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(store.scene()->activeMaskId, "z") << "still selected by a click inside";
}

TEST_F(ShapeEditTest, AltDragMovesTheWholeZoneEvenOutsideTheOutput) {
    useZones({zone("z", square(0.2, 0.2, 0.4, 0.6)), zone("other", CircleShape{0.8, 0.2, 0.05})});
    const std::size_t start = steps();
    press(px({0.3, 0.4}), Qt::AltModifier);
    EXPECT_EQ(store.scene()->activeMaskId, "z");
    move(px({0.6, 0.45}));
    move(px({1.0, 0.5}));
    release(px({1.0, 0.5}));
    // The pointer went from (0.3, 0.4) to (1.0, 0.5), so each vertex shifts by (0.7, 0.1): (0.2,
    // 0.2) goes to (0.9, 0.3) and (0.4, 0.6) to (1.1, 0.7), with no clamping at the output's edge.
    const auto pts = std::get<PolygonShape>(shapeOf("z")).points;
    expectNear(pts[0], {0.9, 0.3}, "p0");
    expectNear(pts[2], {1.1, 0.7}, "p2 beyond the output");
    EXPECT_EQ(steps(), start + 1);
}

TEST_F(ShapeEditTest, CursorTellsHandlesFromEdges) {
    // Low in the output, clear of the banners and panels laid over it.
    useZones({zone("z", square(0.3, 0.5, 0.5, 0.8))});
    hover(px({0.4, 0.8}), Qt::DragCopyCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::DragCopyCursor) << "an edge takes a double-click";
    // Six pixels in on both axes is inside the polygon and off the exact corner, yet still counts
    // as the vertex.
    hover(px({0.5, 0.8}) + QPoint(-6, -6), Qt::OpenHandCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::OpenHandCursor) << "a vertex";
    press(px({0.5, 0.8}));
    EXPECT_EQ(overlay->cursor().shape(), Qt::ClosedHandCursor);
    release(px({0.5, 0.8}));
    hover(px({0.4, 0.65}), Qt::ArrowCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ShapeEditTest, HandlesTakeTheirOwnersLook) {
    BezierShape shape{{{{0.3, 0.3}, {0.25, 0.3}, {0.35, 0.3}}, corner({0.7, 0.3}), corner({0.5, 0.7})}};
    useZones({zone("z", shape)});
    const QImage image = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    auto at = [&](Point p) { return QColor::fromRgba(image.pixel(px(p))); };
    EXPECT_EQ(at({0.3, 0.3}), QColor("#0a0a0a")) << "anchor square's face";
    EXPECT_EQ(at({0.35, 0.3}), QColor("#e05a56")) << "tangent handle";
    // The square's ring, 5 px from its centre.
    const QColor ring = QColor::fromRgba(image.pixel(px({0.3, 0.3}) + QPoint(0, 5)));
    // Bounds allow for blending with what lies beneath, while still asking for a clearly red ring.
    // The tangent colour #e05a56, for example, has red 224 and green 90, under the limit of 122.
    EXPECT_GT(ring.red(), 100);
    EXPECT_LT(ring.green(), ring.red() / 2 + 10);
}

// ---- the active surface's mask, through its homography ----

class MaskEditTest : public ShapeEditTest {
protected:
    // The surface spans (0.2, 0.2)..(0.6, 0.6): (u, v) maps to 0.2 + 0.4 (u, v).
    void useMask(MaskShape shape, bool locked = false) {
        // The surface replaces the far one and becomes active, so mask() can rely on it being
        // first in the list.
        Scene scene = *store.scene();
        Surface s = *surface("m", quad(0.2, 0.2, 0.6, 0.6), shape);
        s.locked = locked;
        scene.surfaces = {std::make_shared<const Surface>(s)};
        scene.activeSurfaceId = "m";
        store.dispatch(action::LoadScene{scene});
    }
    static Point out(Point uv) { return {0.2 + 0.4 * uv.x, 0.2 + 0.4 * uv.y}; }
    // Call useMask first. The reference points into the scene the store holds at the moment, so a
    // test that compares across an edit copies what it needs beforehand.
    const SurfaceMask& mask() const { return *store.scene()->surfaces.front()->mask; }
};

TEST_F(MaskEditTest, VertexDragWorksInTheSurfacesOwnSpaceAndKeepsTheMasksSettings) {
    useMask(square(0.25, 0.25, 0.75, 0.75));
    const std::size_t start = steps();
    press(px(out({0.25, 0.25})));
    move(px(out({0.3, 0.3})));
    move(px(out({0.3, 0.35})));
    release(px(out({0.3, 0.35})));
    // The pointer moved in output space, to (0.32, 0.34), but the stored vertex must come back as
    // (0.3, 0.35) in the surface's space.
    expectNear(std::get<PolygonShape>(mask().shape).points[0], {0.3, 0.35}, "vertex in (u, v)");
    EXPECT_EQ(mask().feather, 0.25);
    EXPECT_TRUE(mask().invert);
    EXPECT_EQ(steps(), start + 1);
}

TEST_F(MaskEditTest, CentreDragAndAltDragMoveTheShape) {
    useMask(CircleShape{0.5, 0.5, 0.2});
    drag(px(out({0.5, 0.5})), px(out({0.6, 0.5})));
    auto c = std::get<CircleShape>(mask().shape);
    EXPECT_NEAR(c.cx, 0.6, 1e-9);
    EXPECT_NEAR(c.r, 0.2, 1e-12);
    // The press at (0.5, 0.5) is no longer on the centre, which moved to (0.6, 0.5), but is still
    // inside the radius of 0.2. With Alt the whole circle moves by the pointer's offset, so cx
    // stays 0.6 instead of jumping to the pointer.
    drag(px(out({0.5, 0.5})), px(out({0.5, 0.6})), Qt::AltModifier);
    c = std::get<CircleShape>(mask().shape);
    EXPECT_NEAR(c.cx, 0.6, 1e-9);
    EXPECT_NEAR(c.cy, 0.6, 1e-9);
}

TEST_F(MaskEditTest, SizeHandleSendsARadiusAndTangentsTakeTheAccent) {
    useMask(RectShape{0.5, 0.5, 0.4, 0.2, 0.0});
    drag(px(out({0.7, 0.5})), px(out({0.8, 0.5})));
    const auto r = std::get<RectShape>(mask().shape);
    // The handle ends 0.3 from the centre in (u, v), which makes both sides 0.6.
    EXPECT_NEAR(r.w, 0.6, 1e-9);
    EXPECT_NEAR(r.h, 0.6, 1e-9);
    EXPECT_EQ(mask().feather, 0.25);

    useMask(BezierShape{{{{0.3, 0.3}, {0.2, 0.3}, {0.4, 0.3}}, corner({0.7, 0.3}), corner({0.5, 0.7})}});
    const QImage image = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(QColor::fromRgba(image.pixel(px(out({0.4, 0.3})))), kAccent);
}

TEST_F(MaskEditTest, CrossingEditsAreRefusedAndUnmappablePointersIgnored) {
    useMask(square(0.25, 0.25, 0.75, 0.75));
    const MaskShape before = mask().shape;
    press(px(out({0.25, 0.25})));
    // At (0.9, 0.5) the vertex is past the right edge at u = 0.75, and its edge back to (0.25,
    // 0.75) would cut through that edge.
    move(px(out({0.9, 0.5})));
    EXPECT_EQ(mask().shape, before);
    EXPECT_EQ(overlay->invalidSurface(), "m");
    release(px(out({0.9, 0.5})));
    EXPECT_FALSE(overlay->invalidSurface());

    // The corners lose their homography in the middle of a drag.
    press(px(out({0.25, 0.25})));
    // The first three corners now lie on the line y = 0.2, so the output can no longer be mapped
    // back to (u, v). The move and release that follow have no mask position and must leave the
    // shape as it was.
    store.dispatch(action::SetSurfacePoints{"m", {{0.2, 0.2}, {0.4, 0.2}, {0.6, 0.2}, {0.2, 0.6}}, false, false});
    move(px({0.35, 0.4}));
    release(px({0.35, 0.4}));
    EXPECT_EQ(mask().shape, before);
}

TEST_F(MaskEditTest, LockedSurfaceShowsNoMaskHandles) {
    useMask(square(0.25, 0.25, 0.75, 0.75), true);
    const SurfaceMask before = mask();
    drag(px(out({0.25, 0.25})), px(out({0.3, 0.35})));
    doubleClick(px(out({0.75, 0.75})));
    EXPECT_EQ(mask().shape, before.shape);
}

} // namespace

TEST_F(ShapeEditTest, OtherZonesShowHandlesThatSelectAndDrag) {
    // "z" is active; "other" is not, yet its vertex can be taken directly.
    useZones({zone("z", square(0.1, 0.1, 0.3, 0.3)), zone("other", square(0.5, 0.5, 0.7, 0.7)),
              zone("shut", square(0.5, 0.1, 0.7, 0.3), true)});
    const std::size_t start = steps();
    // Takes the bottom right vertex of a zone that is not active. One drag both selects the zone
    // and moves the vertex, in a single step.
    drag(px({0.7, 0.7}), px({0.75, 0.8}));
    EXPECT_EQ(store.scene()->activeMaskId, "other");
    expectNear(std::get<PolygonShape>(shapeOf("other")).points[2], {0.75, 0.8}, "dragged vertex");
    EXPECT_EQ(steps(), start + 1);
    // A locked zone shows no handles: its corner does not move.
    const MaskShape shut = shapeOf("shut");
    drag(px({0.7, 0.1}), px({0.8, 0.05}));
    EXPECT_EQ(shapeOf("shut"), shut);
}
