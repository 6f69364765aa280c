/*
 * A label that breaks and paints its own text instead of leaving that to QLabel. linesFor() is the
 * single place where line breaks are decided; height, painting and the cut flag all use it, so
 * they agree for a given width. setStatus() takes a new sentence, resizing recomputes whether it
 * fits, and both bring the tooltip up to date. An accessibility factory, installed with the first
 * instance, gives these labels their status role.
 */
#include "ui/panels/status_line.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

namespace velmora {

namespace {

constexpr int kMaxLines = 2;

// Qt gives a label the role of static text, which screen readers skip when
// it changes; a status element is read out.
class StatusInterface final : public QAccessibleWidget {
public:
    explicit StatusInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StatusBar) {}

    // An accessible name set explicitly wins; otherwise the displayed sentence is the name. The
    // cast holds because statusFactory() builds this interface for StatusLine objects only.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks the installed factories about objects of any class; a null answer lets it try the next
// one.
QAccessibleInterface* statusFactory(const QString&, QObject* object) {
    if (auto* line = qobject_cast<StatusLine*>(object)) return new StatusInterface(line);
    return nullptr;
}

} // namespace

StatusLine::StatusLine(const char* objectName, QWidget* parent) : QLabel(parent) {
    // The static makes the installation happen once, not once per label.
    static const bool installed = [] {
        QAccessible::installFactory(statusFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QString::fromLatin1(objectName));
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The tip is stored even when the text is the same, since it can change alone. cut_ must be
// updated before refreshTip(), which reads it. Screen readers are notified only of a different
// sentence, so repeating a status is not announced again.
void StatusLine::setStatus(const QString& text, const QString& tip) {
    const bool changed = text != this->text();
    tip_ = tip;
    if (changed) {
        setText(text);
        cut_ = linesFor(contentsRect().width()).cut;
    }
    refreshTip();
    if (changed && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// Empty text or a width of zero or less gives no lines and no cut.
StatusLine::Lines StatusLine::linesFor(int width) const {
    Lines lines;
    if (text().isEmpty() || width <= 0) return lines;
    QTextLayout layout(text(), font());
    QTextOption option;
    // A word wider than the line, such as a long path, is broken inside rather than running past
    // the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With text that needs three lines, the first is stored as laid out. At the second, one
        // line is stored and 2 - 1 is 1, so everything from there to the end is elided into this
        // line and the loop stops.
        if (lines.shown.size() == kMaxLines - 1) {
            // The last line allowed takes the whole rest, shortened to fit.
            const QString rest = text().mid(line.textStart());
            const QString shown = fontMetrics().elidedText(rest.trimmed(), Qt::ElideRight, width);
            // Compared with the trimmed text, so trailing spaces alone do not count as a cut.
            lines.cut = shown != rest.trimmed();
            lines.shown << shown;
            break;
        }
        lines.shown << text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int StatusLine::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Empty text still takes the height of one line.
    const auto count = std::max<qsizetype>(1, linesFor(width - m.left() - m.right()).shown.size());
    return static_cast<int>(count) * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

QSize StatusLine::sizeHint() const {
    const QMargins m = contentsMargins();
    // The text asks for 240 pixels at most: a sentence 600 wide proposes 240 plus margins, with
    // the height of its wrapped lines.
    const int width = std::min(fontMetrics().horizontalAdvance(text()), 240) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize StatusLine::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    // No width is claimed for the text, so a long sentence cannot force the panel wider.
    return {m.left() + m.right(), fontMetrics().lineSpacing() + m.top() + m.bottom()};
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The same text can fit at one width and not at another; the tooltip is touched only when that
    // answer flips.
    const bool cut = linesFor(contentsRect().width()).cut;
    if (cut != cut_) {
        cut_ = cut;
        refreshTip();
    }
}

void StatusLine::refreshTip() {
    // A given tip comes first, then the whole text if it is cut, otherwise no tooltip.
    const QString tip = !tip_.isEmpty() ? tip_ : cut_ ? text() : QString();
    if (toolTip() != tip) setToolTip(tip);
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // QLabel's own painting is not called, so the style sheet's background and border have to be
    // drawn here.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QRect box = contentsRect();
    const int lineHeight = fontMetrics().lineSpacing();
    for (const QString& line : linesFor(box.width()).shown) {
        style()->drawItemText(&painter, QRect(box.left(), box.top(), box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              palette(), isEnabled(), line, foregroundRole());
        // Moves the top down by one line height, the same step heightForWidth() counts with.
        box.setTop(box.top() + lineHeight);
    }
}

} // namespace velmora
