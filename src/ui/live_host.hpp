#pragma once

// The output's live inputs: one LivePlayer per live surface, following the
// scene (address and loss mode; nothing else: no transport, no pause), its
// picture registered for the compositor, its status written on the
// LiveStatusBoard, and again once a second so that the time since the last
// picture stays current while a signal is lost.
//
// Threading: interface thread only. Decoding threads reach it through a
// coalesced queued call (wake). Removed players are ended on MediaTeardown's
// worker, never joined here.

#include "render/compositor.hpp"
#include "render/scene_render_input.hpp"
#include "scene/records.hpp"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmora {

class LivePlayer;
class VideoPicture;

class LiveHost final : public QObject {
    Q_OBJECT
public:
    LiveHost(Compositor& compositor, PictureRegistry& pictures, std::function<void()> picturesChanged, QObject* parent = nullptr);
    ~LiveHost() override;

    void setScene(const Scene& scene);
    // Takes the pictures waiting and reports the states.
    void poll();

signals:
    void naturalSizeKnown(const QString& surfaceId, int width, int height);

private:
    struct Live {
        std::unique_ptr<LivePlayer> player;
        std::shared_ptr<VideoPicture> picture;
        bool sized = false;
    };
    void wake();
    void start(const std::string& id, const SurfaceSource& source);
    void end(std::map<std::string, Live>::iterator it);

    Compositor& compositor_;
    PictureRegistry& pictures_;
    std::function<void()> picturesChanged_;
    std::map<std::string, Live> lives_;
    QTimer waiting_; // while one waits for its signal
    std::atomic<bool> wakePending_{false};
};

} // namespace velmora
