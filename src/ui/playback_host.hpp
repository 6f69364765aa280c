#pragma once

// The output's playback: one video player per video surface, the soundtrack
// player, and the sound output they share. It follows the scene (paths,
// volume, mute, loop) and the global play flag, registers each video's
// picture for the compositor and tells it when a new frame is current.
//
// Threading: interface thread only. Decoding threads reach it through a
// coalesced queued call (wake); the mixer's audio thread never touches it.
// Removed players and the soundtrack player are ended on MediaTeardown's
// worker (never joined here), their wake callbacks silenced first.

#include "render/compositor.hpp"
#include "render/scene_render_input.hpp"
#include "scene/records.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AudioOutputMixer;
class LiveHost;
class MixerSource;
class SoundtrackPlayer;
class VideoPicture;
class VideoPlayer;

class PlaybackHost final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The registry of pictures changed: resynchronise the compositor.
        std::function<void()> picturesChanged;
        // A surface's name, for error messages.
        std::function<QString(const std::string& id)> surfaceName;
    };

    PlaybackHost(Compositor& compositor, PictureRegistry& pictures, Hooks hooks, QObject* parent = nullptr);
    ~PlaybackHost() override;

    void setScene(const Scene& scene);
    void setPlaying(bool playing);
    void setTimelineVideo(const std::optional<std::string>& surfaceId);
    void seekVideo(const std::string& surfaceId, double seconds);
    void rewindVideos();
    // Follows an outside clock (the chased timecode): every video at
    // `position` (modulo its length when it loops); `seekAll` seeks each one
    // there, otherwise those off by more than two frames of `fps` seek and
    // the others slew their clocks, `dt` being the time since the last call.
    void followPosition(double position, bool seekAll, double fps, double dt);
    std::optional<double> videoTime(const std::string& surfaceId) const;
    std::optional<double> videoDuration(const std::string& surfaceId) const;
    std::optional<QSize> naturalSize(const std::string& surfaceId) const;
    double soundtrackTime() const;
    bool soundtrackPaused() const;
    // Takes the frames due now. Runs on a fine timer while anything plays,
    // and whenever a decoding thread has news.
    void tick();

    static QString videoErrorMessage();
    // A file that stopped answering (a stalled medium).
    static QString stallMessage();

signals:
    void mediaError(const QString& surfaceName, const QString& message);
    // A video surface's file cannot be played (OutputView names it and keeps
    // the failure while its cause lasts).
    void videoFailed(const QString& surfaceId, const QString& message);
    void naturalSizeKnown(const QString& surfaceId, int width, int height);
    void videoTimeChanged(const QString& surfaceId, double seconds);
    void videoDurationChanged(const QString& surfaceId, double seconds);

private:
    struct Video {
        std::unique_ptr<VideoPlayer> player;
        std::shared_ptr<VideoPicture> picture;
        std::shared_ptr<MixerSource> sound;
        std::string path;
        std::optional<PlaybackSettings> settings; // as last applied
    };
    void wake();
    void poll();
    void startVideo(const std::string& id, const std::string& path);
    void endVideo(std::map<std::string, Video>::iterator it);
    void applySettings(Video& v, const PlaybackSettings& settings);
    void reportTime(const std::string& id, Video& v);
    void scheduleTicks();

    Compositor& compositor_;
    PictureRegistry& pictures_;
    Hooks hooks_;
    std::map<std::string, Video> videos_;
    std::map<std::string, QSize> naturalSizes_;
    bool playing_ = false;
    std::optional<std::string> timeline_;
    QElapsedTimer sinceTimeReport_;
    QTimer ticker_;
    QTimer stallWatch_; // while a player may be waiting on its file
    std::atomic<bool> wakePending_{false};
    std::unique_ptr<AudioOutputMixer> mixer_;
    std::unique_ptr<SoundtrackPlayer> soundtrack_;
    std::optional<std::string> soundtrackPath_;
    std::unique_ptr<LiveHost> live_; // the live inputs: no clock, no pause
};

} // namespace velmora
