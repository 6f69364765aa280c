/*
 * Lays out three labels and keeps two of them in step with the stored project path, modified flag,
 * just-saved flag and output size. Each setter stores its value and calls refresh(), which
 * rebuilds the texts, the tooltip and the style properties from all the stored state, so the
 * setters may come in any order. A single-shot timer takes the just-saved mark away again.
 */
#include "ui/status_bar.hpp"

#include "ui/named_label.hpp"

#include "host/app_info.hpp"
#include "ui/theme.hpp"
#include "ui/window_texts.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>

namespace velmora {

namespace {

constexpr int kJustSavedMs = 2500;

} // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status-bar"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(14, 7, 14, 8);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(3);
    project_ = namedLabel(QString(), "status-bar__project", this);
    project_->setTextFormat(Qt::PlainText);
    project_->setMinimumWidth(40);
    project_->setWordWrap(true);
    size_ = namedLabel(QStringLiteral("-"), "status-bar__size", this);
    QFont mono(theme::monospaceFamily());
    mono.setPixelSize(11);
    size_->setFont(mono);
    const std::string_view version = appInfo.version;
    auto* versionLabel =
        namedLabel(QStringLiteral("v") + QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size())), "status-bar__version", this);
    versionLabel->setFont(mono);
    // The project's name gets a line of its own: a long file name must not
    // push the figures out of the panel.
    layout->addWidget(project_, 0, 0, 1, 2);
    layout->addWidget(size_, 1, 0);
    layout->addWidget(versionLabel, 1, 1, Qt::AlignRight);

    // A named child, so that a test can drive it instead of waiting.
    justSavedTimer_.setParent(this);
    justSavedTimer_.setObjectName(QStringLiteral("status-bar__saved-timer"));
    justSavedTimer_.setSingleShot(true);
    connect(&justSavedTimer_, &QTimer::timeout, this, [this] {
        justSaved_ = false;
        refresh();
    });
    refresh();
}

void StatusBar::setProject(const std::optional<QString>& projectPath, bool modified) {
    projectPath_ = projectPath;
    modified_ = modified;
    refresh();
}

void StatusBar::setOutputSize(QSize size) {
    outputSize_ = size;
    refresh();
}

void StatusBar::noteSaved() {
    justSaved_ = true;
    // start() on a running timer restarts it, so a second save after 2000 ms keeps the mark until
    // 4500 ms after the first.
    justSavedTimer_.start(kJustSavedMs);
    refresh();
}

void StatusBar::refresh() {
    project_->setText(statusProjectText(projectPath_, modified_, justSaved_));
    project_->setProperty("dirty", modified_);
    // A project changed within the delay loses this look at once, because modified_ wins; "dirty"
    // and "saved" are never both true.
    project_->setProperty("saved", !modified_ && justSaved_);
    // The style sheet selects on these properties, and Qt does not re-evaluate such selectors when
    // a property changes; without unpolish and polish the old colour would stay.
    project_->style()->unpolish(project_);
    project_->style()->polish(project_);
    size_->setText(statusSizeText(outputSize_.width(), outputSize_.height()));
    size_->setToolTip(statusSizeTooltip(outputSize_.width(), outputSize_.height()));
}

} // namespace velmora
