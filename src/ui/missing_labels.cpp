#include "ui/missing_labels.hpp"

#include "ui/missing_media.hpp"
#include "ui/theme.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace velmora {

MissingLabels::MissingLabels(SceneStore& store, QWidget& overlay)
    : QWidget(overlay.parentWidget()), store_(store), overlay_(overlay) {
    setObjectName(QStringLiteral("missing-labels"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setGeometry(overlay.geometry());
    stackUnder(&overlay);
    overlay.installEventFilter(this);
    subscription_ = store_.subscribe([this](const AppState& before, const AppState& after) {
        if (before.scene != after.scene) showScene(after.scene);
    });
    showScene(store_.scene());
}

MissingLabels::~MissingLabels() { store_.unsubscribe(subscription_); }

void MissingLabels::showScene(const ScenePtr& scene) {
    // The records of the scene before stay alive while it is compared.
    const ScenePtr previous = std::exchange(scene_, scene);
    std::map<const SurfaceSource*, bool> kept;
    for (const auto& s : scene_->surfaces) {
        const SurfaceSource* source = s->source.get();
        const auto it = missing_.find(source);
        kept[source] = it != missing_.end() ? it->second : sourceFileMissing(*source);
    }
    missing_ = std::move(kept);
    // Only a change of the surfaces drawn, or of those over them, repaints,
    // and only where they were and are: a drag elsewhere costs nothing here.
    std::vector<SurfacePtr> drawn;
    for (auto it = scene_->surfaces.begin(); it != scene_->surfaces.end(); ++it) {
        if (!isMissing(**it)) continue;
        drawn.insert(drawn.end(), it, scene_->surfaces.end());
        break;
    }
    if (drawn == drawn_) return;
    QRegion dirty;
    for (const auto* list : {&drawn_, &drawn}) {
        for (const auto& s : *list) dirty |= quadOf(*s).boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    }
    drawn_ = std::move(drawn);
    update(dirty);
}

bool MissingLabels::isMissing(const Surface& s) const {
    const auto it = missing_.find(s.source.get());
    return s.visible && it != missing_.end() && it->second;
}

QPolygonF MissingLabels::quadOf(const Surface& s) const {
    QPolygonF quad;
    for (const Point& c : {s.points.p0, s.points.p1, s.points.p2, s.points.p3}) quad << QPointF(c.x * width(), c.y * height());
    return quad;
}

std::vector<std::string> MissingLabels::missingSurfaces() const {
    std::vector<std::string> ids;
    for (const auto& s : scene_->surfaces) {
        if (isMissing(*s)) ids.push_back(s->id);
    }
    return ids;
}

bool MissingLabels::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &overlay_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        setGeometry(overlay_.geometry());
        stackUnder(&overlay_);
    }
    return QWidget::eventFilter(watched, event);
}

void MissingLabels::paintEvent(QPaintEvent*) {
    if (drawn_.empty()) return;
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing, true);
    // Each missing surface where the output shows it: surfaces drawn over it
    // that have their picture hide it there.
    std::vector<std::pair<QPainterPath, QString>> labels;
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        const Surface& s = *drawn_[i];
        if (!isMissing(s)) continue;
        QPainterPath shown;
        shown.addPolygon(quadOf(s));
        shown.closeSubpath();
        for (std::size_t k = i + 1; k < drawn_.size(); ++k) {
            if (!drawn_[k]->visible || isMissing(*drawn_[k])) continue;
            QPainterPath over;
            over.addPolygon(quadOf(*drawn_[k]));
            over.closeSubpath();
            shown = shown.subtracted(over);
        }
        g.fillPath(shown, Qt::black);
        labels.emplace_back(shown, QStringLiteral("%1\nFichier introuvable : %2").arg(QString::fromStdString(s.name), QString::fromStdString(s.source->name)));
    }
    // The names after every fill: a missing surface above another does not
    // hide the name of the one below.
    QFont font = g.font();
    font.setPixelSize(14);
    g.setFont(font);
    g.setPen(theme::kText);
    for (const auto& [shown, text] : labels) {
        // In the widest band of the part that shows: a surface over the
        // middle does not hide the name.
        QRect band;
        for (const QRect& r : QRegion(shown.toFillPolygon().toPolygon()))
            if (r.width() * r.height() > band.width() * band.height()) band = r;
        if (band.isEmpty()) continue;
        g.setClipPath(shown);
        g.drawText(QRectF(band).adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
}

} // namespace velmora
