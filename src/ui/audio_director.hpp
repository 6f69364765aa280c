#pragma once

// The window's sound: it opens and closes the live input as the scene's
// audio settings say, keeps the soundtrack analysed, hands the output view
// one features record per display frame, says before a projection what is
// not ready, and during the projection watches for lost sound (the corner
// marker, the window title, the A key).
//
// Threading: interface thread only. Soundtrack analyses run on the loader's
// workers; their outcome comes back through a queued call and is dropped
// when the inputs changed meanwhile.

#include "audio/io/mic_input.hpp"
#include "media/soundtrack_loader.hpp"
#include "scene/scene_store.hpp"
#include "ui/output_view.hpp"
#include "ui/sound_lost.hpp"
#include "ui/sound_status.hpp"
#include "ui/window_texts.hpp"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace velmora {

class AudioDirector : public QObject {
    Q_OBJECT
public:
    // `window` carries the title and the marker; `output` plays the
    // soundtrack and takes the features. Both outlive the director: the
    // window owns it and ends it before its children.
    AudioDirector(SceneStore& store, OutputView& output, QWidget* window, std::unique_ptr<SoundtrackLoader> loader = nullptr);
    ~AudioDirector() override;

    MicInput& mic() { return mic_; }
    const MicStatus& micStatus() const { return mic_.status(); }
    const std::vector<CaptureDevice>& devices() const { return devices_; }
    const SoundtrackStatus& soundtrackStatus() const { return soundtrack_; }
    // What the check before a projection reads.
    SoundReadiness readiness() const;
    bool soundLost() const;

    // The A key: reopens a lost microphone (not while it opens or was
    // refused). True when it did.
    bool restartLostMicrophone();
    // Escape back to editing found the microphone refused: the project tab
    // shows how to allow it.
    bool micRefused() const;

    // The playing soundtrack's tempo (beats a minute), once analysed; nothing
    // while paused, with the live input, or without a beat grid.
    std::optional<double> playingSoundtrackTempo();
    // Where the beat comes from instead of the sound's own (Link): asked once
    // per display frame; nothing, or no source, keeps the sound's beat.
    void setBeatSource(std::function<std::optional<double>()> source) { beatSource_ = std::move(source); }

    // After the window resized or its output did.
    void layoutMarker();
    QLabel* marker() const { return marker_; }

signals:
    void micChanged(const MicStatus& status, const std::vector<CaptureDevice>& devices);
    void soundtrackChanged(const SoundtrackStatus& status);

private:
    void onStateChanged(const AppState& before, const AppState& after);
    void onMicStatus(const MicStatus& status);
    void followInput(const AudioSettings* before, const AudioSettings& after);
    void refreshDevices();
    void refreshSoundtrackStatus();
    void setSoundtrackStatus(SoundtrackStatus status);
    void refreshWatch();
    OutputView::AudioFrame frameFeatures();
    OutputView::AudioFrame soundFeatures();

    SceneStore& store_;
    OutputView& output_;
    QWidget* window_;
    std::unique_ptr<SoundtrackLoader> loader_;
    MicInput mic_;
    std::size_t subscription_ = 0;
    std::vector<CaptureDevice> devices_;
    SoundtrackStatus soundtrack_;
    int soundtrackRequest_ = 0; // drops outcomes of requests made for older inputs
    QTimer progressTimer_;
    bool micWasLive_ = false;
    QString startTitle_;
    QLabel* marker_ = nullptr;
    AudioFeatures soundtrackFrame_;
    std::function<std::optional<double>()> beatSource_;
    AudioFeatures drivenFrame_; // the sound's record with the outside beat in it
};

} // namespace velmora
