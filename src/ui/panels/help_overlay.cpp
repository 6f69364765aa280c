/*
 * Shows the help as a modal layer over the window: a centred dialog with a guide tab and a
 * shortcuts tab. The first open() builds the widgets, with the tabs and pages made inside a
 * RegionGuard; later openings reuse them and start again at the top of the guide. fit() sizes and
 * centres the dialog on opening, on a tab change and on a window resize. While open_ is set, keys,
 * clicks and wheel turns reaching the overlay stop there and Tab circles among the dialog's
 * controls; close() gives the focus back before hiding.
 */
#include "ui/panels/help_overlay.hpp"

#include "host/app_info.hpp"
#include "ui/panels/flow_layout.hpp"
#include "ui/panels/help_markup.hpp"
#include "ui/panels/icons.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/panels/shortcut_list.hpp"
#include "ui/region_guard.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <variant>

namespace velmora {

namespace {

constexpr int kPanelWidth = 420;
constexpr double kMaxHeightShare = 0.8;
constexpr int kKeyCapWidth = 84;

// The index is shared: 0 is the guide and 1 the shortcuts here, in the stacked pages and in
// fit()'s choice of page.
const QString kTabTitles[] = {QStringLiteral("Prise en main"), QStringLiteral("Raccourcis")};

QScrollArea* scrollPage(const char* name) {
    auto* area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(name));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, the page content has to wrap to the width it is given.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the controls inside take the keyboard, so Tab goes from button to
    // button as the focus trap expects.
    area->setFocusPolicy(Qt::NoFocus);
    area->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    return area;
}

// Asking for Tab focus leaves out the tab that is not chosen, which selectTab() gives ClickFocus,
// and the scroll areas. Controls on the hidden page fail the visibility test.
bool isFocusable(const QWidget* w) {
    return w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && (w->isVisible() || w->hasFocus());
}

// Wrapped text has no single natural height, so it is asked for the height at this width.
int heightOf(const QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

} // namespace

// An empty topics function falls back to helpTopics. Only the bare panel is made here; its content
// waits for the first open().
HelpOverlay::HelpOverlay(QWidget* window, TopicSource topics)
    : QWidget(window), window_(window), topics_(topics ? std::move(topics) : TopicSource(&helpTopics)) {
    setObjectName(QStringLiteral("help-overlay"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::NoFocus);
    // A child hidden explicitly stays hidden when its parent window is shown.
    hide();

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("help-panel"));
    panel_->setAttribute(Qt::WA_StyledBackground, true);
    panel_->setAccessibleName(QStringLiteral("Aide"));
    markAsDialog(panel_);
    // The dialog itself holds the focus when it has no control to give it to.
    panel_->setFocusPolicy(Qt::ClickFocus);
    // The overlay is not in a layout, so it follows the window's size through the Resize events
    // seen in eventFilter().
    window->installEventFilter(this);
}

void HelpOverlay::build() {
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    head_ = new QWidget(panel_);
    head_->setObjectName(QStringLiteral("help-panel__head"));
    head_->setAttribute(Qt::WA_StyledBackground, true);
    auto* headRow = new QHBoxLayout(head_);
    headRow->setContentsMargins(16, 10, 10, 10);
    auto* title = new QLabel(QStringLiteral("Aide"), head_);
    title->setObjectName(QStringLiteral("help-panel__title"));
    headRow->addWidget(title);
    headRow->addStretch(1);
    auto* closeButton = new QPushButton(head_);
    closeButton->setObjectName(QStringLiteral("help-panel__close"));
    closeButton->setIcon(icons::icon(QStringLiteral("Close")));
    closeButton->setIconSize(QSize(14, 14));
    closeButton->setToolTip(QStringLiteral("Fermer"));
    closeButton->setAccessibleName(QStringLiteral("Fermer"));
    closeButton->setCursor(Qt::PointingHandCursor);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    headRow->addWidget(closeButton);
    layout->addWidget(head_);

    // The head and the version stay outside the guarded part: after a failure
    // the dialog still says what it is and still closes.
    guard_ = new RegionGuard(QStringLiteral("Aide"), true, panel_);
    connect(guard_, &RegionGuard::reloadRequested, this, &HelpOverlay::reloadRequested);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("help-panel__body"));
    guard_->setContent(content);
    layout->addWidget(guard_, 1);

    // The version is passed with its length, so it does not have to end in a null character.
    auto* note = new QLabel(QStringLiteral("Velmora v") + QString::fromUtf8(appInfo.version.data(), static_cast<qsizetype>(appInfo.version.size())), panel_);
    note->setObjectName(QStringLiteral("help-panel__note"));
    note_ = note;
    layout->addWidget(note_);

    // Runs last, when the head, the guard and the note are in place. open_ is still false at this
    // point, so the selectTab() call inside does not reach fit(), which needs them.
    guard_->run([this, content] { buildContent(content); });
}

// Fills tabBar_, tabs_, pages_ and the page pointers as it goes. They stay unset if the work stops
// early, which is why open(), selectTab() and scrollToTopic() test them before use.
void HelpOverlay::buildContent(QWidget* content) {
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tabBar_ = new QWidget(content);
    tabBar_->setObjectName(QStringLiteral("help-panel__tabs"));
    tabBar_->setAccessibleName(QStringLiteral("Rubriques de l'aide"));
    auto* tabRow = new QHBoxLayout(tabBar_);
    tabRow->setContentsMargins(12, 0, 12, 0);
    tabRow->setSpacing(2);
    for (int i = 0; i < 2; ++i) {
        auto* tab = new QPushButton(kTabTitles[i], tabBar_);
        tab->setObjectName(QStringLiteral("help-panel__tab"));
        tab->setAccessibleName(kTabTitles[i]);
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->installEventFilter(this);
        // A click first toggles the checkable button; selectTab() then sets both tabs' states
        // again, so clicking the chosen tab does not leave it unchecked.
        connect(tab, &QPushButton::clicked, this, [this, i] { selectTab(i, true); });
        tabRow->addWidget(tab);
        tabs_[static_cast<std::size_t>(i)] = tab;
    }
    tabRow->addStretch(1);
    layout->addWidget(tabBar_);

    pages_ = new QStackedWidget(content);
    pages_->setObjectName(QStringLiteral("help-panel__pages"));
    pages_->addWidget(buildGuide());
    pages_->addWidget(buildShortcuts());
    layout->addWidget(pages_, 1);
    selectTab(0, false);
}

QWidget* HelpOverlay::buildGuide() {
    guide_ = scrollPage("help-guide");
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("help-guide__body"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 14, 16, 18);
    layout->setSpacing(14);

    const std::vector<Topic> topics = topics_();
    auto* toc = new QWidget(body);
    toc->setObjectName(QStringLiteral("help-toc"));
    toc->setAccessibleName(QStringLiteral("Sommaire de l'aide"));
    auto* flow = new FlowLayout(toc, 6, 6);
    for (std::size_t i = 0; i < topics.size(); ++i) {
        auto* entry = new QPushButton(topics[i].title, toc);
        entry->setObjectName(QStringLiteral("help-toc__item"));
        entry->setAccessibleName(topics[i].title);
        entry->setCursor(Qt::PointingHandCursor);
        // The index counts topics, and sections_ is filled below in that same order, so entry i
        // leads to section i.
        connect(entry, &QPushButton::clicked, this, [this, i] { scrollToTopic(i); });
        flow->addWidget(entry);
    }
    layout->addWidget(toc);

    for (const Topic& topic : topics) {
        auto* section = new QWidget(body);
        section->setObjectName(QStringLiteral("help-section"));
        section->setAccessibleName(topic.title);
        auto* column = new QVBoxLayout(section);
        // Air above the heading, so a topic scrolled to the top does not touch the tab bar.
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(9);
        // The title is put into rich text, so characters such as "&" and "<" are escaped to be
        // shown as written.
        auto* heading = new QLabel(QStringLiteral("<span style=\"font-variant: small-caps\">%1</span>").arg(topic.title.toHtmlEscaped()), section);
        heading->setObjectName(QStringLiteral("help-section__title"));
        heading->setTextFormat(Qt::RichText);
        heading->setAccessibleName(topic.title);
        column->addWidget(heading);
        for (const TopicBlock& block : topic.paragraphs) {
            // Each kind of block picks its own MarkupText constructor: a string becomes a
            // paragraph, a list of strings a bulleted list.
            column->addWidget(std::visit([section](const auto& text) -> QWidget* { return new MarkupText(text, section); }, block));
        }
        layout->addWidget(section);
        sections_.push_back(section);
    }
    layout->addStretch(1);
    guide_->setWidget(body);

    // Lays every text out now, inside the guard, so that a text that cannot
    // be drawn shows the crash screen instead of failing later in a paint.
    body->ensurePolished();
    // The heights are not used; asking for them makes each text build its document and wrap it
    // once.
    for (MarkupText* text : body->findChildren<MarkupText*>()) text->heightForWidth(kPanelWidth - 40);
    return guide_;
}

QWidget* HelpOverlay::buildShortcuts() {
    shortcuts_ = scrollPage("help-shortcuts");
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("help-panel__rows"));
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(16, 14, 16, 18);
    layout->setSpacing(7);
    for (const ShortcutEntry& shortcut : helpShortcuts()) {
        auto* row = new QWidget(rows);
        row->setObjectName(QStringLiteral("help-panel__row"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto* keys = new QLabel(shortcut.keys, row);
        keys->setObjectName(QStringLiteral("help-panel__key"));
        keys->setTextFormat(Qt::PlainText);
        keys->setAlignment(Qt::AlignCenter);
        // One width for all key caps keeps the actions aligned in a column.
        keys->setFixedWidth(kKeyCapWidth);
        auto* action = new QLabel(shortcut.action, row);
        action->setObjectName(QStringLiteral("help-panel__action"));
        action->setTextFormat(Qt::PlainText);
        action->setWordWrap(true);
        // Keeps the key level with the first line when the action wraps.
        line->addWidget(keys, 0, Qt::AlignTop);
        line->addWidget(action, 1);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    shortcuts_->setWidget(rows);
    return shortcuts_;
}

// ---- opening and closing ----

void HelpOverlay::open() {
    // A second opening would record one of the dialog's own controls as the place to return the
    // focus to.
    if (open_) return;
    if (!built_) {
        built_ = true;
        build();
    }
    // The window's own focus child counts too while another window is active.
    previousFocus_ = QApplication::focusWidget() ? QApplication::focusWidget() : window_->window()->focusWidget();
    open_ = true;
    selectTab(0, false);
    if (guide_) guide_->verticalScrollBar()->setValue(0);
    // Sized before being shown, so the dialog does not appear at an old size and then jump.
    fit();
    show();
    raise();
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == panel_ || panel_->isAncestorOf(focus))) {
        // Must come after show(), because isFocusable() wants visible controls. The panel itself
        // takes the focus if there is none.
        const std::vector<QWidget*> candidates = focusables();
        focusWithin(candidates.empty() ? panel_ : candidates.front(), Qt::OtherFocusReason);
    }
}

void HelpOverlay::close() {
    // A repeated call does nothing, so closed() is emitted once per opening.
    if (!open_) return;
    open_ = false;
    // The focus leaves before the overlay hides, or the window would hand it
    // to whatever comes next in its own order.
    const QWidget* focus = QApplication::focusWidget();
    QWidget* back = previousFocus_;
    previousFocus_ = nullptr;
    // The earlier control gets the focus back only if it is in this window, outside the overlay
    // and visible. Otherwise the window takes it, but only when the focus is still inside the
    // overlay; a focus that has already gone elsewhere is left alone.
    if (back && back->window() == window_->window() && !isAncestorOf(back) && back->isVisible()) {
        back->setFocus(Qt::OtherFocusReason);
    } else if (focus && isAncestorOf(focus)) {
        window_->setFocus(Qt::OtherFocusReason);
    }
    hide();
    emit closed();
}

void HelpOverlay::fit() {
    setGeometry(window_->rect());
    // A window 800 wide gives 420, one of 300 gives 276, and one of 200 still gives the minimum of
    // 240.
    const int width = std::min(kPanelWidth, std::max(240, window_->width() - 24));
    const int tallest = std::max(120, static_cast<int>(window_->height() * kMaxHeightShare));
    int wanted = tallest;
    if (auto* layout = panel_->layout()) {
        const QMargins m = layout->contentsMargins();
        const int inner = width - m.left() - m.right();
        // Used as it stands when the guard has crashed or the tabs are missing; otherwise the
        // chosen page's own height replaces it.
        int middle = guard_->sizeHint().height();
        if (!guard_->hasCrashed() && tabBar_ && pages_) {
            const auto* page = current_ == 0 ? guide_ : shortcuts_;
            // The scroll bar's width is always taken off, so the text is measured at the narrower
            // width it has when the bar shows.
            const int scrollBar = page->verticalScrollBar()->sizeHint().width();
            middle = tabBar_->sizeHint().height() + heightOf(page->widget(), inner - scrollBar);
        }
        wanted = m.top() + m.bottom() + head_->sizeHint().height() + note_->sizeHint().height() + middle;
    }
    // A page of 900 in a window 700 high is held to 560, 80 percent of it, and scrolls inside.
    panel_->setFixedSize(width, std::min(wanted, tallest));
    panel_->move((this->width() - panel_->width()) / 2, (this->height() - panel_->height()) / 2);
}

// ---- tabs ----

void HelpOverlay::selectTab(int index, bool takeFocus) {
    if (!pages_ || !tabs_[0] || !tabs_[1]) return;
    current_ = std::clamp(index, 0, 1);
    for (int i = 0; i < 2; ++i) {
        QPushButton* tab = tabs_[static_cast<std::size_t>(i)];
        const bool selected = i == current_;
        tab->setChecked(selected);
        tab->setProperty("selected", selected);
        // Only the chosen tab is on the Tab path; the arrows reach the other.
        tab->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
        // The style sheet reads the "selected" property only when a widget is polished, so both
        // steps are needed for the new look.
        tab->style()->unpolish(tab);
        tab->style()->polish(tab);
    }
    pages_->setCurrentIndex(current_);
    if (takeFocus) tabs_[static_cast<std::size_t>(current_)]->setFocus(Qt::TabFocusReason);
    // The two pages differ in height, so the open dialog is measured again.
    if (open_) fit();
}

bool HelpOverlay::handleTabKey(const QKeyEvent& key) {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != tabs_[0] && focus != tabs_[1])) return false;
    // The keypad flag is ignored because arrow keys can carry it; with any other modifier the key
    // is not handled here.
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    constexpr int count = 2;
    int next = -1;
    switch (key.key()) {
    // Adding count before the remainder avoids a negative index: from tab 0, (0 + 2 - 1) % 2 = 1.
    case Qt::Key_Left: next = (current_ + count - 1) % count; break;
    case Qt::Key_Right: next = (current_ + 1) % count; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    // A button would move the focus on these; on the tab bar they do nothing.
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return false;
    }
    selectTab(next, true);
    return true;
}

void HelpOverlay::scrollToTopic(std::size_t index) {
    if (!guide_ || index >= sections_.size()) return;
    // Settles pending layout work first, or the section's y could be out of date. The scroll bar
    // limits the value, so a topic near the end may stop below the top.
    guide_->widget()->layout()->activate();
    guide_->verticalScrollBar()->setValue(sections_[index]->y());
}

// ---- keys and focus ----

bool HelpOverlay::takeKey(const QKeyEvent& key) {
    // Returns true when the key was used up. Arrows, Home and End are left to others unless a tab
    // has the focus.
    if (!open_) return false;
    const Qt::KeyboardModifiers mods = key.modifiers();
    switch (key.key()) {
    case Qt::Key_Escape: close(); return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl or Alt with Tab moves nothing, yet the key is still taken. Shift+Tab and Backtab
        // both go backwards.
        if (!(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            moveFocus(key.key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: return handleTabKey(key);
    default: return false;
    }
}

std::vector<QWidget*> HelpOverlay::focusables() const {
    std::vector<QWidget*> out;
    for (QWidget* w : panel_->findChildren<QWidget*>()) {
        if (isFocusable(w)) out.push_back(w);
    }
    return out;
}

void HelpOverlay::moveFocus(bool forward) {
    const std::vector<QWidget*> candidates = focusables();
    if (candidates.empty()) return;
    QWidget* focus = QApplication::focusWidget();
    // The wrap-round case: with the focus on the last control, the forward search below finds
    // nothing and the first one stays the target.
    QWidget* target = forward ? candidates.front() : candidates.back();
    if (focus && panel_->isAncestorOf(focus)) {
        // The next control after the focus in the dialog's reading order,
        // wrapping round at either end.
        const QList<QWidget*> order = panel_->findChildren<QWidget*>();
        const qsizetype at = order.indexOf(focus);
        if (forward) {
            for (qsizetype i = at + 1; i < order.size(); ++i) {
                if (std::find(candidates.begin(), candidates.end(), order[i]) != candidates.end()) {
                    target = order[i];
                    break;
                }
            }
        } else {
            for (qsizetype i = at - 1; i >= 0; --i) {
                if (std::find(candidates.begin(), candidates.end(), order[i]) != candidates.end()) {
                    target = order[i];
                    break;
                }
            }
        }
    }
    focusWithin(target, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Scrolls the page that holds the target, leaving 12 pixels above or below it, so a control
// reached by keyboard is in view.
void HelpOverlay::focusWithin(QWidget* target, Qt::FocusReason reason) {
    target->setFocus(reason);
    for (QScrollArea* area : {guide_, shortcuts_}) {
        if (area && area->isAncestorOf(target)) area->ensureWidgetVisible(target, 0, 12);
    }
}

// Qt hands a child's Tab move up through its parents, so moves that did not go through takeKey()
// are also kept inside the dialog.
bool HelpOverlay::focusNextPrevChild(bool next) {
    if (!open_) return QWidget::focusNextPrevChild(next);
    moveFocus(next);
    return true;
}

void HelpOverlay::keyPressEvent(QKeyEvent* event) {
    if (!open_) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) close();
    // Modal: no key goes past the dialog to the window behind it.
    event->accept();
}

void HelpOverlay::mousePressEvent(QMouseEvent* event) {
    // The click position and the panel's geometry are both in the overlay's coordinates. A press
    // on the panel's own surface is taken without closing.
    if (open_ && !panel_->geometry().contains(event->position().toPoint())) close();
    event->accept();
}

// Accepted so that the wheel does not scroll what lies behind the dialog.
void HelpOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

bool HelpOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A closed overlay ignores resizes; open() calls fit() before showing it again.
    if (watched == window_ && event->type() == QEvent::Resize && open_) fit();
    if (event->type() == QEvent::KeyPress && open_ && (watched == tabs_[0] || watched == tabs_[1])) {
        // Filtering sees the key before the button does, whose own arrow handling would move the
        // focus.
        if (handleTabKey(*static_cast<QKeyEvent*>(event))) return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
