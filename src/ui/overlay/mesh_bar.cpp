/*
 * Shows the mesh tool's state as a row of buttons and passes clicks back to the tool. Clicks go
 * straight to MeshTool, and nothing here changes the mesh itself. In the other direction
 * showTarget reads the tool and the surface, compares them with what was last shown, and refreshes
 * the widgets when something differs. The bar keeps its layout's size and returns to its parent's
 * corner whenever that size changes.
 */
#include "ui/overlay/mesh_bar.hpp"

#include "scene/records.hpp"
#include "ui/overlay/mesh_tool.hpp"
#include "ui/theme.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace velmora {

MeshBar::MeshBar(MeshTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    setObjectName(QStringLiteral("mesh-bar"));
    // A plain QWidget subclass does not paint a style sheet's background or border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#mesh-bar { background: %1; border: 1px solid %2; border-radius: 4px; }"
                                 "#mesh-bar QPushButton { color: %3; background: transparent; border: 1px solid %2;"
                                 " border-radius: 3px; padding: 3px 8px; }"
                                 "#mesh-bar QPushButton:checked { color: %1; background: %4; border-color: %4; }"
                                 "#mesh-bar QPushButton:hover { border-color: %4; }"
                                 "#mesh-bar QPushButton:disabled { color: %2; }"
                                 "#mesh-bar QLabel { color: %3; padding: 0 4px; }")
                      .arg(theme::kPanel.name(), theme::kIdleLine.name(), theme::kText.name(), theme::kAccent.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    mesh_ = add(QStringLiteral("Maillage"), "mesh-toggle",
                QStringLiteral("Maillage : déformer la surface par une grille de points (5 × 5 au départ). Maj+clic ou un cadre "
                               "choisit plusieurs points, Alt+glisser déplace une rangée ou une colonne, Ctrl+flèches les pousse."));
    mesh_->setCheckable(true);
    row->addWidget(mesh_);
    // The layout holds the bar at its size hint, so showing or hiding details_ resizes it and
    // resizeEvent moves it back to its corner.
    row->setSizeConstraint(QLayout::SetFixedSize);
    // The counts on one line, the mesh as a whole on the next, so that the
    // bar stays clear of the side panel on a small window.
    details_ = new QWidget(this);
    auto* lines = new QVBoxLayout(details_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* counts = new QHBoxLayout;
    auto* whole = new QHBoxLayout;
    for (QHBoxLayout* line : {counts, whole}) {
        line->setSpacing(4);
        lines->addLayout(line);
    }
    row->addWidget(details_);
    // Keeps the toggle level with the first line; otherwise it would be centred against the two
    // lines of details_.
    row->setAlignment(mesh_, Qt::AlignTop);
    counts_ = new QLabel(details_);
    counts_->setObjectName(QStringLiteral("mesh-counts"));
    fewerColumns_ = add(QStringLiteral("− colonne"), "mesh-fewer-columns", QStringLiteral("Une colonne de points en moins (la forme est gardée)"));
    moreColumns_ = add(QStringLiteral("+ colonne"), "mesh-more-columns", QStringLiteral("Une colonne de points en plus (la forme est gardée)"));
    fewerRows_ = add(QStringLiteral("− rangée"), "mesh-fewer-rows", QStringLiteral("Une rangée de points en moins (la forme est gardée)"));
    moreRows_ = add(QStringLiteral("+ rangée"), "mesh-more-rows", QStringLiteral("Une rangée de points en plus (la forme est gardée)"));
    straight_ = add(QStringLiteral("Droit"), "mesh-straight", QStringLiteral("Droit : des cases droites au lieu de bords courbes"));
    straight_->setCheckable(true);
    reset_ = add(QStringLiteral("Réinitialiser le maillage"), "mesh-reset", QStringLiteral("Remet les points à leur grille régulière"));
    remove_ = add(QStringLiteral("Retirer le maillage"), "mesh-remove", QStringLiteral("Retire le maillage : l'image reprend ses quatre coins"));
    counts->addWidget(counts_);
    // The buttons were made as children of the bar; adding them to a layout inside details_ moves
    // them under it, so hiding details_ hides them all.
    for (QPushButton* b : {fewerColumns_, moreColumns_, fewerRows_, moreRows_, straight_}) counts->addWidget(b);
    whole->addStretch(1);
    whole->addWidget(reset_);
    whole->addWidget(remove_);

    // toggled also fires when the state is set from code, which is why showTarget blocks signals
    // before it calls setChecked.
    connect(mesh_, &QPushButton::toggled, this, [this](bool on) { tool_.setEditing(on); });
    connect(fewerColumns_, &QPushButton::clicked, this, [this] { tool_.changeCounts(-1, 0); });
    connect(moreColumns_, &QPushButton::clicked, this, [this] { tool_.changeCounts(1, 0); });
    connect(fewerRows_, &QPushButton::clicked, this, [this] { tool_.changeCounts(0, -1); });
    connect(moreRows_, &QPushButton::clicked, this, [this] { tool_.changeCounts(0, 1); });
    // The button says "straight" and the tool stores "smooth", so the state is inverted here and
    // again in showTarget.
    connect(straight_, &QPushButton::clicked, this, [this](bool on) { tool_.setSmooth(!on); });
    connect(reset_, &QPushButton::clicked, this, [this] { tool_.reset(); });
    connect(remove_, &QPushButton::clicked, this, [this] { tool_.remove(); });
    details_->hide();
    hide();
}

// Makes and names a button but puts it in no layout; the constructor does that afterwards.
QPushButton* MeshBar::add(const QString& text, const char* name, const QString& tip) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(text);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard where it was, so Ctrl+arrows keep nudging.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Gathers all that the bar displays into one record first, then touches the widgets only if the
// record changed. A value newly displayed here must also go into Shown, or the bar keeps an old
// one.
void MeshBar::showTarget(const Surface* surface) {
    Shown now;
    now.editing = tool_.editing();
    now.target = surface != nullptr;
    if (surface) {
        // For a surface without a stored mesh this is the tool's default mesh, so the counts can
        // be read before anything is stored.
        const WarpMesh mesh = tool_.meshOf(*surface);
        now.stored = surface->warp != nullptr;
        now.even = !surface->warp || isEvenWarpMesh(*surface->warp);
        now.smooth = mesh.smooth;
        now.columns = mesh.columns;
        now.rows = mesh.rows;
    }
    // shown_ is empty before the first call, so that call always refreshes.
    if (shown_ == now) return;
    shown_ = now;
    if (mesh_->isChecked() != tool_.editing()) {
        const QSignalBlocker quiet(mesh_);
        mesh_->setChecked(tool_.editing());
    }
    const bool on = tool_.editing() && surface != nullptr;
    details_->setVisible(on);
    if (on) {
        const WarpMesh mesh = tool_.meshOf(*surface);
        counts_->setText(QStringLiteral("%1 × %2").arg(mesh.columns).arg(mesh.rows));
        counts_->setAccessibleName(QStringLiteral("%1 colonnes, %2 rangées").arg(mesh.columns).arg(mesh.rows));
        fewerColumns_->setEnabled(mesh.columns > kWarpMinCount);
        moreColumns_->setEnabled(mesh.columns < kWarpMaxCount);
        fewerRows_->setEnabled(mesh.rows > kWarpMinCount);
        moreRows_->setEnabled(mesh.rows < kWarpMaxCount);
        // Equal values mean the button is out of step: checked stands for straight, so checked
        // with a smooth mesh is a contradiction.
        if (straight_->isChecked() == mesh.smooth) {
            const QSignalBlocker quiet(straight_);
            straight_->setChecked(!mesh.smooth);
        }
        // An evenly spaced mesh has nothing to reset, yet if it is stored it can still be removed.
        reset_->setEnabled(surface->warp && !isEvenWarpMesh(*surface->warp));
        remove_->setEnabled(surface->warp != nullptr);
    }
    adjustSize();
}

// Keeps 16 pixels to the right and bottom edges: a 300 × 70 bar in a 1280 × 720 parent goes to
// (964, 634).
void MeshBar::place() {
    if (const QWidget* p = parentWidget()) move(p->width() - width() - 16, p->height() - height() - 16);
}

// Covers changes of the bar's own size only; when the parent is resized, place() has to be called
// from outside.
void MeshBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace velmora
