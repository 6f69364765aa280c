/*
 * Owns one UDP socket and passes what arrives on it to a receiver callback. A successful listen()
 * connects the socket's readyRead to readPending(), which unpacks a limited batch of datagrams,
 * stamps each message with its sender and calls the receiver once for the batch. Replies leave
 * through the same socket, so send() works only between listen() and close().
 */
#include "remote/osc_server.hpp"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace velmora {

OscServer::OscServer(Receiver receiver, QObject* parent) : QObject(parent), receiver_(std::move(receiver)) {}

OscServer::~OscServer() { close(); }

bool OscServer::listen(int port, bool localNetwork) {
    // The old socket goes first, so the same port can be bound again; a failed call therefore
    // leaves nothing listening.
    close();
    error_.clear();
    if (port < 0 || port > 65535) {
        error_ = QStringLiteral("Port %1 invalide : choisissez un port entre 1 et 65535.").arg(port);
        return false;
    }
    auto* socket = new QUdpSocket(this);
    const QHostAddress address = localNetwork ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    if (!socket->bind(address, static_cast<quint16>(port), QAbstractSocket::DontShareAddress)) {
        switch (socket->error()) {
        case QAbstractSocket::AddressInUseError: error_ = QStringLiteral("Port %1 déjà utilisé.").arg(port); break;
        case QAbstractSocket::SocketAccessError:
            error_ = QStringLiteral("Port %1 réservé au système : choisissez un port au-delà de 1023.").arg(port);
            break;
        default: error_ = QStringLiteral("Écoute impossible sur le port %1.").arg(port); break;
        }
        delete socket;
        return false;
    }
    // The member is set only after a successful bind, so a non-null pointer means a bound socket
    // to the other methods.
    socket_ = socket;
    connect(socket_, &QUdpSocket::readyRead, this, &OscServer::readPending);
    return true;
}

void OscServer::close() {
    if (!socket_) return;
    socket_->disconnect(this);
    socket_->close();
    // The receiver may call close() while the socket's own readyRead is still being emitted, so
    // deletion waits for the event loop.
    socket_->deleteLater();
    socket_ = nullptr;
}

bool OscServer::isListening() const { return socket_ && socket_->state() == QAbstractSocket::BoundState; }

QHostAddress OscServer::boundAddress() const { return socket_ ? socket_->localAddress() : QHostAddress(); }

int OscServer::boundPort() const { return socket_ ? socket_->localPort() : 0; }

qintptr OscServer::socketDescriptor() const { return socket_ ? socket_->socketDescriptor() : -1; }

bool OscServer::send(const QString& host, int port, const std::vector<char>& bytes) {
    if (!socket_ || bytes.empty() || port <= 0) return false;
    // Takes a numeric address only: no host name is looked up, and such text gives a null address.
    const QHostAddress to(host);
    if (to.isNull()) return false;
    return socket_->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), to, static_cast<quint16>(port)) ==
           static_cast<qint64>(bytes.size());
}

void OscServer::readPending() {
    QUdpSocket* socket = socket_;
    // A continuation queued by the timer can run after close().
    if (!socket) return;
    std::vector<OscMessage> messages;
    int malformed = 0;
    int read = 0;
    while (socket->hasPendingDatagrams() && read < kDatagramsPerBatch) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        // Counted before the validity test, so failed reads also use up the batch and the loop
        // stays bounded.
        ++read;
        if (!datagram.isValid()) continue;
        const QByteArray bytes = datagram.data();
        OscPacket packet = unpackOscPacket(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        malformed += packet.malformed;
        for (OscMessage& m : packet.messages) {
            m.senderHost = datagram.senderAddress().toString().toStdString();
            m.senderPort = datagram.senderPort();
            messages.push_back(std::move(m));
        }
    }
    // More waiting: the rest after the event loop turned once, so the
    // interface keeps drawing and answering under a flood.
    if (socket->hasPendingDatagrams()) QTimer::singleShot(0, this, &OscServer::readPending);
    // Called last, since the receiver may close the server; no member is used afterwards.
    if ((!messages.empty() || malformed > 0) && receiver_) receiver_(messages, malformed);
}

} // namespace velmora
