/*
 * Looks for a sound server by connecting to its Unix socket and closing the connection at once,
 * without sending anything. On Linux a non-empty PULSE_SERVER decides alone; otherwise candidate
 * paths are gathered from the environment, two fixed ones are added, and the first that accepts
 * settles it. Elsewhere the answer is true without a look.
 */
#include "audio/io/sound_server.hpp"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

#if defined(Q_OS_LINUX)
bool acceptsConnection(const std::string& socketPath) {
    sockaddr_un address{};
    // The terminating zero is copied too, so a path exactly as long as sun_path is already too
    // long.
    if (socketPath.size() >= sizeof address.sun_path) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}
#endif

} // namespace

bool soundServerReachable() {
#if defined(Q_OS_LINUX)
    std::vector<std::string> sockets;
    if (const QByteArray server = qgetenv("PULSE_SERVER"); !server.isEmpty()) {
        // A local socket can be tried; any other address (tcp:, a host
        // name, a list) is trusted as it stands.
        if (server.startsWith("unix:")) return acceptsConnection(server.mid(5).toStdString());
        if (server.startsWith('/')) return acceptsConnection(server.toStdString());
        return true;
    }
    // PULSE_RUNTIME_PATH replaces XDG_RUNTIME_DIR instead of adding to it; the fixed paths below
    // are tried in either case.
    if (const QByteArray runtime = qgetenv("PULSE_RUNTIME_PATH"); !runtime.isEmpty())
        sockets.push_back(runtime.toStdString() + "/native");
    else if (const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR"); !xdg.isEmpty())
        sockets.push_back(xdg.toStdString() + "/pulse/native");
    sockets.emplace_back("/run/pulse/native");
    sockets.emplace_back("/var/run/pulse/native");
    return std::any_of(sockets.begin(), sockets.end(), acceptsConnection);
#else
    return true;
#endif
}

} // namespace velmora
