/*
 * Offers the mask shape kinds as a row of buttons with a gesture hint below. A click only reports
 * the kind through the callback; the buttons change when showShape is called with a shape, which
 * sets the checked button and rebuilds the hint. The hint has a short visible line and a full text
 * used as tooltip and accessible name, both derived from the shape.
 */
#include "ui/panels/shape_kind_buttons.hpp"

#include "ui/panels/icons.hpp"
#include "ui/panels/row_widgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The order of the row from left to right. Buttons are stored by enum value, not by position here,
// so reordering this list only moves them on screen.
constexpr std::array<ShapeKind, 4> kKinds = {ShapeKind::Rect, ShapeKind::Circle, ShapeKind::Polygon, ShapeKind::Bezier};

// The current kind is shown, never toggled by the click itself: the next
// shape shown decides.
class KindButton final : public QToolButton {
public:
    explicit KindButton(QWidget* parent) : QToolButton(parent) { setCheckable(true); }

protected:
    // The base class flips the checked state here before clicked() is sent; with an empty body
    // clicked() still comes and setChecked() still works.
    void nextCheckState() override {}
};

QString iconName(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::Rect: return QStringLiteral("Square");
    case ShapeKind::Circle: return QStringLiteral("Circle");
    case ShapeKind::Polygon: return QStringLiteral("Polygon");
    case ShapeKind::Bezier: return QStringLiteral("Bezier");
    }
    return {};
}

QString kindGestures(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::Polygon:
        return QStringLiteral("Glisser un sommet pour le déplacer. Double-clic sur un sommet pour le retirer (3 minimum), "
                              "sur une arête pour en ajouter un (16 maximum).");
    case ShapeKind::Bezier:
        return QStringLiteral("Glisser une ancre (ses deux poignées suivent) ou une poignée tangente. Double-clic sur une "
                              "ancre pour la retirer (3 minimum), sur le contour pour en ajouter une (16 maximum).");
    case ShapeKind::Rect:
    case ShapeKind::Circle: break;
    }
    // Square and circle share this text, since both are edited with one centre handle and one on
    // the outline.
    return QStringLiteral("Glisser la poignée centrale pour déplacer, celle du contour pour redimensionner.");
}

} // namespace

QString shapeKindLabel(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::Rect: return QStringLiteral("Carré");
    case ShapeKind::Circle: return QStringLiteral("Cercle");
    case ShapeKind::Polygon: return QStringLiteral("Polygone");
    case ShapeKind::Bezier: return QStringLiteral("Bézier");
    }
    return {};
}

QString shapeKindTitle(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::Polygon: return QStringLiteral("Polygone (tracé libre, double-clic sur le contour pour ajouter un sommet)");
    case ShapeKind::Bezier: return QStringLiteral("Bézier (contour à ancres et poignées tangentes)");
    case ShapeKind::Rect:
    case ShapeKind::Circle: break;
    }
    return shapeKindLabel(kind);
}

// A polygon with 5 points gives "5 sommets · Alt+glisser pour déplacer"; a square or circle has no
// points to count and gets the second part alone.
QString compactGestureHint(const MaskShape& shape) {
    QString count;
    if (const auto* polygon = std::get_if<PolygonShape>(&shape)) count = QStringLiteral("%1 sommets · ").arg(polygon->points.size());
    if (const auto* bezier = std::get_if<BezierShape>(&shape)) count = QStringLiteral("%1 ancres · ").arg(bezier->anchors.size());
    return count + QStringLiteral("Alt+glisser pour déplacer");
}

// `whole` ends the sentence as it stands, so the caller supplies its article and final
// punctuation.
QString fullGestureHint(const MaskShape& shape, const QString& whole) {
    return kindGestures(shapeKind(shape)) + QStringLiteral(" Alt+glisser à l'intérieur du contour déplace ") + whole;
}

ShapeKindButtons::ShapeKindButtons(QString whole, std::function<void(ShapeKind)> onPick, QWidget* parent)
    : QWidget(parent), whole_(std::move(whole)), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("shape-kinds"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (const ShapeKind kind : kKinds) {
        auto* b = new KindButton(this);
        b->setObjectName(QStringLiteral("shape-kinds__button"));
        b->setText(shapeKindLabel(kind));
        b->setIcon(icons::icon(iconName(kind)));
        b->setIconSize(QSize(16, 16));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setCursor(Qt::PointingHandCursor);
        describe(b, shapeKindLabel(kind), shapeKindTitle(kind));
        // The kind is captured by value, since the loop variable is gone when the click comes.
        // Clicking the kind already shown calls onPick_ too, and onPick_ must hold a function.
        connect(b, &QToolButton::clicked, this, [this, kind] { onPick_(kind); });
        row->addWidget(b);
        buttons_[static_cast<std::size_t>(kind)] = b;
    }
    layout_->addLayout(row);

    auto* hint = new QFrame(this);
    hint->setObjectName(QStringLiteral("shape-hint"));
    auto* hintLayout = new QHBoxLayout(hint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(6);
    hintText_ = new QLabel(hint);
    hintText_->setObjectName(QStringLiteral("shape-hint__text"));
    hintText_->setTextFormat(Qt::PlainText);
    hintMarker_ = new QLabel(QStringLiteral("?"), hint);
    hintMarker_->setObjectName(QStringLiteral("shape-hint__marker"));
    hintMarker_->setAlignment(Qt::AlignCenter);
    hintLayout->addWidget(hintText_);
    hintLayout->addWidget(hintMarker_);
    hintLayout->addStretch(1);
    hint_ = hint;
    layout_->addWidget(hint_);
}

void ShapeKindButtons::showShape(const MaskShape& shape) {
    const ShapeKind current = shapeKind(shape);
    // The buttons are not exclusive among themselves, so each is set on every call; this is what
    // clears the previous kind.
    for (const ShapeKind kind : kKinds) {
        QToolButton* b = button(kind);
        b->setChecked(kind == current);
        setModifier(b, "current", kind == current);
    }
    const QString compact = compactGestureHint(shape);
    if (hintText_->text() != compact) hintText_->setText(compact);
    const QString full = fullGestureHint(shape, whole_);
    describe(hint_, full, full);
    // The pointer rests on the words or the marker, not on the frame around them.
    hintText_->setToolTip(full);
    hintMarker_->setToolTip(full);
}

// Index 0 is the button row and the hint comes after it, so the widget lands between them. A
// second call would put its widget above the first one's. The layout makes the widget a child of
// this one, which then owns it.
void ShapeKindButtons::setMiddle(QWidget* widget) { layout_->insertWidget(1, widget); }

} // namespace velmora
