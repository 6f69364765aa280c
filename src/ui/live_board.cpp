/*
 * Keeps the latest status of each live surface and emits changed only when an entry differs or
 * goes away, so repeated identical writes stay silent.
 */
#include "ui/live_board.hpp"

namespace velmora {

LiveStatusBoard& LiveStatusBoard::instance() {
    static LiveStatusBoard* board = new LiveStatusBoard(); // lives as long as the process, as the window's objects may
    return *board;
}

std::optional<LiveStatus> LiveStatusBoard::status(const std::string& surfaceId) const {
    const auto it = statuses_.find(surfaceId);
    if (it == statuses_.end()) return std::nullopt;
    return it->second;
}

void LiveStatusBoard::set(const std::string& surfaceId, const LiveStatus& status) {
    const auto it = statuses_.find(surfaceId);
    if (it != statuses_.end() && it->second == status) return;
    statuses_[surfaceId] = status;
    // Emitted after the map is updated, so a slot reading status gets the new value.
    emit changed(QString::fromStdString(surfaceId));
}

void LiveStatusBoard::remove(const std::string& surfaceId) {
    if (statuses_.erase(surfaceId) > 0) emit changed(QString::fromStdString(surfaceId));
}

} // namespace velmora
