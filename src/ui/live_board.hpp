#pragma once

// Where the live inputs' states meet the interface: the output's LiveHost
// writes each live surface's status here, the scene list and the check
// before projection read it. One board for the window's process.
//
// Threading: interface thread only.

#include "media/live_status.hpp"

#include <QObject>

#include <map>
#include <optional>
#include <string>

namespace velmora {

class LiveStatusBoard final : public QObject {
    Q_OBJECT
public:
    static LiveStatusBoard& instance();

    // Nothing for a surface that shows no live input (or not yet).
    std::optional<LiveStatus> status(const std::string& surfaceId) const;
    void set(const std::string& surfaceId, const LiveStatus& status);
    void remove(const std::string& surfaceId);

signals:
    void changed(const QString& surfaceId);

private:
    LiveStatusBoard() = default;
    std::map<std::string, LiveStatus> statuses_;
};

} // namespace velmora
