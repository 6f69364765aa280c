#pragma once

// The active zone's shape settings, under the zone rows (`mask-editor`):
// "FORME - {name}", the shape-kind buttons, the radius of squares and
// circles, and the gesture hint. A kind change converts the shape (same
// centre, about the same size); the current kind changes nothing.
//
// Threading: interface thread only.

#include "scene/records.hpp"

#include <QFrame>

#include <string>

class QLabel;

namespace velmora {

class MaskSliderRow;
class SceneStore;
class ShapeKindButtons;

class ZoneEditor : public QFrame {
    Q_OBJECT
public:
    ZoneEditor(SceneStore& store, QWidget* parent);

    // Updates in place: a radius being dragged keeps its slider.
    void showZone(const ExclusionZone& zone);

    ShapeKindButtons* kinds() const { return kinds_; }
    MaskSliderRow* radius() const { return radius_; }

private:
    // The zone as stored now, or null when it has gone.
    ZonePtr storedZone() const;
    void pickKind(ShapeKind kind);
    void setRadius(int percent);

    SceneStore& store_;
    std::string id_;
    QLabel* title_ = nullptr;
    ShapeKindButtons* kinds_ = nullptr;
    MaskSliderRow* radius_ = nullptr;
};

} // namespace velmora
