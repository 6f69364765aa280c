/*
 * Builds the frame around a settings panel's controls and runs its life on screen. The constructor
 * creates the widgets once; after that setSubject picks the page, open and close handle visibility
 * and focus, and place measures the content and sets the geometry. Mouse events reach eventFilter
 * by two ways, from the head for dragging and from the whole application for the fade while a
 * slider is held. A drag is limited by the window size that place stored, so place has to run
 * first.
 */
#include "ui/panels/floating_panel.hpp"

#include "ui/panels/row_widgets.hpp"

#include "ui/panels/icons.hpp"
#include "ui/panels/list_accessibility.hpp"
#include "ui/region_guard.hpp"

#include <QAbstractSlider>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

QPushButton* headButton(const QString& icon, const QString& title, const QString& name, const char* objectName, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setIcon(icons::icon(icon));
    b->setIconSize(QSize(14, 14));
    b->setToolTip(title);
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

FloatingPanel::FloatingPanel(Options options, QWidget* parent) : QFrame(parent), options_(std::move(options)) {
    setObjectName(options_.objectName);
    setProperty("floating", !options_.detached);
    setAttribute(Qt::WA_StyledBackground, true);
    // Lets Tab and a click on the frame bring the focus here, besides the setFocus in open().
    setFocusPolicy(Qt::StrongFocus);
    markAsDialog(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    head_ = new QWidget(this);
    head_->setObjectName(QStringLiteral("effects-panel__head"));
    head_->setAttribute(Qt::WA_StyledBackground, true);
    if (!options_.detached) head_->setCursor(Qt::OpenHandCursor);
    auto* headLayout = new QHBoxLayout(head_);
    headLayout->setContentsMargins(12, 8, 8, 8);
    headLayout->setSpacing(4);
    // A long surface name ends in "…"; the whole title is in its tooltip.
    title_ = new ElidedLabel("effects-panel__title", head_);
    title_->setMinimumWidth(0);
    // Ignored keeps the text's own width out of the layout, so a long title cannot widen the
    // panel; the stretch of 1 gives it what the buttons leave.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headLayout->addWidget(title_, 1);
    // Without the button detach_ stays null, and so does detachButton().
    if (options_.onDetach && !options_.detached) {
        detach_ = headButton(QStringLiteral("Detach"), QStringLiteral("Ouvrir dans une fenêtre séparée (deuxième écran)"),
                             QStringLiteral("Détacher dans une fenêtre séparée"), "effects-panel__detach", head_);
        connect(detach_, &QPushButton::clicked, this, [this] { options_.onDetach(); });
        headLayout->addWidget(detach_);
    }
    close_ = headButton(QStringLiteral("Close"), QStringLiteral("Fermer"), QStringLiteral("Fermer"), "effects-panel__close", head_);
    // The button only tells the owner; the panel stays up until close() is called.
    connect(close_, &QPushButton::clicked, this, [this] {
        if (options_.onClose) options_.onClose();
    });
    headLayout->addWidget(close_);
    head_->installEventFilter(this);
    layout->addWidget(head_);

    pages_ = new QStackedWidget(this);
    region_ = new RegionGuard(options_.regionLabel, true, pages_);
    scroll_ = new QScrollArea(region_);
    scroll_->setObjectName(QStringLiteral("effects-panel__scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("effects-panel__body"));
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(12, 10, 12, 12);
    bodyLayout_->setSpacing(8);
    scroll_->setWidget(body_);
    region_->setContent(scroll_);
    // The order of the pages counts: setSubject and wantedHeight take 0 for the body and 1 for the
    // empty text.
    pages_->addWidget(region_);
    empty_ = new QLabel(QStringLiteral("Aucune surface sélectionnée."), pages_);
    empty_->setObjectName(QStringLiteral("effects-panel__empty"));
    empty_->setContentsMargins(12, 12, 12, 12);
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pages_->addWidget(empty_);
    layout->addWidget(pages_, 1);

    setSubject(std::nullopt);
    // One watch for the whole application: a slider of this panel held with
    // the pointer fades the panel until the button is released anywhere or
    // the window loses the focus.
    qApp->installEventFilter(this);
    // Hidden explicitly, so that showing the parent does not bring the panel up before open().
    hide();
}

// Done before the members go away, so no application event reaches eventFilter in between.
FloatingPanel::~FloatingPanel() { qApp->removeEventFilter(this); }

void FloatingPanel::setSubject(const std::optional<QString>& surfaceName) {
    const QString text = options_.surfaceless ? options_.titlePrefix
                                              : options_.titlePrefix + surfaceName.value_or(QStringLiteral("aucune surface"));
    if (title_->text() != text) {
        title_->setText(text);
        title_->setToolTip(text);
        setAccessibleName(text);
    }
    pages_->setCurrentIndex(surfaceName || options_.surfaceless ? 0 : 1);
}

bool FloatingPanel::run(const std::function<void()>& work) { return region_->run(work); }

QString FloatingPanel::title() const { return title_->text(); }

void FloatingPanel::open() {
    QWidget* focus = QApplication::focusWidget();
    // Opening a panel that is already visible keeps the owner noted the first time. A focus inside
    // the panel is not noted.
    if (!isVisible()) focusBefore_ = (focus && !isAncestorOf(focus)) ? focus : nullptr;
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void FloatingPanel::close() {
    if (!isVisible()) return;
    // Read before hide(), which moves the focus out of a hidden widget.
    const bool hadFocus = QApplication::focusWidget() == this || isAncestorOf(QApplication::focusWidget());
    setAdjusting(false);
    hide();
    // Its place and its own state last as long as it is open.
    dragged_.reset();
    drag_.reset();
    closed();
    // The focus goes back only if the panel still had it; a user who moved on keeps their place.
    // focusBefore_ turns null when its widget is deleted.
    if (hadFocus && focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::OtherFocusReason);
    focusBefore_ = nullptr;
}

int FloatingPanel::wantedHeight() const {
    const QMargins m = contentsMargins() + layout()->contentsMargins();
    int bodyHeight = 0;
    if (pages_->currentIndex() == 1) {
        bodyHeight = empty_->sizeHint().height();
    } else if (region_->hasCrashed()) {
        bodyHeight = 260;
    } else {
        // Wrapped text needs the real width: the layout's margins of 1 leave 318 of the 320, less
        // whatever margins the frame itself has.
        const int w = kWidth - m.left() - m.right();
        bodyHeight = body_->hasHeightForWidth() ? body_->heightForWidth(w) : body_->sizeHint().height();
    }
    return head_->sizeHint().height() + bodyHeight + m.top() + m.bottom();
}

void FloatingPanel::place(QSize windowSize) {
    windowSize_ = windowSize;
    if (options_.detached) {
        setGeometry(QRect(QPoint(0, 0), windowSize));
        return;
    }
    // A window 1000 high allows 700; taller content scrolls.
    const int maxHeight = static_cast<int>(windowSize.height() * 0.7);
    const int wanted = wantedHeight();
    // The height is measured at the body's full width: where it fits, no
    // scroll bar may take part of that width. One left over from a shorter
    // window would wrap the notes taller than measured, and so keep itself.
    scroll_->setVerticalScrollBarPolicy(wanted <= maxHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    resize(kWidth, std::max(head_->sizeHint().height(), std::min(maxHeight, wanted)));
    const QPoint defaultPosition(windowSize.width() - kRight - kWidth, options_.top);
    // The drag wins over the home, the home over the default, which in a window 1280 wide is x =
    // 1280 - 12 - 320 = 948. The resize comes first because clampedPosition reads the current
    // size.
    move(dragged_ ? clampedPosition(*dragged_) : home_ ? clampedPosition(*home_) : defaultPosition);
}

QPoint FloatingPanel::clampedPosition(QPoint wanted) const {
    const int w = width();
    const int h = height();
    // With a width of 320 in a window of 1280, x runs from -280 to 1240, so 40 pixels stay in view
    // at either side. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const int x = std::clamp(wanted.x(), kKeepVisible - w, std::max(kKeepVisible - w, windowSize_.width() - kKeepVisible));
    const int y = std::clamp(wanted.y(), kKeepVisible - h, std::max(kKeepVisible - h, windowSize_.height() - kKeepVisible));
    return {x, y};
}

void FloatingPanel::setAdjusting(bool adjusting) {
    // A second press must not create a second effect.
    if (adjusting_ == adjusting) return;
    adjusting_ = adjusting;
    setProperty("adjusting", adjusting);
    if (adjusting) {
        fade_ = new QGraphicsOpacityEffect(this);
        fade_->setOpacity(kAdjustingOpacity);
        setGraphicsEffect(fade_);
    } else {
        setGraphicsEffect(nullptr); // deletes the effect
        fade_ = nullptr;
    }
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == head_ && !options_.detached) {
        if (type == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                // Moves are counted from these two starting points, not from the last move, so a
                // panel stopped at a limit follows the pointer again exactly when it comes back.
                drag_ = std::make_pair(e->globalPosition().toPoint(), pos());
                head_->setCursor(Qt::ClosedHandCursor);
                return true;
            }
        } else if (type == QEvent::MouseMove && drag_) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint moved = drag_->second + (e->globalPosition().toPoint() - drag_->first);
            dragged_ = clampedPosition(moved);
            move(*dragged_);
            return true;
        } else if (type == QEvent::MouseButtonRelease && drag_) {
            drag_.reset();
            head_->setCursor(Qt::OpenHandCursor);
            return true;
        }
    }
    switch (type) {
    case QEvent::MouseButtonPress:
        // The press is only watched, not consumed, so the slider still receives it.
        if (!options_.detached && isVisible() && qobject_cast<QAbstractSlider*>(watched) &&
            isAncestorOf(static_cast<QWidget*>(watched)) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            setAdjusting(true);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchCancel:
    case QEvent::ApplicationDeactivate: setAdjusting(false); break;
    case QEvent::WindowDeactivate:
        if (watched == window()) setAdjusting(false);
        break;
    default: break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace velmora
