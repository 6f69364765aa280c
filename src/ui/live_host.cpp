/*
 * Runs a player for each live surface and carries its pictures and status to the interface.
 * setScene starts and ends players to match the scene; wake, called from decoding threads, and a
 * repeating timer both lead to poll on the interface thread. There new frames go into the
 * registered picture and the status goes to the board. start and end keep lives_, pictures_ and
 * the board in step.
 */
#include "ui/live_host.hpp"

#include "media/live_player.hpp"
#include "media/video_picture.hpp"
#include "ui/live_board.hpp"

namespace velmora {

namespace {

constexpr int kWaitingRefreshMs = 1000;

} // namespace

LiveHost::LiveHost(Compositor& compositor, PictureRegistry& pictures, std::function<void()> picturesChanged, QObject* parent)
    : QObject(parent), compositor_(compositor), pictures_(pictures), picturesChanged_(std::move(picturesChanged)) {
    waiting_.setInterval(kWaitingRefreshMs);
    connect(&waiting_, &QTimer::timeout, this, &LiveHost::poll);
}

LiveHost::~LiveHost() {
    while (!lives_.empty()) end(lives_.begin());
}

void LiveHost::wake() {
    // Called from decoding threads: one queued poll however many wake-ups.
    if (wakePending_.exchange(true)) return;
    // The flag is cleared before poll runs, so a wake-up arriving during poll queues another one.
    QMetaObject::invokeMethod(this, [this] {
        wakePending_ = false;
        poll();
    }, Qt::QueuedConnection);
}

void LiveHost::setScene(const Scene& scene) {
    std::map<std::string, const SurfaceSource*> wanted;
    for (const auto& s : scene.surfaces) {
        if (s->source->kind == SourceKind::Live) wanted[s->id] = s->source.get();
    }
    for (auto it = lives_.begin(); it != lives_.end();) {
        const auto w = wanted.find(it->first);
        // Taken first, because end erases the entry and invalidates its iterator.
        const auto next = std::next(it);
        // A changed address or loss mode ends the player here, and the loop below starts a new one
        // under the same id.
        if (w == wanted.end() || w->second->url != it->second.player->url() || w->second->onLoss != it->second.player->onLoss())
            end(it);
        it = next;
    }
    for (const auto& [id, source] : wanted) {
        if (!lives_.count(id)) start(id, *source);
    }
}

void LiveHost::start(const std::string& id, const SurfaceSource& source) {
    Live live;
    live.player = std::make_unique<LivePlayer>(source.url, source.onLoss, [this] { wake(); });
    live.picture = std::make_shared<VideoPicture>();
    pictures_[id] = live.picture;
    LiveStatusBoard::instance().set(id, live.player->status());
    lives_.emplace(id, std::move(live));
    if (picturesChanged_) picturesChanged_();
    if (!waiting_.isActive()) waiting_.start();
}

void LiveHost::end(std::map<std::string, Live>::iterator it) {
    // Copied, since the key is destroyed with the entry.
    const std::string id = it->first;
    Live live = std::move(it->second);
    lives_.erase(it);
    // Its thread may sit in a connection: it is joined on the teardown worker.
    LivePlayer::release(std::move(live.player));
    LiveStatusBoard::instance().remove(id);
    const auto registered = pictures_.find(id);
    // If another picture has since been registered under this id, it stays.
    if (registered != pictures_.end() && registered->second == live.picture) {
        pictures_.erase(registered);
        if (picturesChanged_) picturesChanged_();
    }
    if (lives_.empty()) waiting_.stop();
}

void LiveHost::poll() {
    // A report may change the scene and end players: walk over the ids.
    std::vector<std::string> ids;
    for (const auto& [id, live] : lives_) ids.push_back(id);
    for (const auto& id : ids) {
        const auto it = lives_.find(id);
        if (it == lives_.end()) continue;
        Live& live = it->second;
        const LivePlayer::Update u = live.player->update();
        if (u.newFrame) {
            live.picture->setFrame(live.player->currentFrame());
            compositor_.markFrameAvailable(id);
        }
        // Status and size are both read before the reports below go out: a slot that calls
        // setScene may end this player and leave the reference dangling.
        const LiveStatus status = live.player->status();
        const auto size = !live.sized ? live.player->naturalSize() : std::nullopt;
        live.sized = live.sized || size.has_value();
        LiveStatusBoard::instance().set(id, status);
        if (size) emit naturalSizeKnown(QString::fromStdString(id), size->first, size->second);
    }
}

} // namespace velmora
