/*
 * Checks the in-app help from the inside out: markup cut into pieces and laid out as widgets, the
 * texts of topics and shortcuts, then the dialog that shows them. The dialog tests share a plain
 * host window with two buttons, the overlay as its child and an application-wide event filter. A
 * key press meets that filter first, which offers it to the overlay; what the overlay leaves goes
 * to the focused widget, and the host records what climbs up to it. openHelp() comes before any
 * look inside the panel, as it waits for the layout.
 */
#include "ui_test_support.hpp"

#include "fractal/fractal_registry.hpp"
#include "ui/panels/help_markup.hpp"
#include "ui/panels/help_overlay.hpp"
#include "ui/panels/help_topics.hpp"
#include "ui/panels/shortcut_list.hpp"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace velmora;
using namespace velmora::testing;

namespace {

// ---- markup ----

MarkupPiece text(const char* t) { return {MarkupPiece::Kind::Text, QString::fromUtf8(t), {}}; }
MarkupPiece icon(const char* name) { return {MarkupPiece::Kind::Icon, QString::fromLatin1(name), {}}; }
// A chip has no text of its own: its words and icons are child pieces, compared one by one with
// the parser's result.
MarkupPiece chip(std::vector<MarkupPiece> children) { return {MarkupPiece::Kind::Chip, QString(), std::move(children)}; }

// Builds the failure message. Chips are written by recursion, so the pieces of [[{Play} Projeter]]
// come out as chip[ icon(Play) text(" Projeter") ], with the leading space of the word visible
// between the quotes.
std::string describe(const std::vector<MarkupPiece>& pieces) {
    std::string out;
    for (const MarkupPiece& p : pieces) {
        switch (p.kind) {
        case MarkupPiece::Kind::Text: out += "text(\"" + p.text.toStdString() + "\") "; break;
        case MarkupPiece::Kind::Icon: out += "icon(" + p.text.toStdString() + ") "; break;
        case MarkupPiece::Kind::Chip: out += "chip[ " + describe(p.children) + "] "; break;
        }
    }
    return out;
}

struct MarkupCase {
    const char* what;
    const char* markup;
    std::vector<MarkupPiece> expected;
};

// Whatever is not valid markup must come back unchanged as text and join the words around it: a
// {Foo} b is one piece, not three. An opening without its closing loses only its own meaning, so a
// [[b {Play} still yields an icon after the text. A chip needs something inside, and an input
// without characters gives no piece.
TEST(HelpMarkup, CutsTextIntoTextChipsAndIcons) {
    const MarkupCase cases[] = {
        {"a chip with an icon and a word", "[[{Play} Projeter]]", {chip({icon("Play"), text(" Projeter")})}},
        {"an icon outside any chip", "{Play}", {icon("Play")}},
        {"an unknown name stays as written", "a {Foo} b", {text("a {Foo} b")}},
        {"a drawable icon outside the help's table stays", "{ChevronRight}", {text("{ChevronRight}")}},
        {"a name with digits is not a name", "{Play2}", {text("{Play2}")}},
        {"an unknown name inside a chip", "[[{Foo} x]]", {chip({text("{Foo} x")})}},
        {"text around chips",
         "Cliquez sur [[{Play} Projeter]] (ou [[Tab]]).",
         {text("Cliquez sur "), chip({icon("Play"), text(" Projeter")}), text(" (ou "), chip({text("Tab")}), text(").")}},
        {"chips end at the first closing brackets", "[[a]] et [[b]]", {chip({text("a")}), text(" et "), chip({text("b")})}},
        {"an unclosed chip stays text", "a [[b {Play}", {text("a [[b "), icon("Play")}},
        {"a lone closing stays text", "a ]] b", {text("a ]] b")}},
        {"an empty chip stays text", "[[]]", {text("[[]]")}},
        {"the help key", "[[?]]", {chip({text("?")})}},
        {"nothing", "", {}},
    };
    for (const MarkupCase& c : cases) {
        const auto pieces = parseMarkup(QString::fromUtf8(c.markup));
        EXPECT_EQ(pieces, c.expected) << c.what << ": got " << describe(pieces);
    }
}

// readingText flattens the pieces into one line: chips lose their brackets, known icons become
// their French word and {Foo} stays as written. The widget test below finds the same kind of
// wording in the accessible names.
TEST(HelpMarkup, ReadsIconsByTheirFrenchNames) {
    EXPECT_EQ(readingText(parseMarkup(QStringLiteral("Cliquez sur [[{Play} Projeter]] ou {Eye} {Foo}."))),
              QStringLiteral("Cliquez sur lecture Projeter ou œil {Foo}."));
    EXPECT_EQ(helpIconName(QStringLiteral("Fractal")), QStringLiteral("spirale"));
    EXPECT_EQ(helpIconName(QStringLiteral("Zone")), QString());
}

// Chips and icons are widgets laid in the flow of the words.
TEST(HelpMarkup, ChipsAndIconsAreNamedWidgetsInTheLine) {
    // Qt needs its application object before the first widget is built, so this call precedes
    // host.
    uiApp();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* paragraph = new MarkupText(QStringLiteral("Cliquez sur [[{Play} Projeter]], puis sur {Help}."), &host);
    layout->addWidget(paragraph);
    host.resize(400, 200);
    host.show();
    // The positions read below mean nothing until the layout has run. The host is 400 wide, so a
    // paragraph wider than 300 shows that it has been given its share.
    ASSERT_TRUE(processUntil([&] { return paragraph->width() > 300; }));

    const auto chips = paragraph->findChildren<QWidget*>(QStringLiteral("help-chip"));
    ASSERT_EQ(chips.size(), 1);
    const QWidget* c = chips.front();
    EXPECT_EQ(c->accessibleName(), QStringLiteral("lecture Projeter"));
    const auto* chipIcon = c->findChild<QLabel*>(QStringLiteral("help-icon"));
    const auto* chipWords = c->findChild<QLabel*>(QStringLiteral("help-chip__text"));
    ASSERT_TRUE(chipIcon && chipWords);
    EXPECT_EQ(chipIcon->accessibleName(), QStringLiteral("lecture"));
    EXPECT_FALSE(chipIcon->pixmap().isNull());
    EXPECT_EQ(chipWords->text(), QStringLiteral("Projeter"));
    EXPECT_LT(chipIcon->geometry().right(), chipWords->geometry().left()) << "the icon comes before the word";

    // Only direct children: a full search would also find the icon inside the chip and return two.
    const auto bare = paragraph->findChildren<QLabel*>(QStringLiteral("help-icon"), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare.front()->accessibleName(), QStringLiteral("aide"));
    // In reading order on the first line, after the words before them.
    EXPECT_GT(c->x(), 40);
    EXPECT_GT(bare.front()->x(), c->geometry().right());
    EXPECT_LT(std::abs(c->geometry().center().y() - bare.front()->geometry().center().y()), 4);
    EXPECT_EQ(paragraph->accessibleName(), QStringLiteral("Cliquez sur lecture Projeter, puis sur aide."));
}

// Narrow or wide, every chip stays inside the paragraph, on its own spot.
TEST(HelpMarkup, ChipsWrapWithTheWordsWithoutOverlapping) {
    uiApp();
    QString many;
    for (int i = 0; i < 24; ++i) many += QStringLiteral("mot [[{Grid} Grille %1]] ").arg(i);
    for (const int width : {140, 260, 420}) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        // Without margins the paragraph gets the full width of the host, which the wait below
        // relies on.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* paragraph = new MarkupText(many, &host);
        layout->addWidget(paragraph);
        // The stretch takes the spare part of the 1400 pixels. Without it the layout could hand
        // that height to the paragraph, and the check against heightForWidth could fail.
        layout->addStretch(1);
        host.setFixedSize(width, 1400);
        host.show();
        ASSERT_TRUE(processUntil([&] { return paragraph->width() == width; })) << width;
        const auto chips = paragraph->findChildren<QWidget*>(QStringLiteral("help-chip"));
        ASSERT_EQ(chips.size(), 24);
        EXPECT_EQ(paragraph->height(), paragraph->heightForWidth(width));
        for (int i = 0; i < chips.size(); ++i) {
            EXPECT_TRUE(paragraph->rect().contains(chips[i]->geometry())) << width << " chip " << i;
            for (int j = 0; j < i; ++j) EXPECT_FALSE(chips[i]->geometry().intersects(chips[j]->geometry())) << width << " chips " << j << ", " << i;
        }
        // Read in order: each next chip is further right on its line, or lower.
        for (int i = 1; i < chips.size(); ++i) {
            const QRect a = chips[i - 1]->geometry();
            const QRect b = chips[i]->geometry();
            // QRect::bottom() is top plus height minus one. With a at top 0 and height 20, bottom
            // is 19, so b counts as lower from top 18 on; on the same line its top may differ by 1
            // at most and it must start to the right of a.
            EXPECT_TRUE(b.top() > a.bottom() - 2 || (std::abs(b.top() - a.top()) <= 1 && b.left() > a.right())) << width << " chip " << i;
        }
    }
}

// ---- topics and shortcuts ----

TEST(HelpTopics, AreTheGuidesTopicsInOrder) {
    QStringList titles;
    for (const Topic& t : helpTopics()) titles << t.title;
    // The order matters to the dialog tests, which pick sections and buttons by position:
    // Fractales is index 4 and Mode EDIT / PLAY index 12 of 14.
    EXPECT_EQ(titles, (QStringList{"Premiers pas", "Caler un mur pas à pas", "Surfaces", "Sources", "Fractales", "Calibration",
                                   "Réglages image", "Masques", "Zones protégées", "Lecture", "Bande-son", "Projet",
                                   "Mode EDIT / PLAY", "Interface"}));
}

// The count sentence and the list must agree with the registry and stand next to each other, since
// the list is read from the block right after the sentence. A new generator changes the size here,
// the number in the sentence and the list length together.
TEST(HelpTopics, GeneratorsTopicListsTheCatalogue) {
    ASSERT_EQ(generatorList().size(), 23u);
    const auto topics = helpTopics();
    const auto fractals = std::find_if(topics.begin(), topics.end(), [](const Topic& t) { return t.title == QStringLiteral("Fractales"); });
    ASSERT_NE(fractals, topics.end());
    const auto& blocks = fractals->paragraphs;
    const auto count = std::find_if(blocks.begin(), blocks.end(), [](const TopicBlock& b) {
        return std::holds_alternative<QString>(b) && std::get<QString>(b).contains(QStringLiteral("motifs au choix"));
    });
    ASSERT_NE(count, blocks.end());
    EXPECT_TRUE(std::get<QString>(*count).startsWith(QStringLiteral("23 motifs au choix, listés ci-dessous. Mandelbrot, Julia, Burning Ship et Newton sont statiques")));
    ASSERT_NE(count + 1, blocks.end());
    ASSERT_TRUE(std::holds_alternative<QStringList>(*(count + 1))) << "the list follows the count";
    const QStringList& list = std::get<QStringList>(*(count + 1));
    ASSERT_EQ(list.size(), 23);
    EXPECT_EQ(list.front(), QStringLiteral("Mandelbrot : ") + QString::fromStdString(generatorDescription("mandelbrot")));
    EXPECT_EQ(list[7], QStringLiteral("ORX : ") + QString::fromStdString(generatorDescription("orbalis")));
    EXPECT_TRUE(list.back().startsWith(QStringLiteral("Feu : ")));
    EXPECT_TRUE(generatorCountParagraph(5).startsWith(QStringLiteral("5 motifs au choix")));
}

// A mistyped icon name or an unbalanced chip would show raw markup to the user.
TEST(HelpTopics, LeaveNoRawMarkupAndNameTheRealRenderer) {
    static const QRegularExpression braced(QStringLiteral(R"(\{[A-Za-z]+\})"));
    QString all;
    const auto check = [&](const QString& markup, const QString& where) {
        all += markup;
        // A std::function, not a plain lambda, because walk calls itself by name through the
        // reference capture.
        std::function<void(const std::vector<MarkupPiece>&)> walk = [&](const std::vector<MarkupPiece>& pieces) {
            for (const MarkupPiece& p : pieces) {
                if (p.kind == MarkupPiece::Kind::Chip) walk(p.children);
                // An Icon piece was recognised by the parser and needs no check; a name it did not
                // know is left in a Text piece, where the braces give it away.
                if (p.kind != MarkupPiece::Kind::Text) continue;
                EXPECT_FALSE(p.text.contains(braced)) << where.toStdString() << ": " << p.text.toStdString();
                EXPECT_FALSE(p.text.contains(QStringLiteral("[[")) || p.text.contains(QStringLiteral("]]"))) << where.toStdString();
            }
        };
        walk(parseMarkup(markup));
    };
    for (const Topic& t : helpTopics()) {
        for (const TopicBlock& b : t.paragraphs) {
            if (const auto* s = std::get_if<QString>(&b)) check(*s, t.title);
            if (const auto* l = std::get_if<QStringList>(&b)) {
                for (const QString& s : *l) check(s, t.title);
            }
        }
    }
    EXPECT_FALSE(all.contains(QStringLiteral("WebGPU")));
    EXPECT_FALSE(all.contains(QStringLiteral("Direct3D")));
    EXPECT_TRUE(all.contains(QStringLiteral("les générateurs demandent OpenGL 3.3 (pilote graphique à jour)"), Qt::CaseInsensitive));
}

// The expected rows of the shortcuts page, key first and action second. The page is compared by
// position and by length, so a shortcut added, moved or reworded in the help needs the same change
// here.
const std::pair<const char*, const char*> kShortcuts[] = {
    {"?", "Ouvrir cette aide"},
    {"Espace", "Play / Pause"},
    {"Tab", "Bascule EDIT / PLAY (vérification avant projection)"},
    {"Échap", "Sortie de secours - rétablit EDIT (ne quitte pas le fullscreen)"},
    {"U", "Masquer / réafficher le panneau"},
    {"1 \u2013 9", "Sélectionner la surface n, dans l'ordre de la liste"},
    {"\u2191 / \u2193", "Surface précédente / suivante dans la liste"},
    {"N", "Nouvelle surface"},
    {"D", "Dupliquer la surface active"},
    {"F2", "Renommer la surface active (Entrée valide, Échap annule)"},
    {"Suppr", "Supprimer la surface active"},
    {"R", "Réinitialiser la surface active - Shift+R : toutes"},
    {"Shift+F", "Ajuster la surface active"},
    {"O", "Ouvrir une vidéo ou une image pour la surface active"},
    {"S", "Enregistrer le projet en place - Shift+S : enregistrer sous"},
    {"\u2190 / \u2192", "Reculer / avancer 5 s"},
    {"M", "Mute / unmute la surface active"},
    {"Ctrl+M", "Nouvelle zone protégée"},
    {"L", "Boucle"},
    {"H", "Visibilité de la surface active"},
    {"G", "Afficher ou masquer la grille de calibration"},
    {"Ctrl+Z", "Annuler - Ctrl+Y ou Ctrl+Shift+Z : rétablir"},
    {"Ctrl+flèches", "Déplacer au pixel le dernier sommet saisi, ou la surface - Shift : 10 pixels"},
    {"Alt+glisser", "Translater la surface, la zone protégée ou le masque de forme entier"},
    {"A", "Reconnecter l'entrée audio (micro) quand le son est perdu - actif aussi en PLAY"},
    {"P", "Statistiques de rendu (FPS, uploads texture) - diagnostic performance"},
};

// ---- the overlay ----

// What the window does with keys while the help is open: every key press in
// the window goes to the overlay first; a taken key stops there. The host
// records what would have reached the window's own shortcuts.
class Host : public QWidget {
public:
    // Key codes in order of arrival. A key gets here when the focused widget and the parents
    // between it and the host have ignored it, or when the host itself is the receiver.
    QList<int> keysSeen;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // QTest presses the modifiers as keys of their own; no shortcut is bound to them.
        const int key = event->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) keysSeen << key;
    }
};

// Installed on the application, so it sees the events of all objects and must pick out the key
// presses meant for this window while the help is open. It owns neither pointer: the fixture
// removes the filter before the host and the overlay are destroyed.
class KeyRouter : public QObject {
public:
    KeyRouter(QWidget* window, HelpOverlay* help) : window_(window), help_(help) {}
    // A press offered to the overlay lands in one of the two lists: taken when the overlay used
    // the key, passed when it went on to the focused widget. Presses made while the help is closed
    // are in neither.
    QList<int> taken;
    QList<int> passed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Null for objects that are not widgets, such as the window object to which Qt delivers a
        // key first.
        auto* target = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::KeyPress || !target || target->window() != window_ || !help_->isOpen()) return false;
        // Once per key press: an ignored key travels on to the parents.
        QWidget* focus = QApplication::focusWidget();
        if (target != (focus ? focus : window_)) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (help_->takeKey(*key)) {
            taken << key->key();
            // True ends the delivery: the focused widget gets no event, so Qt's own Tab handling
            // does not move the focus a second time.
            return true;
        }
        passed << key->key();
        return false;
    }

private:
    QWidget* window_;
    HelpOverlay* help_;
};

// The overlay and both buttons are raw pointers because the host is their parent and deletes them.
// The router is declared after the host and so is destroyed before it.
class HelpOverlayTest : public ::testing::Test {
protected:
    explicit HelpOverlayTest(QSize size = {1280, 800}, HelpOverlay::TopicSource topics = {}) {
        uiApp();
        host = std::make_unique<Host>();
        auto* column = new QVBoxLayout(host.get());
        before = new QPushButton(QStringLiteral("Avant"), host.get());
        other = new QPushButton(QStringLiteral("Autre"), host.get());
        column->addWidget(before);
        column->addWidget(other);
        column->addStretch(1);
        help = new HelpOverlay(host.get(), std::move(topics));
        router = std::make_unique<KeyRouter>(host.get(), help);
        qApp->installEventFilter(router.get());
        host->resize(size);
        host->show();
        host->activateWindow();
        // Qt reports a focus widget only in the active window. Without this wait focus() could be
        // null and the key presses would go to the wrong receiver.
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        before->setFocus(Qt::OtherFocusReason);
    }
    // Runs before the members are destroyed, so events sent while the window is torn down no
    // longer reach the router.
    ~HelpOverlayTest() override { qApp->removeEventFilter(router.get()); }

    // The wait lets the layout run before a test reads positions. A failed ASSERT leaves only this
    // helper; the calling test continues.
    void openHelp() {
        help->open();
        ASSERT_TRUE(processUntil([&] { return panel() && panel()->isVisible() && panel()->width() > 0; }));
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // Sends the key where a keyboard would: to the focused widget, or to the host when nothing has
    // the focus. keyClick sends a press and a release, and the router looks only at the press.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = focus() ? focus() : host.get();
        QTest::keyClick(target, key, mods);
    }
    QWidget* panel() { return find<QWidget>(*host, "help-panel"); }
    QPushButton* closeButton() { return find<QPushButton>(*host, "help-panel__close"); }
    QList<QPushButton*> tabs() { return find<QWidget>(*host, "help-panel__tabs")->findChildren<QPushButton*>(); }
    QList<QPushButton*> tocButtons() { return find<QWidget>(*host, "help-toc")->findChildren<QPushButton*>(); }
    QScrollArea* guide() { return find<QScrollArea>(*host, "help-guide"); }
    bool inPanel(QWidget* w) { return w && panel()->isAncestorOf(w); }

    std::unique_ptr<Host> host;
    QPushButton* before = nullptr;
    QPushButton* other = nullptr;
    HelpOverlay* help = nullptr;
    std::unique_ptr<KeyRouter> router;
};

// The overlay covers the host from (0, 0), so the panel's position inside it can be compared
// directly with the host's rectangle. The height limits are 80 percent of the window: 640 of 800
// here, and 864 of 1080 after the resize.
TEST_F(HelpOverlayTest, DialogIsCentredAndHoldsTheGuideAndTheVersion) {
    openHelp();
    EXPECT_EQ(help->geometry(), host->rect());
    EXPECT_EQ(panel()->width(), 420);
    EXPECT_LE(panel()->height(), 640);
    EXPECT_GT(panel()->height(), 400) << "the guide is long: the dialog uses the height it may";
    EXPECT_EQ(panel()->geometry().center(), host->rect().center());
    EXPECT_EQ(find<QLabel>(*host, "help-panel__title")->text(), QStringLiteral("Aide"));
    EXPECT_EQ(closeButton()->toolTip(), QStringLiteral("Fermer"));
    EXPECT_EQ(closeButton()->accessibleName(), QStringLiteral("Fermer"));
    EXPECT_EQ(find<QWidget>(*host, "help-panel__tabs")->accessibleName(), QStringLiteral("Rubriques de l'aide"));
    EXPECT_EQ(find<QWidget>(*host, "help-toc")->accessibleName(), QStringLiteral("Sommaire de l'aide"));
    EXPECT_EQ(find<QLabel>(*host, "help-panel__note")->text(), QStringLiteral("Velmora v1.5.1"));
    ASSERT_EQ(tabs().size(), 2);
    EXPECT_EQ(tabs()[0]->text(), QStringLiteral("Prise en main"));
    EXPECT_EQ(tabs()[1]->text(), QStringLiteral("Raccourcis"));
    EXPECT_TRUE(guide()->isVisible());

    const auto sections = find<QWidget>(*host, "help-guide__body")->findChildren<QWidget*>(QStringLiteral("help-section"));
    ASSERT_EQ(sections.size(), 14);
    EXPECT_EQ(sections[4]->findChild<QLabel*>(QStringLiteral("help-section__title"))->accessibleName(), QStringLiteral("Fractales"));
    ASSERT_EQ(tocButtons().size(), 14);
    EXPECT_EQ(tocButtons()[12]->text(), QStringLiteral("Mode EDIT / PLAY"));

    // The dialog follows the window's size.
    host->resize(1920, 1080);
    ASSERT_TRUE(processUntil([&] { return help->size() == QSize(1920, 1080); }));
    EXPECT_LE(panel()->height(), 864);
    EXPECT_EQ(panel()->geometry().center(), help->rect().center());
}

// The ring has 16 stops: the close button, the selected tab and 14 topic buttons. The second tab
// is not among them. expected repeats the close button at its end, so 16 presses must lead back to
// the start.
TEST_F(HelpOverlayTest, TabGoesRoundTheDialogAndNeverLeavesIt) {
    openHelp();
    ASSERT_EQ(focus(), closeButton()) << "the first control takes the focus on opening";
    QList<QWidget*> expected{closeButton(), tabs()[0]};
    for (QPushButton* b : tocButtons()) expected << b;
    expected << closeButton();
    QList<QWidget*> seen{focus()};
    for (int i = 1; i < expected.size(); ++i) {
        press(Qt::Key_Tab);
        seen << focus();
        ASSERT_TRUE(inPanel(focus())) << "left the dialog after " << i << " presses";
    }
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(host->keysSeen.isEmpty());

    // Shift+Tab from the first goes to the last, and back again.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), tocButtons().back());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    // The step before came as Tab with Shift, this one as Backtab: both forms must go backwards.
    // Two plain Tabs then pass the last button and reach the close button.
    EXPECT_EQ(focus(), tocButtons()[tocButtons().size() - 2]);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), closeButton());
    // The last button, reached at the bottom of the guide, is scrolled into view.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(guide()->viewport()->rect().contains(tocButtons().back()->mapTo(guide()->viewport(), QPoint(0, 0))));
}

// The focus can be set on a widget behind the open dialog. The next Tab must then enter the ring
// at its first stop and Shift+Tab at its last, without reaching the host.
TEST_F(HelpOverlayTest, TabFromOutsideTheDialogComesBackToItsEnds) {
    openHelp();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool toFirst;
    };
    for (const Case c : {Case{Qt::Key_Tab, Qt::NoModifier, true}, Case{Qt::Key_Backtab, Qt::ShiftModifier, false}}) {
        other->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focus(), other);
        press(c.key, c.mods);
        EXPECT_EQ(focus(), c.toFirst ? static_cast<QWidget*>(closeButton()) : tocButtons().back());
    }
    EXPECT_TRUE(host->keysSeen.isEmpty());
}

TEST_F(HelpOverlayTest, EscapeClosesAndGivesTheFocusBack) {
    QSignalSpy closed(help, &HelpOverlay::closed);
    openHelp();
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_TRUE(inPanel(focus()));
    press(Qt::Key_Escape);
    EXPECT_FALSE(help->isOpen());
    EXPECT_FALSE(help->isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(focus(), before);
    EXPECT_EQ(router->taken.count(Qt::Key_Escape), 1);
    EXPECT_FALSE(host->keysSeen.contains(Qt::Key_Escape)) << "the window's own Escape must not see it";

    // Escape with the focus outside the dialog closes it too.
    openHelp();
    other->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Escape);
    EXPECT_FALSE(help->isOpen());
    EXPECT_EQ(focus(), before) << "the focus goes back to what had it when the help opened";
}

// Closing normally returns the focus to the widget that had it at opening. Here that widget dies
// in between, so the overlay must notice and not use a deleted object.
TEST_F(HelpOverlayTest, ClosingWhenTheFocusedWidgetIsGoneLeavesNoFocusInTheHiddenDialog) {
    openHelp();
    delete before;
    before = nullptr;
    closeButton()->click();
    EXPECT_FALSE(help->isOpen());
    EXPECT_FALSE(inPanel(focus()));
    // focus() may be null here; both checks accept that, since null lies in no widget.
    EXPECT_FALSE(help->isAncestorOf(focus()));
}

// Without the window's routing the dialog still keeps its keys.
TEST_F(HelpOverlayTest, KeepsTabAndEscapeEvenWithoutTheWindowsRouting) {
    qApp->removeEventFilter(router.get());
    openHelp();
    // Twenty presses are more than the 16 stops of the ring, so the focus has to pass its end at
    // least once.
    for (int i = 0; i < 20; ++i) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(inPanel(focus())) << "left the dialog after " << i + 1 << " presses";
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(help->isOpen());
    EXPECT_EQ(focus(), before);
    EXPECT_TRUE(host->keysSeen.isEmpty());
}

TEST_F(HelpOverlayTest, OtherKeysAreLeftToTheFocusedControl) {
    openHelp();
    press(Qt::Key_Tab); // "Prise en main"
    press(Qt::Key_Tab); // first topic
    ASSERT_EQ(focus(), tocButtons().front());
    const int top = guide()->verticalScrollBar()->value();
    // A push button ignores N, so the press climbs towards the host; the dialog has to stop it on
    // the way, or it would reach the window's own shortcut behind the open help.
    press(Qt::Key_N);
    press(Qt::Key_Space);
    EXPECT_TRUE(help->isOpen());
    EXPECT_EQ(router->passed, (QList<int>{Qt::Key_N, Qt::Key_Space}));
    EXPECT_TRUE(host->keysSeen.isEmpty());
    EXPECT_GT(guide()->verticalScrollBar()->value(), top) << "Space pressed the focused topic button";
}

TEST_F(HelpOverlayTest, BackdropClickClosesAndDialogClicksDoNot) {
    openHelp();
    const QPoint inside[] = {
        panel()->geometry().center(),
        panel()->geometry().topLeft() + QPoint(2, 2),
        panel()->geometry().bottomRight() - QPoint(2, 2),
    };
    for (const QPoint p : inside) {
        // childAt finds the deepest widget at the point, the one a real click would hit, and the
        // point is then converted to its coordinates. Null means the bare overlay.
        QWidget* under = help->childAt(p);
        QTest::mouseClick(under ? under : help, Qt::LeftButton, {}, under ? under->mapFrom(help, p) : p);
        EXPECT_TRUE(help->isOpen()) << p.x() << "," << p.y();
    }
    // The centred panel is 420 wide in 1280, which leaves 430 pixels on each side, so (5, 5) is on
    // the backdrop.
    QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(help->isOpen());
}

TEST_F(HelpOverlayTest, TheGuideIsChosenAtEveryOpening) {
    openHelp();
    QTest::mouseClick(tabs()[1], Qt::LeftButton);
    EXPECT_EQ(help->currentTab(), 1);
    EXPECT_TRUE(find<QWidget>(*host, "help-panel__rows")->isVisible());
    EXPECT_FALSE(guide()->isVisible());
    help->close();
    openHelp();
    EXPECT_EQ(help->currentTab(), 0);
    EXPECT_TRUE(guide()->isVisible());
    EXPECT_TRUE(tabs()[0]->property("selected").toBool());
    EXPECT_FALSE(tabs()[1]->property("selected").toBool());
    EXPECT_EQ(guide()->verticalScrollBar()->value(), 0);
}

// With two tabs, Left and Right both lead to the other one, since they wrap at the ends. Home and
// End stay put when already there, and Up and Down are not used by the tab bar.
TEST_F(HelpOverlayTest, ArrowsHomeAndEndMoveBetweenTheTabs) {
    openHelp();
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    const Case cases[] = {
        {0, Qt::Key_Right, 1}, {1, Qt::Key_Right, 0}, {0, Qt::Key_Left, 1}, {1, Qt::Key_Left, 0},
        {1, Qt::Key_Home, 0},  {0, Qt::Key_Home, 0},  {0, Qt::Key_End, 1},  {1, Qt::Key_End, 1},
        {0, Qt::Key_Up, 0},    {1, Qt::Key_Down, 1},
    };
    for (const Case& c : cases) {
        // Each case starts with a click, which sets both the page and the focus, so no case
        // depends on the one before.
        QTest::mouseClick(tabs()[c.from], Qt::LeftButton);
        ASSERT_EQ(help->currentTab(), c.from);
        ASSERT_EQ(focus(), tabs()[c.from]);
        press(c.key);
        EXPECT_EQ(help->currentTab(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(focus(), tabs()[c.to]) << c.from << " key " << c.key;
        EXPECT_TRUE(tabs()[c.to]->property("selected").toBool());
    }
    // Only the chosen tab is on the Tab path.
    QTest::mouseClick(tabs()[0], Qt::LeftButton);
    press(Qt::Key_End);
    press(Qt::Key_Tab); // no control on the shortcuts page: back to the close button
    EXPECT_EQ(focus(), closeButton());
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), tabs()[1]);
    // With Ctrl the arrows are not the tab bar's.
    press(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(help->currentTab(), 1);
}

TEST_F(HelpOverlayTest, TableOfContentsScrollsTheTopicToTheTop) {
    openHelp();
    const auto sections = find<QWidget>(*host, "help-guide__body")->findChildren<QWidget*>(QStringLiteral("help-section"));
    QScrollBar* bar = guide()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Goes down, up and down again, so that the result does not depend on the direction. QTest
    // hands the click straight to the button, even when it has scrolled out of view.
    for (const int i : {4, 1, 8}) {
        QTest::mouseClick(tocButtons()[i], Qt::LeftButton);
        EXPECT_EQ(sections[i]->mapTo(guide()->viewport(), QPoint(0, 0)).y(), 0) << sections[i]->accessibleName().toStdString();
    }
    // The last topic cannot rise further than the end of the guide.
    QTest::mouseClick(tocButtons().back(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(help->isOpen());
}

TEST_F(HelpOverlayTest, ShortcutsTabListsTheShortcutsInOrder) {
    openHelp();
    QTest::mouseClick(tabs()[1], Qt::LeftButton);
    auto* rows = find<QWidget>(*host, "help-panel__rows");
    ASSERT_TRUE(rows && rows->isVisible());
    const auto lines = rows->findChildren<QWidget*>(QStringLiteral("help-panel__row"));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(kShortcuts)));
    // Before the layout runs the rows can still all lie at y 0, which would break the order check.
    ASSERT_TRUE(processUntil([&] { return lines.back()->y() > 0; }));
    int lastY = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const auto* keys = lines[i]->findChild<QLabel*>(QStringLiteral("help-panel__key"));
        const auto* action = lines[i]->findChild<QLabel*>(QStringLiteral("help-panel__action"));
        ASSERT_TRUE(keys && action);
        EXPECT_EQ(keys->text(), QString::fromUtf8(kShortcuts[i].first)) << i;
        EXPECT_EQ(action->text(), QString::fromUtf8(kShortcuts[i].second)) << i;
        EXPECT_EQ(keys->width(), 84) << i;
        EXPECT_GT(lines[i]->y(), lastY) << "rows in list order";
        lastY = lines[i]->y();
    }
    EXPECT_EQ(helpShortcuts().size(), std::size(kShortcuts));
}

// A failure while building the guide shows the help's crash screen in the
// dialog; the dialog still closes.
class FailingHelpTest : public HelpOverlayTest {
protected:
    // The explicit return type is needed: a lambda that only throws would otherwise return void
    // and not fit the topic source.
    FailingHelpTest()
        : HelpOverlayTest({1280, 800}, []() -> std::vector<Topic> { throw std::runtime_error("rubrique illisible"); }) {}
};

// The title carries the dialog's name before the general message, and the detail is the text of
// the exception. Tab and Escape must keep working although the topics could not be read.
TEST_F(FailingHelpTest, ShowsTheCrashScreenLabelledAide) {
    openHelp();
    const auto* title = find<QLabel>(*host, "crash-screen__title");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), QStringLiteral("Aide : L'interface s'est arrêtée sur une erreur."));
    EXPECT_EQ(find<QLabel>(*host, "crash-screen__detail")->text(), QStringLiteral("rubrique illisible"));
    EXPECT_TRUE(panel()->isAncestorOf(title));
    press(Qt::Key_Tab);
    EXPECT_TRUE(inPanel(focus()));
    press(Qt::Key_Escape);
    EXPECT_FALSE(help->isOpen());
    EXPECT_EQ(focus(), before);
}

} // namespace
