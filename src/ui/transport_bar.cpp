/*
 * Shows play, stop, mute, volume and loop controls and a timeline, and turns their use into
 * callbacks and signals; it plays nothing itself. setState() takes the scene, chooses the video
 * the timeline belongs to and refreshes the widgets, while showVideoTime() and showVideoDuration()
 * feed in reported figures for that video. Seeks from the slider and from seekBy() both go through
 * seekTo(). time_ and duration_ are in seconds, with 0 for an unknown duration, and the slider
 * counts hundredths. An edit under way on the slider keeps reported times from moving it until it
 * is committed or cancelled.
 */
#include "ui/transport_bar.hpp"

#include "ui/theme.hpp"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmora {

namespace {

// A click on the timeline jumps to the clicked place and holds the handle
// there (a drag goes on from it), instead of paging towards the pointer.
class JumpToClickStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The position slider: the user's value stays on it while it is being moved
// and becomes a seek only when the pointer or the key is released, or the
// focus leaves. Seeking on every step would make the decoder chase each pixel
// of a drag.
class SeekSlider final : public QSlider {
public:
    SeekSlider(std::function<void(int)> commit, QWidget* parent)
        : QSlider(Qt::Horizontal, parent), commit_(std::move(commit)) {
        // setStyle() takes no ownership of the style, so making the slider its parent is what
        // frees it.
        auto* style = new JumpToClickStyle;
        style->setParent(this);
        setStyle(style);
        // Emitted for user actions only, never for setValue.
        connect(this, &QAbstractSlider::actionTriggered, this, [this] { editing_ = true; });
        // Pressing the handle without moving it triggers no action, so the press has to start the
        // edit too; otherwise the next time report would pull the handle away from a still
        // pointer.
        connect(this, &QAbstractSlider::sliderPressed, this, [this] { editing_ = true; });
    }
    bool editing() const { return editing_; }
    // Drops the edit without a seek: a release that follows finds nothing to commit. A further
    // move of the slider starts a new edit.
    void cancel() { editing_ = false; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QSlider::mouseReleaseEvent(event);
        // Commits before the focus moves: setFocus() below brings a focusOutEvent(), whose own
        // finish() then finds editing_ already cleared, so one release makes one seek.
        finish();
        // The arrows belong to the window again once the pointer lets go:
        // they seek by 5 s there, where a slider kept focused would eat them.
        // Reached by Tab and moved by keys, the slider keeps them.
        if (hasFocus() && event->buttons() == Qt::NoButton) window()->setFocus(Qt::OtherFocusReason);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QSlider::keyReleaseEvent(event);
        // A held key may send a release with each repeat; skipping those makes one seek when the
        // key is really let go.
        if (!event->isAutoRepeat()) finish();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QSlider::focusOutEvent(event);
        finish();
    }
    // Scrolling the panel over the timeline must not move the video.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

private:
    void finish() {
        if (!editing_) return;
        editing_ = false;
        commit_(value());
    }

    std::function<void(int)> commit_;
    bool editing_ = false;
};

namespace {

constexpr int kStepsPerSecond = 100; // the position moves in steps of 0.01 s

enum class Glyph { Play, Pause, Stop, Sound, Muted, Loop };

// Drawn rather than taken from a font: the speaker and loop signs are missing
// from many system fonts.
void drawGlyph(QPainter& p, Glyph glyph, const QColor& colour) {
    // Coordinates lie on a 16 by 16 grid with y pointing down, the size glyphIcon() prepares; the
    // painter scales them for denser pixmaps.
    p.setRenderHint(QPainter::Antialiasing);
    QPen stroke(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const auto fill = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
    };
    const QPolygonF speaker({{1.5, 6.0}, {4.5, 6.0}, {8.0, 2.5}, {8.0, 13.5}, {4.5, 10.0}, {1.5, 10.0}});
    switch (glyph) {
    case Glyph::Play:
        fill();
        p.drawPolygon(QPolygonF({{4.0, 2.5}, {13.5, 8.0}, {4.0, 13.5}}));
        break;
    case Glyph::Pause:
        fill();
        p.drawRect(QRectF(3.5, 3.0, 3.0, 10.0));
        p.drawRect(QRectF(9.5, 3.0, 3.0, 10.0));
        break;
    case Glyph::Stop:
        fill();
        p.drawRect(QRectF(3.5, 3.5, 9.0, 9.0));
        break;
    case Glyph::Sound:
        fill();
        p.drawPolygon(speaker);
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // these run from -55 to +55 degrees, bulging to the right of the speaker.
        p.drawArc(QRectF(5.5, 5.0, 6.0, 6.0), -55 * 16, 110 * 16);
        p.drawArc(QRectF(3.5, 2.0, 11.0, 12.0), -55 * 16, 110 * 16);
        break;
    case Glyph::Muted:
        fill();
        p.drawPolygon(speaker);
        p.setPen(stroke);
        p.drawLine(QPointF(10.5, 5.5), QPointF(14.5, 10.5));
        p.drawLine(QPointF(14.5, 5.5), QPointF(10.5, 10.5));
        break;
    case Glyph::Loop: {
        // A circle open at the top right, its end an arrowhead turning
        // counter-clockwise.
        constexpr double r = 4.8;
        const QPointF c(8.0, 8.5);
        // The arc starts at 100 degrees and sweeps 300, so it ends at 400, the same as 40, which
        // leaves the gap from 40 to 100. With r = 4.8 the end point is about (11.7, 5.4).
        const double end = 400.0 * std::numbers::pi / 180.0;
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 100 * 16, 300 * 16);
        const QPointF at(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
        const QPointF dir(-std::sin(end), -std::cos(end)); // direction of travel
        const QPointF side(-dir.y(), dir.x());
        fill();
        p.drawPolygon(QPolygonF({at + dir * 3.0, at + side * 2.6, at - side * 2.6}));
        break;
    }
    }
}

QIcon glyphIcon(Glyph glyph, const QColor& colour) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        for (const auto& [mode, c] : {std::pair{QIcon::Normal, colour}, std::pair{QIcon::Disabled, theme::kIdleLine}}) {
            QPixmap pixmap(QSize(16, 16) * ratio);
            // Set before the painter starts: a pixmap of 32 by 32 pixels with ratio 2 is then
            // drawn on in the same 16 by 16 units as the plain one.
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            drawGlyph(painter, glyph, c);
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

QPushButton* transportButton(const char* name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(16, 16));
    // Reached by Tab; a click leaves the focus where it was, so that the
    // focus ring is never mistaken for the loop button's active look.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

void describe(QWidget* w, const QString& label, const QString& tooltip) {
    w->setAccessibleName(label);
    w->setToolTip(tooltip);
}

QLabel* timeLabel(const char* name, QWidget* parent) {
    auto* l = new QLabel(formatTime(0.0), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont mono(theme::monospaceFamily());
    mono.setPixelSize(11);
    l->setFont(mono);
    return l;
}

// Gives null for no id and for an id no longer in the scene, so a remembered id may outlive its
// surface.
SurfacePtr surfaceById(const Scene& scene, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& s : scene.surfaces) {
        if (s->id == *id) return s;
    }
    return nullptr;
}

bool showsVideo(const SurfacePtr& s) { return s && s->source->kind == SourceKind::Video; }

double validTime(double seconds) { return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0; }

// Slider steps of a valid time; a duration too long for the slider ends at its maximum.
int toSteps(double seconds) {
    // The limit is applied in double, before the conversion, which could otherwise overflow. 12.34
    // s gives 1234 steps, and the int maximum is reached after about 248 days.
    return static_cast<int>(std::lround(std::min(seconds * kStepsPerSecond, static_cast<double>(std::numeric_limits<int>::max()))));
}

} // namespace

// ---- rules ----

QString formatTime(double seconds) {
    // Capped far beyond any real media so that the conversion stays defined.
    const double t = std::min(validTime(seconds), 1e12);
    // Seconds are cut, not rounded, and minutes run on past 59: 75.9 s gives 01:15 and 3725 s
    // gives 62:05.
    const auto whole = static_cast<long long>(std::floor(t));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

bool hasSoundtrackFile(const Scene& scene) {
    return scene.audio.source == "file" && scene.audio.path && !scene.audio.path->empty();
}

bool canPlay(const Scene& scene) {
    return hasSoundtrackFile(scene) || std::any_of(scene.surfaces.begin(), scene.surfaces.end(), showsVideo);
}

// Prefers the active surface, then the video last active, then the first video in the list.
// Selecting an image therefore keeps the earlier video on the timeline. Each candidate is looked
// up anew, so one that was deleted or no longer shows a video falls through to the next.
std::optional<std::string> timelineVideoOf(const Scene& scene, const std::optional<std::string>& lastActiveVideo) {
    if (const SurfacePtr active = surfaceById(scene, scene.activeSurfaceId); showsVideo(active)) return active->id;
    if (const SurfacePtr last = surfaceById(scene, lastActiveVideo); showsVideo(last)) return last->id;
    for (const auto& s : scene.surfaces) {
        if (showsVideo(s)) return s->id;
    }
    return std::nullopt;
}

QString timelineLabel(const Scene& scene) {
    if (hasSoundtrackFile(scene)) return QStringLiteral("Bande-son");
    const SurfacePtr active = surfaceById(scene, scene.activeSurfaceId);
    if (!active) return {};
    switch (active->source->kind) {
    case SourceKind::Video: return QStringLiteral("Vidéo");
    case SourceKind::Image: return QStringLiteral("Image");
    case SourceKind::Color: return QStringLiteral("Couleur");
    case SourceKind::Fractal: return QStringLiteral("Fractale");
    case SourceKind::Live: return QStringLiteral("En direct");
    case SourceKind::None: break;
    }
    return QStringLiteral("Vide");
}

// ---- widget ----

TransportBar::TransportBar(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), scene_(std::make_shared<const Scene>()) {
    setObjectName(QStringLiteral("transport"));
    setAttribute(Qt::WA_StyledBackground, true);
    playIcon_ = glyphIcon(Glyph::Play, theme::kText);
    pauseIcon_ = glyphIcon(Glyph::Pause, theme::kText);
    soundIcon_ = glyphIcon(Glyph::Sound, theme::kText);
    mutedIcon_ = glyphIcon(Glyph::Muted, theme::kText);
    loopIcon_ = glyphIcon(Glyph::Loop, theme::kText);
    loopActiveIcon_ = glyphIcon(Glyph::Loop, theme::kAccent);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    play_ = transportButton("transport__play", this);
    play_->setProperty("velmoraRemote", QStringLiteral("/velmora/play")); // for MIDI learn
    connect(play_, &QPushButton::clicked, this, [this] { callbacks_.onTogglePlaying(); });
    stop_ = transportButton("transport__stop", this);
    stop_->setIcon(glyphIcon(Glyph::Stop, theme::kText));
    describe(stop_, QStringLiteral("Stop"), QStringLiteral("Arrêter et revenir au début"));
    connect(stop_, &QPushButton::clicked, this, [this] { callbacks_.onStop(); });
    mute_ = transportButton("transport__mute", this);
    connect(mute_, &QPushButton::clicked, this, [this] { callbacks_.onToggleMute(); });
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QStringLiteral("transport__volume"));
    volume_->setAccessibleName(QStringLiteral("Volume"));
    volume_->setRange(0, 100);
    volume_->setPageStep(10);
    connect(volume_, &QSlider::valueChanged, this, [this](int v) { callbacks_.onVolume(v / 100.0); });
    loop_ = transportButton("transport__loop", this);
    connect(loop_, &QPushButton::clicked, this, [this] { callbacks_.onToggleLoop(); });
    buttons->addWidget(play_);
    buttons->addWidget(stop_);
    buttons->addSpacing(8);
    buttons->addWidget(mute_);
    buttons->addWidget(volume_, 1);
    buttons->addWidget(loop_);
    buttons->addStretch(0);
    layout->addLayout(buttons);

    timeline_ = new QWidget(this);
    timeline_->setObjectName(QStringLiteral("timeline"));
    auto* row = new QHBoxLayout(timeline_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    current_ = timeLabel("timeline__current", timeline_);
    position_ = new SeekSlider([this](int steps) { seekTo(static_cast<double>(steps) / kStepsPerSecond); }, timeline_);
    position_->setObjectName(QStringLiteral("timeline__position"));
    position_->setAccessibleName(QStringLiteral("Position de lecture"));
    position_->setSingleStep(1);
    total_ = timeLabel("timeline__duration", timeline_);
    row->addWidget(current_);
    row->addWidget(position_, 1);
    row->addWidget(total_);
    layout->addWidget(timeline_);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("timeline__label"));
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_);

    // These two calls use the widgets made above, so they come after all are built. scene_ already
    // holds a default Scene, which lets them run before the first setState().
    refreshControls();
    refreshPosition();
}

TransportBar::~TransportBar() = default;

void TransportBar::setState(const AppState& state) {
    scene_ = state.scene;
    playing_ = state.isPlayingGlobal;
    const Scene& scene = *scene_;
    if (const SurfacePtr active = surfaceById(scene, scene.activeSurfaceId); showsVideo(active)) lastActiveVideo_ = active->id;
    const std::optional<std::string> video = timelineVideoOf(scene, lastActiveVideo_);
    const SurfacePtr surface = surfaceById(scene, video);
    const std::string path = surface ? surface->source->path : std::string();
    // The path is compared as well as the id, because a surface can be given another file and keep
    // its id; the stored time and duration would then belong to the old file.
    if (video != video_ || path != videoPath_) {
        video_ = video;
        videoPath_ = path;
        position_->cancel();
        time_ = 0.0;
        duration_ = 0.0;
        // video_ and videoPath_ are already updated, so a listener that leads back into setState()
        // with the same scene does not reset the timeline again.
        emit timelineVideoChanged(video_);
        if (video_) {
            // An unknown duration counts as 0, which leaves the slider disabled until
            // showVideoDuration() brings one; the time is asked for only with a duration to cap
            // it.
            const double duration = validTime(callbacks_.videoDuration(*video_).value_or(0.0));
            if (duration > 0.0) {
                duration_ = duration;
                time_ = std::min(validTime(callbacks_.videoTime(*video_).value_or(0.0)), duration_);
            }
        }
    }
    refreshControls();
    refreshPosition();
}

SurfacePtr TransportBar::timelineSurface() const { return surfaceById(*scene_, video_); }

void TransportBar::seekTo(double seconds) {
    if (!video_) return;
    double t = validTime(seconds);
    if (duration_ > 0.0) t = std::min(t, duration_);
    position_->cancel();
    emit seekRequested(*video_, t);
    // Taken over at once, so the display and a following seekBy() start from the target and not
    // from the last reported time.
    time_ = t;
    refreshPosition();
}

// The limits come from seekTo(): -5 s from 3 s gives 0, and +5 s from 58 s in a 60 s video gives
// 60.
void TransportBar::seekBy(double delta) { seekTo(time_ + delta); }

// Unlike seekTo(), this emits without a timeline video too, so the request also goes out for a
// scene with only a soundtrack.
void TransportBar::rewind() {
    position_->cancel();
    emit rewindRequested();
    time_ = 0.0;
    refreshPosition();
}

void TransportBar::showVideoTime(const QString& surfaceId, double seconds) {
    // Reports about other surfaces are ignored. time_ follows even during a drag, when
    // refreshPosition() leaves only the handle where the user holds it.
    if (!video_ || surfaceId.toStdString() != *video_) return;
    time_ = validTime(seconds);
    refreshPosition();
}

void TransportBar::showVideoDuration(const QString& surfaceId, double seconds) {
    if (!video_ || surfaceId.toStdString() != *video_) return;
    duration_ = validTime(seconds);
    refreshPosition();
}

void TransportBar::refreshControls() {
    const Scene& scene = *scene_;
    const bool playable = canPlay(scene);
    play_->setEnabled(playable);
    stop_->setEnabled(playable);
    play_->setIcon(playing_ ? pauseIcon_ : playIcon_);
    const QString playLabel = playing_ ? QStringLiteral("Pause") : QStringLiteral("Lecture");
    describe(play_, playLabel, playLabel + QStringLiteral(" (Espace)"));

    // Mute, volume and loop belong to the timeline video: without one there
    // is nothing for them to act on.
    const SurfacePtr video = timelineSurface();
    for (QWidget* w : {static_cast<QWidget*>(mute_), static_cast<QWidget*>(volume_), static_cast<QWidget*>(loop_)})
        w->setVisible(video != nullptr);
    timeline_->setVisible(video != nullptr);
    label_->setVisible(video == nullptr);
    if (!video) {
        label_->setText(timelineLabel(scene));
        return;
    }
    const PlaybackSettings& playback = video->playback;
    mute_->setIcon(playback.muted ? mutedIcon_ : soundIcon_);
    const QString muteLabel = playback.muted ? QStringLiteral("Activer le son") : QStringLiteral("Couper le son");
    describe(mute_, muteLabel, muteLabel + QStringLiteral(" (M)"));
    {
        // onVolume hangs on valueChanged, so an unblocked setValue() would send the scene's own
        // volume back as a user change, and rounded: 0.375 shows as 38 and would return as 0.38.
        const QSignalBlocker quiet(volume_);
        volume_->setValue(static_cast<int>(std::lround(std::clamp(playback.volume, 0.0, 1.0) * 100.0)));
    }
    volume_->setEnabled(!playback.muted);
    const QString loopLabel = playback.loop ? QStringLiteral("Désactiver la boucle") : QStringLiteral("Activer la boucle");
    describe(loop_, loopLabel, loopLabel + QStringLiteral(" (L)"));
    loop_->setIcon(playback.loop ? loopActiveIcon_ : loopIcon_);
    // The sheet's [active="true"] rule takes effect only on a new polish, done just when the state
    // differs; before the first change the unset property reads as false.
    if (loop_->property("active").toBool() != playback.loop) {
        loop_->setProperty("active", playback.loop);
        loop_->style()->unpolish(loop_);
        loop_->style()->polish(loop_);
    }
}

void TransportBar::refreshPosition() {
    current_->setText(formatTime(time_));
    total_->setText(formatTime(duration_));
    const int steps = toSteps(duration_);
    position_->setEnabled(steps > 0);
    // The range comes before the value, because setValue() clamps to it: a new position past the
    // old maximum would be cut.
    position_->setMaximum(steps);
    // A page is a tenth of the video, 600 steps or 6 s in a 60 s one, and at least one step when
    // the video is very short or its duration unknown.
    position_->setPageStep(std::max(1, steps / 10));
    // While the user holds the slider it shows their value, not the player's.
    if (!position_->editing()) position_->setValue(toSteps(time_));
}

} // namespace velmora
