#pragma once

// The remote control's UDP socket. It binds to 127.0.0.1 only, unless the
// local network is allowed (then to every IPv4 address), and never shares
// its port with another program: a second listener on the same port is a
// failure to report, not a socket that silently receives nothing.
//
// liblo 0.31 binds its own servers to every address, which the loopback-only
// default cannot accept; the socket is therefore Qt's, and liblo reads what
// arrives on it (unpackOscPacket).
//
// Threading: interface thread only. The socket's notifier runs in the
// interface thread's event loop, so each datagram is read there, queued
// behind whatever the interface was doing, and handed on in order. A flood
// is read in batches, the event loop turning between them.

#include "remote/osc_packet.hpp"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QUdpSocket;

namespace velmora {

class OscServer : public QObject {
    Q_OBJECT
public:
    // The messages of one batch of datagrams, and how many datagrams or
    // bundle elements in it could not be read.
    using Receiver = std::function<void(const std::vector<OscMessage>& messages, int malformed)>;

    static constexpr int kDatagramsPerBatch = 256;

    explicit OscServer(Receiver receiver, QObject* parent = nullptr);
    ~OscServer() override;

    // Closes any socket, then binds the port (0: one the system chooses).
    // False with error() set when the port cannot be had.
    bool listen(int port, bool localNetwork);
    void close();

    bool isListening() const;
    // The address and port actually bound (read back from the socket).
    QHostAddress boundAddress() const;
    int boundPort() const;
    // Why the last listen() failed, as a French sentence; empty after a success.
    const QString& error() const { return error_; }
    // The operating system's socket, for checks of what it is bound to.
    qintptr socketDescriptor() const;
    // Sends one datagram from the listening socket (an answer to a query).
    bool send(const QString& host, int port, const std::vector<char>& bytes);

private:
    void readPending();

    Receiver receiver_;
    QUdpSocket* socket_ = nullptr;
    QString error_;
};

} // namespace velmora
