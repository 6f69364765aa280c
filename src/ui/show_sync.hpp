#pragma once

// One show across machines, for the whole run of the program: membership of
// the network's Ableton Link session (the beat the generators follow) and
// the chase of an LTC timecode on an audio input (the videos' position and
// the global play flag). Settings in the per-user store; attached to each
// window as the remote control is, so a reload keeps the session.
//
// Nothing here touches the scene: no zone, no file, no path. While chasing,
// the only action dispatched is the global play flag.
//
// Threading: interface thread only. Link's network thread is Link's own;
// the timecode's samples come from the capture ring (LtcInput).

#include "audio/io/mic_input.hpp"
#include "remote/osc_packet.hpp"
#include "sync/link_session.hpp"
#include "sync/ltc_codec.hpp"
#include "sync/ltc_chase.hpp"
#include "sync/sync_settings.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace velmora {

class KeyValueStore;
class LtcInput;
class MainWindow;
class SceneStore;

inline constexpr const char* kNoTimecodeText = "Aucun timecode";

class ShowSync : public QObject {
    Q_OBJECT
public:
    explicit ShowSync(KeyValueStore& storage, QObject* parent = nullptr);
    ~ShowSync() override;

    void attach(SceneStore& store, MainWindow& window);
    void detach();

    const SyncSettings& settings() const { return settings_; }
    // From the tab: stored, then applied.
    void changeSettings(const SyncSettings& settings);

    LinkSession& link() { return link_; }
    // "Proposer le tempo": the playing soundtrack's tempo to the session.
    // False when there is none to propose (Link off, no soundtrack playing).
    bool proposeTempo();
    bool canProposeTempo() const;

    // The timecode read-out: "01:00:00:12" or "Aucun timecode", and its rate
    // ("25", "29.97 drop"; empty without a timecode).
    QString timecodeText() const;
    QString rateText() const;
    bool readingTimecode() const { return state_.reading; }
    const MicStatus& ltcInputStatus() const;
    // The shared position while chasing (timecode less the offset).
    std::optional<double> chasedPosition() const { return state_.position; }

    // What the remote's status read answers: Link on, peers, tempo, the
    // timecode read (or "Aucun timecode"), its rate, chasing.
    std::vector<OscReplyValue> oscStatus() const;

    // For tests: the chase's clock and its input.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    LtcInput& ltcInput() { return *ltc_; }
    // One step of the chase (its timer calls it every 4 ms while chasing).
    void step();

signals:
    // Peers, tempo, timecode or input changed: the rows refresh.
    void statusChanged();
    // Each step while a timecode runs (and once when it stops): the shared
    // position, and whether it jumped. For whatever triggers on the
    // timeline (cues).
    void positionChased(double seconds, bool jumped);

private:
    void apply();
    void frameRead(const LtcReading& reading, double startedAt);
    double now() const;

    KeyValueStore& storage_;
    SyncSettings settings_;
    LinkSession link_;
    std::unique_ptr<LtcInput> ltc_;
    LtcChase chase_;
    LtcChase::State state_;
    SceneStore* store_ = nullptr;
    QPointer<MainWindow> window_;
    QTimer ticker_;   // the chase's steps
    QTimer watcher_;  // peers, tempo and a tempo to propose, four times a second
    std::size_t peers_ = 0;
    double tempo_ = 0.0;
    bool canPropose_ = false;
    double lastStep_ = -1.0;
    std::function<double()> clock_;
};

} // namespace velmora
