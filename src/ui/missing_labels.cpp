#include "ui/missing_labels.hpp"

#include "ui/missing_media.hpp"
#include "ui/theme.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <set>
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
    bool any = false;
    for (const auto& s : scene_->surfaces) {
        const SurfaceSource* source = s->source.get();
        const auto it = missing_.find(source);
        const bool gone = it != missing_.end() ? it->second : sourceFileMissing(*source);
        kept[source] = gone;
        any = any || gone;
    }
    const bool changed = kept != missing_ || any;
    missing_ = std::move(kept);
    if (changed) update();
}

std::vector<std::string> MissingLabels::missingSurfaces() const {
    std::vector<std::string> ids;
    for (const auto& s : scene_->surfaces) {
        const auto it = missing_.find(s->source.get());
        if (s->visible && it != missing_.end() && it->second) ids.push_back(s->id);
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
    const std::vector<std::string> ids = missingSurfaces();
    if (ids.empty()) return;
    const std::set<std::string> gone(ids.begin(), ids.end());
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing, true);
    const auto at = [this](Point p) { return QPointF(p.x * width(), p.y * height()); };
    std::vector<std::pair<QPolygonF, QString>> labels;
    for (const auto& s : scene_->surfaces) {
        if (!gone.count(s->id)) continue;
        QPolygonF quad;
        for (const Point& c : {s->points.p0, s->points.p1, s->points.p2, s->points.p3}) quad << at(c);
        g.setPen(Qt::NoPen);
        g.setBrush(Qt::black);
        g.drawPolygon(quad);
        labels.emplace_back(quad, QStringLiteral("%1\nFichier introuvable : %2").arg(QString::fromStdString(s->name), QString::fromStdString(s->source->name)));
    }
    // The names after every fill: a surface above another does not hide
    // the name of the one below.
    QFont font = g.font();
    font.setPixelSize(14);
    g.setFont(font);
    g.setPen(theme::kText);
    for (const auto& [quad, text] : labels) {
        g.setClipRegion(QRegion(quad.toPolygon()));
        g.drawText(quad.boundingRect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
}

} // namespace velmora
