#pragma once

// The editing overlay laid over the output: surface edges, zone outlines and
// corner handles, corner drags, Alt-drag translation and click selection.
// It holds no scene data of its own: it draws the scene it was last given
// and reports every change through its callbacks, which the main window
// turns into actions. A drag reports its first change with the continuation
// flag false and the following ones true, so that the history keeps one step
// per drag.
//
// Its tools live beside it in src/ui/overlay/: the shape editing of zones
// and masks (shape_tool.cpp, part of this class) and the mesh editing
// (MeshTool, with its MeshBar).
//
// Threading: interface thread only.

#include "scene/records.hpp"
#include "ui/corner_handle.hpp"
#include "ui/overlay/mesh_tool.hpp"
#include "ui/shape_handles.hpp"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace velmora {

class CanvasOverlay;
class MeshBar;

class CanvasOverlay : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // surface id, its four corners, continuation flag
        std::function<void(const std::string&, const SurfacePoints&, bool)> onPointsChange;
        std::function<void(const std::string&)> onSelectSurface;
        // surface id, corner index 0..3
        std::function<void(const std::string&, int)> onSurfacePointGrab;
        std::function<void(const std::string&, int)> onSurfacePointActivate;
        std::function<void(const std::string&)> onSelectMask;
        // Shape edits. The flag is the continuation flag of a drag, false
        // for a double-click edit (each one its own undo step).
        // zone id, its new shape
        std::function<void(const std::string&, const MaskShape&, bool)> onMaskZoneShapeChange;
        // surface id, then the new centre / size / vertices / anchors of its mask's shape
        std::function<void(const std::string&, double, double, bool)> onMaskShapeCenterChange;
        std::function<void(const std::string&, double, bool)> onMaskShapeRadiusChange;
        std::function<void(const std::string&, const std::vector<Point>&, bool)> onMaskShapePolygonChange;
        std::function<void(const std::string&, const std::vector<BezierAnchor>&, bool)> onMaskShapeBezierChange;
        // surface id, its new warp mesh (nothing: removed), continuation flag
        std::function<void(const std::string&, const std::optional<WarpMesh>&, bool)> onMeshChange;
    };

    static constexpr double kCornerMin = -0.5;
    static constexpr double kCornerMax = 1.5;
    static constexpr double kSnapRadiusPx = 10.0;
    static constexpr double kHitRadiusPx = 16.0;

    explicit CanvasOverlay(Callbacks callbacks, QWidget* parent = nullptr);
    ~CanvasOverlay() override;

    void setScene(ScenePtr scene);
    const ScenePtr& scene() const { return scene_; }

    bool dragging() const { return drag_.has_value(); }
    bool continuation() const { return continuation_; }
    // The owners whose last vertex, anchor or tangent edit was refused
    // because the outline would cross itself; cleared by the next accepted
    // edit, the release that ends a drag and the next press.
    const std::optional<std::string>& invalidZone() const { return invalidZone_; }
    const std::optional<std::string>& invalidSurface() const { return invalidSurface_; }

    // An area where a widget under the overlay shows through (the welcome
    // card): the frames' edges are not drawn over it. Handles and shapes
    // still are, and only they should take the pointer there.
    void setCoveredArea(const QRect& area);
    // The part of `area` where a press goes to a handle or a shape: corner
    // handles and their labels, shape handles and edges, the insides of
    // zones and of the mask.
    QRegion pointerRegion(const QRect& area) const;

    // Whether a press at `position` takes a surface's corner handle.
    bool cornerAt(QPointF position) const { return handleAt(position).has_value(); }

    // The handle proxies carrying focus and the accessible names; the full
    // handles of the active surface come first, p0 to p3.
    const std::vector<CornerHandle*>& handles() const { return handles_; }

    // The mesh editing ("Maillage") and its buttons.
    MeshTool& meshTool() { return mesh_; }
    MeshBar& meshBar() const { return *meshBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CornerHandle;

    struct HandleRef {
        std::string surfaceId;
        int corner = 0;
        friend bool operator==(const HandleRef&, const HandleRef&) = default;
    };
    // An editable shape as shown: an exclusion zone (output space) or the
    // active surface's mask (its (u, v) space, through its homography).
    struct ShapeOwner {
        bool zone = true;
        std::string id; // zone id or surface id
        MaskShape shape;
        std::optional<std::array<double, 9>> forward; // masks: (u, v) to output, a Homography
    };
    struct Drag {
        enum class Kind { SurfacePoint, SurfaceTranslate, ShapeHandle, ShapeTranslate } kind = Kind::SurfacePoint;
        std::string surfaceId; // or the zone id of a zone shape drag
        int corner = 0;
        Point offset;      // pointer minus grabbed point at the start
        Point startCursor; // translation, in the owner's space
        SurfacePoints originalPoints;
        bool zone = false; // shape drags: a zone's, else the mask's
        ShapePart part = ShapePart::Centre;
        int index = 0;
        MaskShape originalShape;
    };

    Point toNormalized(QPointF position) const;
    QPointF toWidget(Point p) const;
    QRect changedArea(const Scene& before, const Scene& after) const;
    SurfacePtr surface(const std::string& id) const;
    std::optional<HandleRef> handleAt(QPointF position) const;
    void movePoint(const Drag& drag, Point pointer);
    std::optional<ShapeOwner> activeZoneOwner() const;
    // Every unlocked zone but the active one: their handles lie under the
    // active surface's corners and above the other surfaces' corners.
    std::vector<ShapeOwner> otherZoneOwners() const;
    std::optional<ShapeOwner> maskOwner() const;
    std::optional<QPointF> shapeToWidget(const ShapeOwner& owner, Point p) const;
    std::optional<Point> pointerToShape(bool zone, const std::string& id, QPointF position) const;
    std::optional<MaskShape> currentShape(bool zone, const std::string& id) const;
    std::vector<ShapeElement> elementsOf(const ShapeOwner& owner) const;
    bool pressShape(const ShapeOwner& owner, QPointF position);
    void moveShape(const Drag& drag, QPointF position);
    void editedShape(bool zone, const std::string& id, const MaskShape& shape, bool sizeChange, bool fromDrag);
    void accepted(bool zone, const std::string& id, const MaskShape& shape, bool fromDrag);
    void refuse(bool zone, const std::string& id);
    void paintShape(QPainter& g, const ShapeOwner& owner, bool handles) const;
    void report(const std::string& surfaceId, const SurfacePoints& points);
    void endDrag();
    void syncHandles();
    void updateCursor();
    void activate(const HandleRef& handle);
    void focused(const HandleRef& handle);
    void syncMeshBar();
    void traceBentOutlines();

    Callbacks callbacks_;
    ScenePtr scene_;
    std::optional<Drag> drag_;
    bool continuation_ = false;
    bool grabbing_ = false;
    std::optional<HandleRef> hovered_;
    std::optional<ShapePart> hoveredShape_;
    std::optional<std::string> invalidZone_;
    std::optional<std::string> invalidSurface_;
    std::vector<CornerHandle*> handles_;
    QRect covered_;
    // Zone outlines flattened once per change of the zone list.
    std::vector<ZonePtr> zoneOutlinesOf_;
    std::vector<std::vector<Point>> zoneOutlines_;
    // Bent surfaces' edges on the output, traced again only for a record
    // that changed; one entry a surface, in scene order.
    std::vector<std::pair<SurfacePtr, std::vector<Point>>> bentOutlines_;
    MeshTool mesh_;
    MeshBar* meshBar_ = nullptr;
    bool meshGrab_ = false;
    bool meshHover_ = false;
};

// Reads corner i (0..3) of a surface, and replaces it.
Point cornerOf(const SurfacePoints& points, int corner);
SurfacePoints withCorner(SurfacePoints points, int corner, Point p);

} // namespace velmora
