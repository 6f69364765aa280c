/*
 * Samples the compositor's running counters on a timer and paints the resulting rates as a small
 * text box. Each sample is rated against the one before, so the first after switching on only
 * stores a baseline and the box appears with the second. Text is set first, then measured and
 * placed, then shown. sizeHint() and paintEvent() rely on the same font, padding and line height
 * and have to change together.
 */
#include "ui/diagnostics_overlay.hpp"

#include "ui/panels/number_format.hpp"
#include "ui/theme.hpp"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <memory>

namespace velmora {

namespace {

constexpr int kPaddingX = 10;
constexpr int kPaddingY = 6;
constexpr int kBorder = 1;
constexpr qreal kRadius = 2.0;
constexpr int kFontPixels = 11;
// 11 px times 1.5 is 16.5 px a line, kept fractional so that sizeHint() rounds once, over the
// whole height.
constexpr qreal kLineHeight = kFontPixels * 1.5;
const QColor kBackground(0, 0, 0, 179); // black at 70 %
const QColor kTextColor(QStringLiteral("#8fd18f"));

// Where typing "p" means the letter, or moves or ticks the control.
bool isInputControl(QWidget* widget) {
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ||
        qobject_cast<QKeySequenceEdit*>(widget))
        return true;
    // Spin boxes and drop-down lists take the focus through inner widgets
    // (their line edit, their open list).
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) return true;
    }
    return false;
}

// The shared pointer keeps the timer alive for as long as any copy of the returned function;
// std::function needs a copyable callable. Only differences between readings matter, so the
// starting point is free.
DiagnosticsOverlay::Clock monotonicClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

DiagnosticsOverlay::DiagnosticsOverlay(StatsReader readStats, QWidget* parent)
    : QLabel(parent), readStats_(std::move(readStats)), now_(monotonicClock()) {
    setObjectName(QStringLiteral("diagnostics-overlay"));
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    font_ = QFont(theme::monospaceFamily());
    font_.setStyleHint(QFont::Monospace);
    font_.setPixelSize(kFontPixels);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("diagnostics-overlay__timer"));
    timer_->setInterval(kPeriodMs);
    connect(timer_, &QTimer::timeout, this, &DiagnosticsOverlay::sample);
    if (parent) parent->installEventFilter(this);
    // An explicit hide keeps the parent's own show() from revealing the empty box before there are
    // figures.
    hide();
}

void DiagnosticsOverlay::setClock(Clock nowMs) { now_ = std::move(nowMs); }

void DiagnosticsOverlay::setExtraLines(ExtraLines lines) { extraLines_ = std::move(lines); }

void DiagnosticsOverlay::toggle() {
    on_ = !on_;
    // A sample from before a pause would spread the next rate over the whole time off, so both
    // switches start afresh.
    previous_.reset();
    values_.reset();
    if (on_) {
        timer_->start();
    } else {
        timer_->stop();
        hide();
    }
}

void DiagnosticsOverlay::sample() {
    if (!on_) return;
    const std::optional<CompositorStats> stats = readStats_ ? readStats_() : std::nullopt;
    // The earlier baseline and text stay. After one skipped tick the next rate simply covers about
    // 1.0 s instead of 0.5 s.
    if (!stats) return;
    const qint64 t = now_();
    if (previous_) {
        // From 1000 ms to 1500 ms dt is 0.5 s, so 30 more renders make 60 per second.
        const double dt = static_cast<double>(t - previous_->time) / 1000.0;
        Values v;
        // Two samples within the same millisecond would divide by zero; the rates then stay 0
        // while the counts are still shown.
        if (dt > 0) {
            v.fps = static_cast<double>(stats->renderCount - previous_->renders) / dt;
            v.uploadsPerSecond = static_cast<double>(stats->textureUploadCount - previous_->uploads) / dt;
        }
        v.surfacesDrawn = stats->surfacesDrawn;
        v.video = stats->bySourceType.video;
        v.image = stats->bySourceType.image;
        v.color = stats->bySourceType.color;
        values_ = v;
        QString shown = textOf(v);
        if (extraLines_) {
            for (const QString& line : extraLines_()) shown += QLatin1Char('\n') + line;
        }
        setText(shown);
        reposition();
        // Its place among its siblings is its parent's to set: above the
        // picture, under the panels and dialogs.
        show();
    }
    previous_ = Sample{t, stats->renderCount, stats->textureUploadCount};
}

QString DiagnosticsOverlay::textOf(const Values& v) {
    // Rounds halves up: 59.5 shows as 60, 59.4 as 59.
    const QString fps = QString::number(static_cast<long long>(std::floor(v.fps + 0.5)));
    return fps + fmt::kNoBreakSpace + QStringLiteral("rendus/s\n") + QString::number(v.surfacesDrawn) +
           QStringLiteral(" surface(s) dessinée(s)\n") + QStringLiteral("vidéo %1 · image %2 · couleur %3\n").arg(v.video).arg(v.image).arg(v.color) +
           fmt::decimal(v.uploadsPerSecond, 1) + fmt::kNoBreakSpace + QStringLiteral("upload(s) texture/s");
}

bool DiagnosticsOverlay::keyToggles(const QKeyEvent& key, QWidget* focus) {
    if (key.key() != Qt::Key_P) return false;
    return !focus || !isInputControl(focus);
}

// The given size takes precedence over the parent's until the parent next resizes, when
// eventFilter drops it.
void DiagnosticsOverlay::placeIn(QSize parentSize) {
    area_ = parentSize;
    reposition();
}

void DiagnosticsOverlay::reposition() {
    const QSize area = area_ ? *area_ : parentWidget() ? parentWidget()->size() : QSize();
    resize(sizeHint());
    // In a 1920 x 1080 parent, a box of 200 x 80 lands at 1920 - 12 - 200 = 1708 and 1080 - 12 -
    // 80 = 988.
    move(area.width() - kMargin - width(), area.height() - kMargin - height());
}

// Measures with font_, the font paintEvent draws with, and not the label's own. Four lines take 4
// x 16.5 = 66 px, plus 12 of padding and 2 of border: 80 px high.
QSize DiagnosticsOverlay::sizeHint() const {
    const QFontMetricsF metrics(font_, this);
    qreal widest = 0;
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // Four lines before the first figures arrive, as the read-out will hold.
    const auto count = std::max<qsizetype>(4, lines.size());
    const int chrome = 2 * kBorder;
    return {static_cast<int>(std::ceil(widest)) + 2 * kPaddingX + chrome,
            static_cast<int>(std::ceil(static_cast<double>(count) * kLineHeight)) + 2 * kPaddingY + chrome};
}

bool DiagnosticsOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        area_.reset(); // the parent's own size from now on
        // A hidden box can wait, since sample() repositions it before showing it.
        if (isVisible()) reposition();
    }
    return QLabel::eventFilter(watched, event);
}

void DiagnosticsOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::kSubtle, kBorder));
    p.setBrush(kBackground);
    // The half-pixel inset puts the 1 px outline on pixel centres and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    p.setFont(font_);
    p.setPen(kTextColor);
    // drawText at a point expects the baseline. With an ascent of 10 and a descent of 3 it lies
    // (16.5 - 13) / 2 + 10 = 11.75 px below the top of the line box.
    const QFontMetricsF metrics(font_, this);
    // Each line centred in its 1.5 line box, as a browser spreads the leading.
    const qreal baseline = (kLineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    const qreal left = kBorder + kPaddingX;
    qreal top = kBorder + kPaddingY;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        p.drawText(QPointF(left, top + baseline), line);
        top += kLineHeight;
    }
}

} // namespace velmora
