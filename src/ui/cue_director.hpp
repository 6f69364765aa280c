#pragma once

// The window's cues: keeps the list in the store (store, update, rename,
// reorder, delete are undoable changes of the scene), recalls cues and moves
// their fade on with the display frames. The keys (Page Down, Page Up), the
// "Cues" tab, the remote, MIDI notes and a chased timecode all call the same
// go operations.
//
// Threading: interface thread only.

#include "scene/cue_player.hpp"
#include "scene/scene_store.hpp"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velmora {

class OutputView;

class CueDirector : public QObject {
    Q_OBJECT
public:
    // Seconds of a steady clock; tests give their own.
    using Clock = std::function<double()>;

    // `output`'s drawn frames move the fade on, and its videos are set back
    // to 0 as they come in. It outlives the director.
    CueDirector(SceneStore& store, OutputView& output, QObject* parent = nullptr, Clock clock = {});
    ~CueDirector() override;

    // ---- going from cue to cue ----
    bool goNext();
    bool goPrevious();
    bool goTo(std::size_t index); // 0-based; false when there is no such cue
    // A chased timecode's position, in seconds.
    bool goAtPosition(double seconds);
    // One display frame (called by the output's frames; tests call it).
    void tick();

    bool fading() const { return player_.fading(); }
    std::optional<std::size_t> activeIndex() const { return player_.activeIndex(); }
    std::optional<std::size_t> nextIndex() const { return player_.nextIndex(); }

    // ---- the list ----
    // A new cue with the current look, after the others; its index.
    std::size_t storeNew(bool withGeometry);
    // The cue's look replaced by the current one (it keeps its name, fade and start).
    void update(std::size_t index, bool withGeometry);
    void rename(std::size_t index, const std::string& name);
    void setFade(std::size_t index, double seconds);
    void setStart(std::size_t index, std::optional<double> seconds);
    void setResume(std::size_t index, bool resume);
    void move(std::size_t index, bool up);
    void remove(std::size_t index);

signals:
    // The active cue, the next one or the fading state changed.
    void changed();

private:
    void edit(std::size_t index, const std::function<void(Cue&)>& change);
    void setCues(std::vector<CuePtr> cues);
    void videosComingIn(const std::vector<CueFade::IncomingVideo>& videos);
    void rememberVideoTimes();

    SceneStore& store_;
    OutputView& output_;
    Clock clock_;
    CuePlayer player_;
    // Frames may stop coming (a hidden output): the fade still ends.
    QTimer fallback_;
    // Where each video stood at the last recall: {surface id, path} -> seconds.
    std::map<std::pair<std::string, std::string>, double> videoTimes_;
};

} // namespace velmora
