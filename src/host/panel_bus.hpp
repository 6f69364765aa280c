#pragma once

// The named messages between the main window and the detached panel
// windows ("panel:ready", "panel:state", "panel:change", "panel:convert"):
// every message goes to every listener, as between windows, and arrives
// later from the event loop, never inside the sender's call, so that
// neither side can rely on the other answering at once.
//
// Threading: interface thread only.

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace velmora {

class PanelBus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void send(const QString& event, const QJsonObject& payload);

signals:
    void message(const QString& event, const QJsonObject& payload);
};

} // namespace velmora
