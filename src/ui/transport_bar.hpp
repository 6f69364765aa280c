#pragma once

// The transport and the timeline of the floating panel: play/pause and stop
// for everything, mute, volume and loop of the timeline video, and the
// position of that video. The timeline follows one video at a time (see
// timelineVideoOf). The bar changes no record itself: its buttons call the
// window's operations, which dispatch the actions. It asks the players for
// seeks and rewinds through its signals, and reads their clocks through the
// functions it is given.
//
// Threading: interface thread only.

#include "scene/records.hpp"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QSlider;

namespace velmora {

class SeekSlider;

// ---- rules, plain functions so each is tested without a window ----

// "mm:ss": whole minutes and whole seconds, each on at least two digits; a
// time that is not finite or is negative reads "00:00".
QString formatTime(double seconds);

// A soundtrack that can play: the audio source is a file and a path is set.
bool hasSoundtrackFile(const Scene& scene);

// Something can play: a surface shows a video, or there is a soundtrack file.
bool canPlay(const Scene& scene);

// The video the timeline follows: the active surface when it shows a video;
// else `lastActiveVideo` (the surface last active while showing a video) when
// it still exists and still shows a video; else the first video surface of the
// list; else none.
std::optional<std::string> timelineVideoOf(const Scene& scene, const std::optional<std::string>& lastActiveVideo);

// What the timeline shows without a timeline video: "Bande-son" with a
// soundtrack file, else the kind of the active surface's source, else nothing.
QString timelineLabel(const Scene& scene);

// ---- the widget ----

class TransportBar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // The window's operations.
        std::function<void()> onTogglePlaying;
        std::function<void()> onStop;
        std::function<void()> onToggleMute;
        std::function<void(double)> onVolume; // 0..1
        std::function<void()> onToggleLoop;
        // The players' clocks: a video's current time, and its duration once known.
        std::function<std::optional<double>(const std::string&)> videoTime;
        std::function<std::optional<double>(const std::string&)> videoDuration;
    };

    explicit TransportBar(Callbacks callbacks, QWidget* parent = nullptr);
    ~TransportBar() override;

    // Shows `state` and works out the timeline video; a new one is announced
    // (timelineVideoChanged) and its time and duration taken from the players.
    void setState(const AppState& state);

    const std::optional<std::string>& timelineVideo() const { return video_; }
    // The timeline video's record, or null.
    SurfacePtr timelineSurface() const;
    double time() const { return time_; }
    // 0 while unknown.
    double duration() const { return duration_; }

    // Sets the timeline video's time; the shown time follows. Nothing without
    // a timeline video.
    void seekTo(double seconds);
    // By `delta` seconds from the shown time, not below 0 and not past the
    // duration when it is known.
    void seekBy(double delta);
    // Every video back to 0, and the timeline shows 0.
    void rewind();

    // The players' reports; those of another video than the timeline's are
    // late and dropped.
    void showVideoTime(const QString& surfaceId, double seconds);
    void showVideoDuration(const QString& surfaceId, double seconds);

signals:
    void timelineVideoChanged(const std::optional<std::string>& surfaceId);
    void seekRequested(const std::string& surfaceId, double seconds);
    void rewindRequested();

private:
    void refreshControls();
    void refreshPosition();

    Callbacks callbacks_;
    ScenePtr scene_;
    bool playing_ = false;
    std::optional<std::string> video_;
    std::string videoPath_; // a new file on the same surface is a new timeline video
    std::optional<std::string> lastActiveVideo_;
    double time_ = 0.0;
    double duration_ = 0.0;

    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* mute_ = nullptr;
    QSlider* volume_ = nullptr;
    QPushButton* loop_ = nullptr;
    QWidget* timeline_ = nullptr;
    QLabel* current_ = nullptr;
    SeekSlider* position_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* label_ = nullptr;
    QIcon playIcon_, pauseIcon_, soundIcon_, mutedIcon_, loopIcon_, loopActiveIcon_;
};

} // namespace velmora
