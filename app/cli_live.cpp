/*
 * Gets one still picture from each live input for a single offscreen frame. A player is opened for
 * each live surface, then the surfaces are gone through in scene order, all waiting against one
 * shared deadline. A picture that arrives goes into the caller's registry under the surface's id;
 * otherwise the scene itself is changed so that the surface draws black. The players are let go at
 * the end, with a bounded wait.
 */
#include "cli_live.hpp"

#include "media/live_player.hpp"
#include "media/media_teardown.hpp"
#include "media/video_picture.hpp"
#include "scene/scene_factories.hpp"

#include <chrono>
#include <iostream>
#include <map>
#include <memory>

namespace velmora {

namespace {

// A stalled device read must not hold the command's end for long.
constexpr std::chrono::milliseconds kEndWait{1000};

} // namespace

bool takeLivePictures(Scene& scene, double seconds, PictureRegistry& pictures) {
    std::map<std::string, std::unique_ptr<LivePlayer>> players;
    for (const auto& s : scene.surfaces) {
        if (s->source->kind == SourceKind::Live)
            players[s->id] = std::make_unique<LivePlayer>(s->source->url, s->source->onLoss, [] {});
    }
    if (players.empty()) return true;
    // One deadline for all: with 2 seconds, if the first surface takes 1.5, the next has 0.5 left
    // to wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                 std::chrono::duration<double>(seconds));
    bool complete = true;
    for (auto& surface : scene.surfaces) {
        const auto it = players.find(surface->id);
        if (it == players.end()) continue;
        LivePlayer& player = *it->second;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, the time left is negative and is raised to 0, so later
        // surfaces are still asked once and a picture already there counts.
        if (player.waitForPicture(static_cast<int>(std::max<std::int64_t>(0, left.count()))) && player.update().newFrame) {
            auto picture = std::make_shared<VideoPicture>();
            picture->setFrame(player.currentFrame());
            pictures[surface->id] = picture;
            continue;
        }
        complete = false;
        LiveStatus status = player.status();
        // Anything but a refusal is worded as still connecting, since no picture came in time.
        if (status.state != LiveState::Refused) status.state = LiveState::Connecting;
        std::cerr << surface->name << " : entrée en direct sans image après " << seconds << " s (" << liveStatusText(status)
                  << ").\n";
        // The scene holds shared, constant surfaces, so a copy gets the black source and takes the
        // place of the old pointer; other holders of that surface see no change.
        Surface black = *surface;
        black.source = std::make_shared<const SurfaceSource>(colorSource("#000000"));
        surface = std::make_shared<const Surface>(std::move(black));
    }
    for (auto& [id, player] : players) LivePlayer::release(std::move(player));
    MediaTeardown::instance().drain(kEndWait);
    return complete;
}

} // namespace velmora
