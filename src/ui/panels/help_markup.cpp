/*
 * Turns help markup into pieces, and draws those pieces as flowing text with real widgets laid
 * over it. parseMarkup cuts the string; MarkupText keeps the pieces, creates one widget per icon
 * or chip, then builds a QTextDocument in which a placeholder character reserves each widget's
 * room. Building waits until a height, a resize or a paint needs it, and happens again after a
 * font, palette or style change. The order is fixed: measure the widgets, fill the document, lay
 * it out at a width, then move the widgets onto their placeholders.
 */
#include "ui/panels/help_markup.hpp"

#include "ui/panels/icons.hpp"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

// Looked up by exact, case-sensitive name. The table also decides what counts as an icon:
// parseMarkup leaves a braced name that has no entry here as plain text.
const std::pair<const char*, const char*> kIconNames[] = {
    {"Adjust", "réglages image"}, {"ChevronDown", "flèche bas"}, {"ChevronLeft", "flèche gauche"},
    {"ChevronUp", "flèche haut"}, {"Close", "fermer"},             {"Copy", "dupliquer"},
    {"Detach", "détacher"},       {"Edit", "crayon"},              {"Eye", "œil"},
    {"Film", "fichier"},          {"Fractal", "spirale"},          {"Grid", "grille"},
    {"Help", "aide"},             {"Lock", "cadenas"},             {"Loop", "boucle"},
    {"Mask", "masque"},           {"Pause", "pause"},              {"Play", "lecture"},
    {"Plus", "plus"},             {"Reset", "réinitialiser"},      {"Stop", "stop"},
    {"Trash", "corbeille"},       {"Volume", "volume"},
};

// Empty text is dropped, so a Text piece holds at least one character; build() relies on this when
// it reads the first and last character of a piece.
void appendText(std::vector<MarkupPiece>& pieces, const QString& text) {
    if (text.isEmpty()) return;
    if (!pieces.empty() && pieces.back().kind == MarkupPiece::Kind::Text) {
        pieces.back().text += text;
    } else {
        pieces.push_back({MarkupPiece::Kind::Text, text, {}});
    }
}

// The placeholders the words flow around: each reserves the room of one chip
// or icon widget, which is laid over it; the document itself draws nothing there.
constexpr int kPlaceholderObject = QTextFormat::UserObject + 71;
// Set on each placeholder's format by build() and read back by intrinsicSize(). The height stored
// is the widget's part above the baseline, not its full height.
constexpr int kPlaceholderWidth = QTextFormat::UserProperty + 71;
constexpr int kPlaceholderHeight = QTextFormat::UserProperty + 72;

// Keeps a chip on the line of the punctuation that touches it ("[[Tab]]).").
const QChar kWordJoiner(0x2060);

// French typography on screen: the space before a colon, a semicolon or a
// closing guillemet, and after an opening one, never breaks a line.
QString withFixedSpaces(QString text) {
    // The percent sign is covered too: "50 %" stays on one line. Each replacement swaps one space
    // for one no-break space, so the text keeps its length.
    static const QRegularExpression before(QStringLiteral(" ([:;»%])"));
    static const QRegularExpression after(QStringLiteral("« "));
    text.replace(before, QStringLiteral("\u00A0\\1"));
    text.replace(after, QStringLiteral("«\u00A0"));
    return text;
}

// The label has no picture yet: its size and colour depend on the polished font and palette, so
// build() sets the pixmap later from the iconName property.
QLabel* iconLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("help-icon"));
    label->setAccessibleName(helpIconName(name));
    label->setProperty("iconName", name);
    return label;
}

} // namespace

// The document layout finds the interface through Qt's meta-object system, hence Q_OBJECT and
// Q_INTERFACES here and the .moc include at the end.
class PlaceholderObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        return {format.doubleProperty(kPlaceholderWidth), format.doubleProperty(kPlaceholderHeight)};
    }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

// For example "[[{Play} Projeter]]." gives a Chip holding the Icon "Play" and the Text "
// Projeter", followed by the Text ".". Chips do not nest: the shortest match ends at the first
// "]]" after some content, so a chip's own pieces are only text and icons.
std::vector<MarkupPiece> parseMarkup(const QString& markup) {
    // Group 1 is a chip's content, group 2 a braced name. The dot also matches line breaks, so a
    // chip may span lines; it needs at least one character, so "[[]]" alone stays text.
    static const QRegularExpression token(QStringLiteral(R"(\[\[(.+?)\]\]|\{([A-Za-z]+)\})"),
                                          QRegularExpression::DotMatchesEverythingOption);
    std::vector<MarkupPiece> pieces;
    qsizetype at = 0;
    for (auto it = token.globalMatch(markup); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        appendText(pieces, markup.mid(at, match.capturedStart() - at));
        at = match.capturedEnd();
        // A group that took no part in the match starts at -1, which tells the two alternatives
        // apart.
        if (match.capturedStart(1) >= 0) {
            pieces.push_back({MarkupPiece::Kind::Chip, QString(), parseMarkup(match.captured(1))});
        } else if (const QString name = match.captured(2); !helpIconName(name).isEmpty()) {
            pieces.push_back({MarkupPiece::Kind::Icon, name, {}});
        } else {
            // appendText joins the unknown name to its neighbours: "a {Foo} b" ends as a single
            // Text piece.
            appendText(pieces, match.captured(0));
        }
    }
    appendText(pieces, markup.mid(at));
    return pieces;
}

QString helpIconName(const QString& iconName) {
    for (const auto& [name, french] : kIconNames) {
        if (iconName == QLatin1String(name)) return QString::fromUtf8(french);
    }
    return {};
}

// A chip's content is trimmed and its inner white space collapsed, so "[[ {Play}  Projeter ]]" is
// heard as "lecture Projeter".
QString readingText(const std::vector<MarkupPiece>& pieces) {
    QString out;
    for (const MarkupPiece& piece : pieces) {
        switch (piece.kind) {
        case MarkupPiece::Kind::Text: out += piece.text; break;
        case MarkupPiece::Kind::Icon: out += helpIconName(piece.text); break;
        case MarkupPiece::Kind::Chip: out += readingText(piece.children).simplified(); break;
        }
    }
    return out;
}

// ---- MarkupText ----

MarkupText::MarkupText(const QString& paragraph, QWidget* parent)
    : MarkupText(std::vector<std::vector<MarkupPiece>>{parseMarkup(paragraph)}, false, parent) {
    setObjectName(QStringLiteral("help-paragraph"));
}

MarkupText::MarkupText(const QStringList& items, QWidget* parent)
    : MarkupText(
          [&items] {
              std::vector<std::vector<MarkupPiece>> blocks;
              for (const QString& item : items) blocks.push_back(parseMarkup(item));
              return blocks;
          }(),
          true, parent) {
    setObjectName(QStringLiteral("help-list"));
}

// blocks_ must not change after this constructor: inline_ keeps pointers to the pieces inside it.
MarkupText::MarkupText(std::vector<std::vector<MarkupPiece>> blocks, bool bulleted, QWidget* parent)
    : QWidget(parent), blocks_(std::move(blocks)), bulleted_(bulleted), placeholders_(std::make_unique<PlaceholderObjects>()) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    createInlineWidgets();
    setAccessibleName(readingText());
}

MarkupText::~MarkupText() = default;

// Fills inline_ in reading order, block by block. build() walks the same pieces and takes the
// entries one after the other, so both loops must visit icons and chips in the same order.
void MarkupText::createInlineWidgets() {
    for (const auto& block : blocks_) {
        for (const MarkupPiece& piece : block) {
            if (piece.kind == MarkupPiece::Kind::Icon) {
                inline_.push_back({&piece, iconLabel(piece.text, this)});
            } else if (piece.kind == MarkupPiece::Kind::Chip) {
                auto* chip = new QFrame(this);
                chip->setObjectName(QStringLiteral("help-chip"));
                // The qualified name is needed because the member readingText() hides the free
                // function.
                chip->setAccessibleName(velmora::readingText(piece.children).simplified());
                auto* row = new QHBoxLayout(chip);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(3);
                for (const MarkupPiece& part : piece.children) {
                    if (part.kind == MarkupPiece::Kind::Icon) {
                        row->addWidget(iconLabel(part.text, chip));
                    } else if (const QString words = part.text.trimmed(); !words.isEmpty()) {
                        auto* text = new QLabel(words, chip);
                        text->setObjectName(QStringLiteral("help-chip__text"));
                        text->setTextFormat(Qt::PlainText);
                        row->addWidget(text);
                    }
                }
                inline_.push_back({&piece, chip});
            }
        }
    }
}

QString MarkupText::readingText() const {
    QStringList blocks;
    for (const auto& block : blocks_) blocks << velmora::readingText(block).simplified();
    return blocks.join(QLatin1Char('\n'));
}

// The size queries are const but may be the first to need the document, hence the cast.
void MarkupText::ensureBuilt() const {
    if (dirty_ || !document_) const_cast<MarkupText*>(this)->build();
}

// Makes a new document from the pieces while keeping the child widgets, which are only resized and
// placed again.
void MarkupText::build() {
    // Font and colours come from the style sheet, so they are known once polished.
    ensurePolished();
    // Cleared after polishing, because polishing can itself send the font or style events that set
    // the flag. The width is forgotten too, or layOut() would take the new document for one
    // already laid out.
    dirty_ = false;
    laidOutWidth_ = -1;

    const QFont font = this->font();
    const QFontMetricsF metrics(font);
    const QColor ink = palette().color(QPalette::WindowText);
    // A line height of 16 gives 13.6, rounded to 14; tiny fonts still get 10 pixels.
    const int iconSize = std::max(10, static_cast<int>(std::lround(metrics.height() * 0.85)));
    const qreal capMiddle = metrics.capHeight() / 2.0;

    // Icons and chips first: their sizes decide the room left in the words.
    int tallest = 0;
    for (Inline& in : inline_) {
        const QList<QLabel*> icons = in.piece->kind == MarkupPiece::Kind::Icon
                                         ? QList<QLabel*>{static_cast<QLabel*>(in.widget)}
                                         : in.widget->findChildren<QLabel*>(QStringLiteral("help-icon"));
        for (QLabel* icon : icons) {
            icon->setPixmap(icons::pixmap(icon->property("iconName").toString(), iconSize, ink, devicePixelRatioF()));
            icon->setFixedSize(iconSize, iconSize);
        }
        if (in.piece->kind == MarkupPiece::Kind::Icon) {
            // Centres the icon on the capitals: a 14 pixel icon with a cap height of 10 stands 7 +
            // 5 = 12 above the baseline and 2 below.
            in.ascent = static_cast<int>(std::lround(iconSize / 2.0 + capMiddle));
        } else {
            // The icons have just changed size, so the cached size hint is stale. Activating the
            // layout afterwards places the labels now, since words->y() is read before the chip is
            // shown.
            in.widget->layout()->invalidate();
            in.widget->setFixedSize(in.widget->sizeHint());
            in.widget->layout()->activate();
            if (const auto* words = in.widget->findChild<QLabel*>(QStringLiteral("help-chip__text"))) {
                // The chip's words sit on the line's baseline, like the words around it.
                const QFontMetricsF wordMetrics(words->font());
                // The label centres its words vertically, so half of the spare height comes before
                // the font's ascent: y 3, label 18, font 16 and ascent 12 give 3 + 1 + 12 = 16.
                in.ascent = static_cast<int>(std::lround(words->y() + (words->height() - wordMetrics.height()) / 2.0 + wordMetrics.ascent()));
            } else {
                in.ascent = static_cast<int>(std::lround(in.widget->height() / 2.0 + capMiddle));
            }
        }
        tallest = std::max(tallest, in.widget->height());
    }

    // The handler belongs to one document's layout, so it is registered again for each new
    // document. placeholders_ is declared before document_ and therefore outlives it.
    document_ = std::make_unique<QTextDocument>();
    document_->setDocumentMargin(0);
    document_->setDefaultFont(font);
    document_->setIndentWidth(std::ceil(metrics.horizontalAdvance(QStringLiteral("•")) + 10));
    document_->documentLayout()->registerHandler(kPlaceholderObject, placeholders_.get());

    // One line height for every line, tall enough for a chip with a little air
    // around it, so lines with and without chips keep the same rhythm.
    QTextBlockFormat blockFormat;
    // With a font height of 16 and a chip of 22, the larger of 23.2 and 26 is used.
    blockFormat.setLineHeight(std::max(metrics.height() * 1.45, tallest + 4.0), QTextBlockFormat::MinimumHeight);
    if (bulleted_) blockFormat.setBottomMargin(3);
    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDisc);
    listFormat.setIndent(1);

    QTextCursor cursor(document_.get());
    QTextList* list = nullptr;
    std::size_t next = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        // A new document already holds one empty block; inserting another for the first text would
        // leave a blank line on top.
        if (b == 0) {
            cursor.setBlockFormat(blockFormat);
        } else {
            cursor.insertBlock(blockFormat, QTextCharFormat());
        }
        if (bulleted_) {
            if (!list) {
                list = cursor.createList(listFormat);
            } else {
                list->add(cursor.block());
            }
        }
        bool afterInline = false;
        // Starting as a space keeps a joiner from being put before a placeholder that opens the
        // block.
        QChar last = QLatin1Char(' ');
        for (const MarkupPiece& piece : blocks_[b]) {
            if (piece.kind == MarkupPiece::Kind::Text) {
                QString text = withFixedSpaces(piece.text);
                if (afterInline && !text.front().isSpace()) text.prepend(kWordJoiner);
                cursor.insertText(text, QTextCharFormat());
                last = text.back();
                afterInline = false;
                continue;
            }
            Inline& in = inline_[next++];
            // Also ties two touching chips together, since last is set to a non-space character
            // after each placeholder.
            if (!last.isSpace()) cursor.insertText(QString(kWordJoiner), QTextCharFormat());
            QTextCharFormat place;
            place.setObjectType(kPlaceholderObject);
            place.setProperty(kPlaceholderWidth, static_cast<qreal>(in.widget->width()));
            place.setProperty(kPlaceholderHeight, static_cast<qreal>(in.ascent));
            // Taken before the insertion, so it is the index of the placeholder itself; later text
            // is only appended and does not shift it.
            in.position = cursor.position();
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), place);
            last = QLatin1Char('x');
            afterInline = true;
        }
    }
    if (width() > 0) {
        layOut(width());
        placeInlineWidgets();
    }
}

// Layouts may ask for heights at several widths, and each one rewraps the same document.
// laidOutWidth_ records which width it is wrapped for now, so repeated questions cost nothing.
void MarkupText::layOut(int width) const {
    if (laidOutWidth_ == width) return;
    document_->setTextWidth(width);
    document_->size(); // lays the whole document out now
    laidOutWidth_ = width;
}

// Expects the document to be laid out at the widget's current width. The document has no margin
// and is painted from the widget's corner, so its coordinates serve as widget coordinates.
void MarkupText::placeInlineWidgets() {
    for (const Inline& in : inline_) {
        const QTextBlock block = document_->findBlock(in.position);
        const QTextLayout* layout = block.layout();
        const int offset = in.position - block.position();
        const QTextLine line = layout ? layout->lineForTextPosition(offset) : QTextLine();
        if (!line.isValid()) {
            in.widget->hide();
            continue;
        }
        const QPointF origin = layout->position();
        const qreal x = origin.x() + line.cursorToX(offset);
        const qreal baseline = origin.y() + line.y() + line.ascent();
        in.widget->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(baseline)) - in.ascent);
        in.widget->show();
    }
}

int MarkupText::heightForWidth(int width) const {
    ensureBuilt();
    // A negative text width would turn wrapping off in QTextDocument, so the width is kept at 1 or
    // more.
    layOut(std::max(1, width));
    return static_cast<int>(std::ceil(document_->size().height()));
}

QSize MarkupText::sizeHint() const {
    // Before any layout has given a width, the hint is worked out for 360 pixels.
    const int width = this->width() > 0 ? this->width() : 360;
    return {width, heightForWidth(width)};
}

// The height comes from the width the layout gives (heightForWidth); a
// minimum taken at the narrowest width would reserve many empty lines.
QSize MarkupText::minimumSizeHint() const { return {60, fontMetrics().height()}; }

bool MarkupText::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // Only marks the document as stale; the next size query, resize or paint rebuilds it, once
        // for several changes in a row.
        dirty_ = true;
        updateGeometry();
        update();
        break;
    default: break;
    }
    return QWidget::event(event);
}

void MarkupText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ensureBuilt();
    laidOutWidth_ = -1;
    layOut(width());
    placeInlineWidgets();
}

void MarkupText::paintEvent(QPaintEvent*) {
    ensureBuilt();
    // A height query may have left the document wrapped for another width. The widgets need no
    // move here, as they were placed for this same width.
    layOut(width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document draws with the Text role, while the style sheet's colour is read from
    // WindowText.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    document_->documentLayout()->draw(&painter, context);
}

} // namespace velmora

#include "help_markup.moc"
