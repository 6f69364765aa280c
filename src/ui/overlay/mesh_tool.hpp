#pragma once

// The overlay's mesh editing ("Maillage"): the active surface's warp mesh
// points drawn where they land on the output, dragged one by one, selected
// by Shift+click or a rubber band and dragged or nudged together, whole rows
// or columns Alt-dragged, counts changed by resampling, the mesh set back to
// its even grid or removed.
//
// A surface without a mesh shows the even kDefaultMeshCount × kDefaultMeshCount
// grid; its first edit stores that grid with the edit, so showing the points
// changes nothing in the document. Every gesture reports its first change
// with the continuation flag false and the following ones true: one undo
// step a gesture.
//
// The tool holds no scene data of its own beyond the scene it was last
// given; the canvas overlay forwards its presses, moves, releases and
// painting, and the window its nudges.
//
// Threading: interface thread only.

#include "geometry/homography.hpp"
#include "scene/records.hpp"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <set>
#include <string>

class QPainter;

namespace velmora {

inline constexpr int kDefaultMeshCount = 5;

class MeshTool {
public:
    struct Callbacks {
        // surface id, its new mesh (nothing: removed), continuation flag
        std::function<void(const std::string&, const std::optional<WarpMesh>&, bool)> onMeshChange;
        // the editing was switched on or off, or the selection changed
        std::function<void()> onChanged;
    };

    static constexpr double kPointHitPx = 9.0;
    // How far an Alt-drag goes before its direction picks the row or the column.
    static constexpr double kLineChoicePx = 4.0;

    explicit MeshTool(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

    void setEditing(bool on);
    bool editing() const { return editing_; }

    // `size`: the canvas in pixels, output coordinates 0..1 across it.
    void setScene(ScenePtr scene, QSizeF size);

    // The surface whose points are edited: the active one, visible and not
    // locked, while editing is on.
    SurfacePtr target() const;
    // Its mesh, or the even default grid when it has none.
    WarpMesh meshOf(const Surface& surface) const;

    // Pointer gestures; a press returns whether the tool takes it.
    bool press(QPointF position, bool shift, bool alt);
    void move(QPointF position);
    void release();
    bool gestureUnderway() const { return gesture_.has_value(); }
    void cancel();

    // Moves the selected points by (dx, dy) in output coordinates (the
    // corners' nudge steps), one undo step; false when nothing is selected.
    bool nudge(double dx, double dy);

    // Resamples to other counts (3..17), keeping the shape.
    void changeCounts(int columnDelta, int rowDelta);
    void setSmooth(bool smooth);
    void reset();
    void remove();

    const std::set<int>& selection() const { return selection_; }
    // Whether a press here would take one of the target's points.
    bool pointAt(QPointF position) const { return nodeAt(position).has_value(); }
    // Node (i, j) of the target on the canvas, in pixels.
    std::optional<QPointF> nodePosition(int column, int row) const;
    // The pixels a repaint of the target's points needs, grown for handles.
    QRectF paintBounds() const;

    void paint(QPainter& g) const;

private:
    struct Gesture {
        enum class Kind { Points, Line, Band } kind = Kind::Points;
        std::string surfaceId;
        WarpMesh original;
        Point startUv;       // pointer in (u, v) at the press
        QPointF startPixel;  // pointer on the canvas at the press
        QPointF nowPixel;
        int node = 0;        // the grabbed node (points and line drags)
        bool lineChosen = false;
        bool additive = false; // Shift held: the selection grows
        std::set<int> before;  // band: the selection at the press
    };

    std::optional<Homography> forward(const Surface& s) const;
    std::optional<Point> toUv(const Surface& s, QPointF position) const;
    std::optional<int> nodeAt(QPointF position) const;
    void moveSelection(const Gesture& gesture, Point uv);
    void report(const std::string& id, const std::optional<WarpMesh>& mesh, bool continuing);
    void changed();
    void followTarget();

    Callbacks callbacks_;
    ScenePtr scene_;
    QSizeF size_;
    bool editing_ = false;
    std::string selectionOf_; // surface id and mesh shape the selection is about
    int selectionColumns_ = 0, selectionRows_ = 0;
    std::set<int> selection_;
    std::optional<Gesture> gesture_;
    bool continuation_ = false;
};

} // namespace velmora
