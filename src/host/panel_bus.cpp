/*
 * Posts each message to the bus's own event loop, capturing event and payload by copy.
 */
#include "host/panel_bus.hpp"

#include <QMetaObject>

namespace velmora {

void PanelBus::send(const QString& event, const QJsonObject& payload) {
    QMetaObject::invokeMethod(
        this, [this, event, payload] { emit message(event, payload); }, Qt::QueuedConnection);
}

} // namespace velmora
