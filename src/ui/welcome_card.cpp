/*
 * Builds the welcome card as one plain widget tree and lets the pointer reach it through the layer
 * above. Building happens once and wires the button to the caller's function. letCardKeepPointer
 * then works on geometry alone: it cuts a hole in the layer's mask where the card lies, leaving
 * out the places where the overlay wants the pointer. The mask is a snapshot, so the function has
 * to run again whenever the card, the layer or the overlay's shapes change.
 */
#include "ui/welcome_card.hpp"

#include "ui/named_label.hpp"

#include "ui/canvas_overlay.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

QWidget* buildWelcomeCard(const std::function<void()>& openSources, QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("welcome-card"));
    // A plain QWidget does not paint a style sheet background by itself; this attribute makes it
    // do so.
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 26, 28, 24);
    layout->setSpacing(12);
    layout->addWidget(namedLabel(QStringLiteral("Bienvenue dans Velmora"), "welcome-card__title", card));
    auto* lead = namedLabel(QStringLiteral("Projetez une image ou une vidéo sur un mur, en trois gestes."), "welcome-card__lead", card);
    lead->setWordWrap(true);
    layout->addWidget(lead);
    const QString steps[] = {
        QStringLiteral("Ajoutez un contenu : une image, une vidéo, une couleur ou un motif animé (fractale)."),
        QStringLiteral("Ajustez le cadre : glissez ses quatre coins pour le caler sur votre mur."),
        QStringLiteral("Cliquez sur « Projeter » (ou touche Tab). Échap pour revenir."),
    };
    // The bound is the length of `steps`, so a step added there needs it raised too. The shown
    // number is the index plus one.
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* number = namedLabel(QString::number(i + 1), "welcome-card__step-number", card);
        number->setAlignment(Qt::AlignCenter);
        auto* text = namedLabel(steps[i], "welcome-card__step", card);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setContentsMargins(0, 3, 0, 0);
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        layout->addLayout(row);
    }
    auto* open = new QPushButton(QStringLiteral("Choisir une image ou une vidéo"), card);
    open->setObjectName(QStringLiteral("welcome-card__open"));
    open->setProperty("primary", true);
    open->setCursor(Qt::PointingHandCursor);
    // The connection holds its own copy of `openSources` and ends with the card, its context
    // object. An empty function would throw on the click.
    QObject::connect(open, &QPushButton::clicked, card, openSources);
    layout->addSpacing(4);
    layout->addWidget(open, 0, Qt::AlignLeft);
    auto* note = namedLabel(QStringLiteral("Vous pouvez aussi glisser un fichier ici. Une issue de secours ou un extincteur à ne pas "
                                      "éclairer ? Ajoutez une zone dans l'onglet « Zones protégées » : elle restera toujours "
                                      "noire. Le bouton « ? » en haut à droite explique tout."),
                       "welcome-card__note", card);
    note->setWordWrap(true);
    layout->addWidget(note);
    return card;
}

void letCardKeepPointer(QWidget& layer, CanvasOverlay& overlay, const QWidget& card) {
    // A crashed layer shows its crash screen whole.
    if (card.isHidden() || !overlay.isVisibleTo(&layer)) {
        // Both results of an earlier call are undone together, or the layer would keep a hole
        // where no card shows.
        overlay.setCoveredArea({});
        layer.clearMask();
        return;
    }
    // The mask clips the layer's drawing as well as its pointer: inside the
    // zones' outlines the overlay draws nothing but its handles and shapes.
    const QRect area(overlay.mapFrom(card.parentWidget(), card.pos()), card.size());
    // In the overlay's own coordinates. mapFrom needs the card's parent to be an ancestor of the
    // overlay.
    overlay.setCoveredArea(area);
    // The hole is the card's rectangle minus what the overlay takes there, so a handle lying over
    // the card stays drawn and can still be grabbed.
    const QRegion through = QRegion(area) - overlay.pointerRegion(area);
    // The overlay's origin seen in the layer shifts the hole into the layer's coordinates, which
    // setMask expects. The overlay must therefore be inside the layer.
    layer.setMask(QRegion(layer.rect()) - through.translated(overlay.mapTo(&layer, QPoint())));
}

} // namespace velmora
