/*
 * Runs work for one part of the window inside a catch-all and, on a throw, swaps that part for an
 * error page with a restart button. The content and the error page are two pages of one stacked
 * layout, so the swap is a change of current page. The first failure sets a flag that nothing here
 * clears: from then on run() refuses further work. The button only emits a signal, and whoever
 * holds the guard acts on it.
 */
#include "ui/region_guard.hpp"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

namespace velmora {

RegionGuard::RegionGuard(QString label, bool contained, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), contained_(contained) {
    setProperty("velmoraRegion", true);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setStackingMode(QStackedLayout::StackOne);
}

void RegionGuard::setContent(QWidget* content) {
    content_ = content;
    stack_->addWidget(content);
    stack_->setCurrentWidget(content);
}

// The bare throw raises the exception in flight again, so that catch (...) callers can share one
// place that sorts it by type. Called with no exception being handled, it would end in
// std::terminate.
QString currentFailureMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

// False has two meanings: the work threw just now, or the region had crashed earlier and the work
// was not started at all.
bool RegionGuard::run(const std::function<void()>& work) {
    if (crashed_) return false;
    try {
        work();
        return true;
    } catch (...) {
        crash(currentFailureMessage());
    }
    return false;
}

void RegionGuard::crash(const QString& message) {
    const QString where = label_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(label_);
    std::fprintf(stderr, "Velmora : erreur d'interface%s\n%s\n", where.toUtf8().constData(), message.toUtf8().constData());
    // Later failures are still printed above, but the screen keeps the message of the first.
    if (crashed_) return;
    crashed_ = true;

    crashScreen_ = new QWidget(this);
    crashScreen_->setObjectName(QStringLiteral("crash-screen"));
    crashScreen_->setProperty("contained", contained_);
    crashScreen_->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(crashScreen_);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    layout->addStretch(1);
    const QString title = label_.isEmpty() ? QStringLiteral("L'interface s'est arrêtée sur une erreur.")
                                           : QStringLiteral("%1 : L'interface s'est arrêtée sur une erreur.").arg(label_);
    auto* heading = new QLabel(title, crashScreen_);
    heading->setObjectName(QStringLiteral("crash-screen__title"));
    heading->setWordWrap(true);
    auto* detail = new QLabel(message, crashScreen_);
    detail->setObjectName(QStringLiteral("crash-screen__detail"));
    detail->setWordWrap(true);
    // Left to detect the format itself, QLabel could take an error text containing tags for rich
    // text.
    detail->setTextFormat(Qt::PlainText);
    auto* hint = new QLabel(QStringLiteral("La scène est conservée par la sauvegarde automatique."), crashScreen_);
    hint->setObjectName(QStringLiteral("crash-screen__hint"));
    hint->setWordWrap(true);
    auto* reload = new QPushButton(QStringLiteral("Relancer l'interface"), crashScreen_);
    reload->setObjectName(QStringLiteral("crash-screen__reload"));
    connect(reload, &QPushButton::clicked, this, &RegionGuard::reloadRequested);
    for (QWidget* w : {static_cast<QWidget*>(heading), static_cast<QWidget*>(detail), static_cast<QWidget*>(hint)}) layout->addWidget(w);
    layout->addWidget(reload, 0, Qt::AlignLeft);
    layout->addStretch(1);
    stack_->addWidget(crashScreen_);
    stack_->setCurrentWidget(crashScreen_);
    // The failed content may be in any state: keep it out of sight and out of events.
    if (content_) content_->hide();
}

// The search starts at the object itself, so a guard is its own answer, and among nested guards
// the innermost wins.
RegionGuard* RegionGuard::of(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* guard = qobject_cast<RegionGuard*>(o)) return guard;
    }
    return nullptr;
}

} // namespace velmora
