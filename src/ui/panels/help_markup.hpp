#pragma once

// The small inline markup of the help texts, so the guide can show the very
// buttons and keys it talks about: "[[...]]" is a chip (a key cap or a
// button's label), "{Name}" one of the interface's icons. "[[{Play}
// Projeter]]" reads as the "Projeter" button with its play icon.
//
// Threading: interface thread only (the widget); the parser is pure.

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QTextDocument;

namespace velmora {

struct MarkupPiece {
    enum class Kind { Text, Chip, Icon };
    Kind kind = Kind::Text;
    QString text;                      // the words, or the icon's name
    std::vector<MarkupPiece> children; // a chip's own pieces (text and icons)

    friend bool operator==(const MarkupPiece&, const MarkupPiece&) = default;
};

// Cuts `markup` at every chip (shortest match) and every braced name of
// letters. A braced name that is not one of the help's icons stays text,
// braces included; an unclosed "[[" stays text. Neighbouring text is merged.
std::vector<MarkupPiece> parseMarkup(const QString& markup);

// The French name a screen reader says for a help icon ("Play" → "lecture");
// empty for any other name, which the help then shows as written.
QString helpIconName(const QString& iconName);

// The pieces as they are heard: icons by their French names, chips by their
// content.
QString readingText(const std::vector<MarkupPiece>& pieces);

// One marked-up paragraph, or a bulleted list with one item per text.
// The words are laid out as rich text; every chip (`help-chip`) and icon
// (`help-icon`) is a real child widget placed in the flow of the words, so it
// carries its own look and accessible name. Its height follows its width.
class MarkupText : public QWidget {
    Q_OBJECT
public:
    explicit MarkupText(const QString& paragraph, QWidget* parent = nullptr);
    MarkupText(const QStringList& items, QWidget* parent = nullptr);
    ~MarkupText() override;

    QString readingText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Inline {
        const MarkupPiece* piece = nullptr;
        QWidget* widget = nullptr;
        int position = 0; // of its placeholder in the document
        int ascent = 0;   // height above the line's baseline
    };

    MarkupText(std::vector<std::vector<MarkupPiece>> blocks, bool bulleted, QWidget* parent);
    void createInlineWidgets();
    void ensureBuilt() const;
    void build();
    void layOut(int width) const;
    void placeInlineWidgets();

    std::vector<std::vector<MarkupPiece>> blocks_;
    bool bulleted_ = false;
    std::vector<Inline> inline_;
    std::unique_ptr<QObject> placeholders_; // the document's handler of the reserved spaces
    std::unique_ptr<QTextDocument> document_;
    bool dirty_ = true;
    mutable int laidOutWidth_ = -1;
};

} // namespace velmora
