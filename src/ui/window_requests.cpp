/*
 * Fills in the texts and flags of each confirmation and moves the caller's continuation into the
 * request. Nothing is shown or decided here: the answer reaches the caller through `then`.
 */
#include "ui/window_requests.hpp"

namespace velmora {

ConfirmRequest projectionRequest(const ProjectionCheck& check, std::function<void(bool)> then) {
    ConfirmRequest request;
    // One zone that is off is enough for the stronger title and button, even when there are other
    // details; both lists are passed on either way.
    const bool safety = !check.safetyItems.isEmpty();
    request.title = safety ? QStringLiteral("Projeter sans toutes les zones protégées ?") : QStringLiteral("Projeter malgré ces points ?");
    request.safetyItems = check.safetyItems;
    request.details = check.details;
    request.message = QStringLiteral("Pendant la projection, Échap ou Tab ramène à l'édition.");
    request.confirmLabel = safety ? QStringLiteral("Projeter sans protection") : QStringLiteral("Projeter quand même");
    request.cancelLabel = QStringLiteral("Revenir à l'édition");
    request.then = std::move(then);
    return request;
}

ConfirmRequest quitRequest(bool modified, std::function<void(bool)> then) {
    ConfirmRequest request;
    request.title = QStringLiteral("Quitter Velmora ?");
    // With nothing to save the message stays as ConfirmRequest leaves it, and the title alone
    // asks.
    if (modified) {
        request.message = QStringLiteral("Des modifications ne sont pas enregistrées dans un fichier projet. La sauvegarde "
                                         "automatique conserve la scène pour le prochain lancement.");
    }
    request.confirmLabel = QStringLiteral("Quitter");
    request.dangerous = true;
    request.then = std::move(then);
    return request;
}

ConfirmRequest removeSurfaceRequest(const QString& surfaceName, std::function<void(bool)> then) {
    ConfirmRequest request;
    // A single arg call does not scan the inserted name again, so a surface named "%1" shows as
    // written.
    request.title = QStringLiteral("Supprimer « %1 » ?").arg(surfaceName);
    request.message = QStringLiteral("Ctrl+Z la rétablit.");
    request.confirmLabel = QStringLiteral("Supprimer");
    request.dangerous = true;
    request.then = std::move(then);
    return request;
}

} // namespace velmora
