#pragma once

// The four shape-kind buttons ("Carré", "Cercle", "Polygone", "Bézier") and
// the one-line reminder of the pointer gestures under them. The zone editor
// and the mask panel both show them; only the end of the gesture hint
// differs, naming what Alt+drag moves ("la zone entière." / "la forme
// entière."). The buttons report the kind asked for; deciding whether that
// changes anything is the caller's business.
//
// Threading: interface thread only.

#include "geometry/mask_shape.hpp"

#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace velmora {

// "Carré" ... as the buttons show them; the titles say more for the two free
// outlines.
QString shapeKindLabel(ShapeKind kind);
QString shapeKindTitle(ShapeKind kind);

// "12 sommets · Alt+glisser pour déplacer" (polygon), "4 ancres · …" (Bézier),
// "Alt+glisser pour déplacer" (square, circle).
QString compactGestureHint(const MaskShape& shape);
// The kind's gestures, then "Alt+glisser à l'intérieur du contour déplace "
// and `whole`.
QString fullGestureHint(const MaskShape& shape, const QString& whole);

class ShapeKindButtons : public QWidget {
    Q_OBJECT
public:
    ShapeKindButtons(QString whole, std::function<void(ShapeKind)> onPick, QWidget* parent);

    // Marks the shape's kind current and words the hint for it.
    void showShape(const MaskShape& shape);

    // A widget that belongs between the buttons and the hint (the zone
    // editor's radius row).
    void setMiddle(QWidget* widget);

    QToolButton* button(ShapeKind kind) const { return buttons_[static_cast<std::size_t>(kind)]; }
    QWidget* hint() const { return hint_; }

private:
    QString whole_;
    std::function<void(ShapeKind)> onPick_;
    QVBoxLayout* layout_ = nullptr;
    std::array<QToolButton*, 4> buttons_{};
    QWidget* hint_ = nullptr;
    QLabel* hintText_ = nullptr;
    QLabel* hintMarker_ = nullptr;
};

} // namespace velmora
