/*
 * Lays an overlay over the parent widget, puts one question at a time and passes the answer to the
 * request's callback. ask() stores the request, rebuilds the texts and shows the overlay; the
 * buttons, Escape, Enter and a click beside the dialog end in answer(), which hides it and calls
 * `then`. pending_ is true from ask() to answer() and decides whether resizes, Tab and stray keys
 * are handled here. A request with safety items is treated as carefully as a dangerous one: the
 * focus starts on cancel, and Enter confirms only through the confirm button itself.
 */
#include "ui/confirm_dialog.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <iterator>

namespace velmora {

namespace {

// Plain text keeps markup characters in a title or item visible as typed instead of being read as
// rich text.
QLabel* wrapped(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A layout item does not own its widget, so the widget is deleted apart from the item. Nested
// layouts are emptied first, because deleting the item deletes the layout itself.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Hidden at once: the next request's texts are laid out in its place
        // before the event loop deletes it.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}

} // namespace

ConfirmDialog::ConfirmDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("confirm-overlay"));
    setAttribute(Qt::WA_StyledBackground, true);
    hide();

    dialog_ = new QWidget(this);
    dialog_->setObjectName(QStringLiteral("confirm-dialog"));
    dialog_->setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(dialog_);
    outer->setContentsMargins(22, 20, 22, 18);
    outer->setSpacing(14);
    body_ = new QVBoxLayout;
    body_->setSpacing(10);
    outer->addLayout(body_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(dialog_);
    cancel_->setObjectName(QStringLiteral("confirm-dialog__cancel"));
    confirm_ = new QPushButton(dialog_);
    confirm_->setObjectName(QStringLiteral("confirm-dialog__confirm"));
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    outer->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { answer(false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { answer(true); });
    // The overlay is in no layout of the parent, so it learns of a new size through this filter.
    // The parent must not be null.
    parent->installEventFilter(this);
}

void ConfirmDialog::ask(ConfirmRequest request) {
    // A question still open is answered with no before its request is overwritten, so its callback
    // hears of it.
    if (pending_) answer(false);
    request_ = std::move(request);
    pending_ = true;
    clearLayout(body_);
    body_->addWidget(wrapped(request_.title, "confirm-dialog__title", dialog_));
    if (!request_.safetyItems.isEmpty()) {
        body_->addWidget(wrapped(QStringLiteral("Sécurité du public"), "confirm-dialog__safety-title", dialog_));
        for (const QString& item : request_.safetyItems) body_->addWidget(wrapped(QStringLiteral("• ") + item, "confirm-dialog__safety", dialog_));
    }
    for (const QString& item : request_.details) body_->addWidget(wrapped(QStringLiteral("• ") + item, "confirm-dialog__detail", dialog_));
    if (!request_.message.isEmpty()) body_->addWidget(wrapped(request_.message, "confirm-dialog__message", dialog_));

    const bool careful = request_.dangerous || !request_.safetyItems.isEmpty();
    cancel_->setText(request_.cancelLabel);
    confirm_->setText(request_.confirmLabel);
    confirm_->setProperty("danger", careful);
    // A style sheet rule on a property is applied when the widget is polished; without this the
    // button would keep the look of the previous request.
    confirm_->style()->unpolish(confirm_);
    confirm_->style()->polish(confirm_);
    // Comes after the texts and labels are set, since the dialog's height is measured from them.
    fit();
    show();
    raise();
    (careful ? cancel_ : confirm_)->setFocus(Qt::OtherFocusReason);
}

void ConfirmDialog::answer(bool confirmed) {
    if (!pending_) return;
    pending_ = false;
    hide();
    // The callback is moved out and the request emptied before the call, so `then` may itself call
    // ask(): the new request is neither refused nor wiped afterwards.
    auto then = std::move(request_.then);
    request_ = {};
    if (then) then(confirmed);
}

void ConfirmDialog::fit() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    // Leaves 24 pixels on each side within 280 to 460: a parent 400 wide gives 352, one 1920 wide
    // gives 460, one 300 wide gives 280.
    const int width = std::min(460, std::max(280, parentWidget()->width() - 48));
    dialog_->setFixedWidth(width);
    dialog_->adjustSize();
    dialog_->move((this->width() - dialog_->width()) / 2, (this->height() - dialog_->height()) / 2);
}

bool ConfirmDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && pending_) fit();
    return QWidget::eventFilter(watched, event);
}

bool ConfirmDialog::focusNextPrevChild(bool next) {
    if (!pending_) return QWidget::focusNextPrevChild(next);
    // Tab and Shift+Tab go round the dialog's buttons, never to the window behind.
    QPushButton* const order[] = {cancel_, confirm_};
    constexpr int count = static_cast<int>(std::size(order));
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (order[i] == QApplication::focusWidget()) at = i;
    }
    // With two buttons, forward from confirm is (1 + 1) % 2 = 0, cancel; adding count - 1 steps
    // back without going negative. When neither has the focus, Tab enters at cancel and Shift+Tab
    // at confirm.
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool ConfirmDialog::takeStrayKey(const QKeyEvent& event) {
    if (!pending_) return false;
    // With the focus on one of the dialog's own widgets the key arrives there by the normal route,
    // so taking it here too would handle it twice.
    if (const QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) return false;
    const int key = event.key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        focusNextPrevChild(key == Qt::Key_Tab && !(event.modifiers() & Qt::ShiftModifier));
    } else {
        answerKey(key);
    }
    return true;
}

bool ConfirmDialog::answerKey(int key) {
    if (key == Qt::Key_Escape) {
        answer(false);
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Enter presses the focused button, so on cancel it answers no. With the focus elsewhere it
    // confirms a harmless request, and for a careful one it is swallowed without an answer.
    if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()); button && dialog_->isAncestorOf(button)) {
        button->click();
    } else if (!request_.dangerous && request_.safetyItems.isEmpty()) {
        answer(true);
    }
    return true;
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
    // Keys stay inside the dialog while it is open.
    if (!answerKey(event->key())) QWidget::keyPressEvent(event);
    // The base class ignores keys it does not use, so accepting has to come after it, or the key
    // would travel on to the parent.
    event->accept();
}

void ConfirmDialog::mousePressEvent(QMouseEvent* event) {
    // Both the click and the dialog's geometry are in overlay coordinates. A press on the dialog's
    // own background does nothing.
    if (!dialog_->geometry().contains(event->position().toPoint())) answer(false);
}

} // namespace velmora
