/*
 * Builds a row of four buttons that pass their clicks to the callbacks given at construction.
 * Project, help and quit stay as built, while the zone status starts without text and takes its
 * text, visibility and warning look from each scene given to showScene().
 */
#include "ui/corner_actions.hpp"

#include "ui/panels/icons.hpp"
#include "ui/theme.hpp"
#include "ui/window_texts.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

namespace velmora {

namespace {

// Adds itself to the parent's layout, which must therefore be set before the first call. The
// callback is copied into the connection and called untested, so it must hold a function.
QPushButton* button(const QString& text, const char* name, const QString& title, const std::function<void()>& onClick, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(title);
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QPushButton::clicked, parent, [onClick] { onClick(); });
    parent->layout()->addWidget(b);
    return b;
}

} // namespace

CornerActions::CornerActions(Callbacks callbacks, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("corner-actions"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    zoneStatus_ = button(QString(), "exclusion-status", QStringLiteral("Voir les zones protégées"), callbacks.onZones, this);
    project_ = button(QStringLiteral("Projeter"), "project-button",
                      QStringLiteral("Projeter : l'interface disparaît, seul le rendu reste (Tab). Échap pour revenir."), callbacks.onProject,
                      this);
    // The play sign is a picture, not a character a screen reader would say.
    project_->setIcon(icons::icon(QStringLiteral("Play"), {theme::kVoid, theme::kVoid, theme::kIdleLine}));
    project_->setIconSize(QSize(12, 12));
    project_->setAccessibleName(QStringLiteral("Projeter"));
    auto* help = button(QString(), "help-button", QStringLiteral("Aide (?)"), callbacks.onHelp, this);
    // The button has no text, so the accessible name set below is what a screen reader can say for
    // it.
    help->setIcon(icons::icon(QStringLiteral("Help")));
    help->setIconSize(QSize(16, 16));
    help->setAccessibleName(QStringLiteral("Aide"));
    auto* quit = button(QStringLiteral("✕"), "quit-button", QStringLiteral("Quitter Velmora"), callbacks.onQuit, this);
    quit->setAccessibleName(QStringLiteral("Quitter Velmora"));
}

void CornerActions::showScene(const Scene& scene) {
    const QString zones = zoneStatusText(scene);
    zoneStatus_->setText(zones);
    // An empty text means there is nothing to report, and the hidden button then gives its place
    // in the row back.
    zoneStatus_->setVisible(!zones.isEmpty());
    zoneStatus_->setProperty("warning", zoneStatusWarns(scene));
    // The style has to be applied again for a rule that depends on "warning" to follow the new
    // value.
    zoneStatus_->style()->unpolish(zoneStatus_);
    zoneStatus_->style()->polish(zoneStatus_);
}

} // namespace velmora
