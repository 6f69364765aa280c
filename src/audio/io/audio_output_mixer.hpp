#pragma once

// The program's one sound output: every MixerSource (the soundtrack, the
// audio of the videos) is summed, clamped to -1..1 and played on one
// QAudioSink in pull mode, stereo, at the device's preferred rate (48000 Hz
// when it has none), as float samples, or 16-bit integers where the device
// takes no float.
//
// The sink runs on the sound thread (the "audio thread", see sound_thread.hpp):
// Qt's PulseAudio sink pulls from a timer on the thread that owns it, and the
// interface thread may be busy for a long frame while the sound must go on.
//
// Each block the device pulls, the mixer also asks the sink how much it has
// really played (QAudioSink::processedUSecs, asked on the audio thread, where
// the sink keeps its state unguarded), smooths it (PlayedPositionFilter) and publishes, for each
// source, the stream index being heard (MixerSource::publishPlayed). Without
// a device, or once the device has failed, sources keep time on the steady
// clock instead.
//
// No device: when no sound server answers (or the device given is null), the
// mixer makes no sink and says nothing; `hasDevice` is false and nothing
// else changes for its users.
//
// Threading contract
// - Construction, destruction, addSource and removeSource: one control
//   thread (the interface thread), never the audio thread. addSource and
//   removeSource take a mutex of the mixer's own, which the audio thread
//   never takes.
// - hasDevice, sampleRate, framesHandedToDevice, underruns: any thread.
// - The audio thread reads the sources through a fixed array of atomic
//   pointers, without locks. removeSource clears the source's slot, then
//   waits (a short spin) until the audio thread is outside any block that
//   may have seen it: once it returns, the audio thread no longer touches the
//   source, and the caller may release it.
// - Device failures (the sink stopping with an error) are seen on the audio
//   thread: one line on stderr, the sources go back to the steady clock, and
//   `hasDevice` turns false.
// - Device watch (a mixer made for the default device): whenever the
//   system's list of outputs changes while the mixer has no working output,
//   or while its device is no longer listed or has pulled nothing for a whole
//   look (unplugged, server gone: Qt's sink may not report it), it opens the default output anew, at the rate its sources already use;
//   the sources then follow the new device's clock. The watch is a timer of
//   the control thread's event loop, where the output is opened.
// - Create the mixer before any other Qt audio object (the microphone's
//   QAudioSource) and keep it for the program's life: Qt 6.4's PulseAudio
//   back-end ties its server connection to the thread of the first sink or
//   source it opens, and reports a lost server in good order only to the
//   streams on that thread, which is why the microphone's source lives on the
//   same sound thread.
// - The mixer keeps the sources it plays alive (shared ownership) until they
//   are removed or the mixer goes away.

#include "audio/mixer_source.hpp"

#include <QAudioDevice>
#include <QByteArray>
#include <QList>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class QThread;
class QTimer;

namespace velmora {

class AudioOutputMixer {
public:
    static constexpr int kFallbackSampleRate = 48000;
    static constexpr std::size_t kMaxSources = 32;
    // The sink's buffer asked for: six of Qt's 20 ms pulls (PulseAudio grants
    // about 80 ms). Shorter buffers ran dry now and then on a busy two-core
    // machine; longer ones delay play, pause and volume changes and make the
    // server's position reports coarser.
    static constexpr int kBufferMilliseconds = 120;
    // How often the device watch reads the list of outputs.
    static constexpr int kWatchMilliseconds = 1000;

    // The default output device, when a sound server answers.
    AudioOutputMixer();
    // That device; a null device means no output.
    explicit AudioOutputMixer(const QAudioDevice& device);
    ~AudioOutputMixer();
    AudioOutputMixer(const AudioOutputMixer&) = delete;
    AudioOutputMixer& operator=(const AudioOutputMixer&) = delete;

    bool hasDevice() const;
    // A device plays now, or the watch may find one: sources are worth
    // feeding (control thread).
    bool mayPlay() const { return hasDevice() || watch_ != nullptr; }
    // The rate sources must write at (the fallback rate without a device).
    int sampleRate() const { return sampleRate_; }
    // Frames handed to the device since it started.
    std::uint64_t framesHandedToDevice() const;
    // Times the device ran dry (the sound had a gap) since it started.
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

    // Plays the source from its next block (sets its sample rate to the
    // mixer's and, with a device, puts its clock on the device). Adding a
    // source twice, or a null one, does nothing; beyond kMaxSources sources
    // the extra ones stay silent.
    void addSource(std::shared_ptr<MixerSource> source);
    // Stops playing it; its clock goes back to the steady clock.
    void removeSource(const std::shared_ptr<MixerSource>& source);

private:
    class Output;
    friend class Output;

    void start(const QAudioDevice& device);
    // The watch's look: the outputs listed have changed, or the open one has
    // stopped pulling (control thread).
    void outputsChanged(bool stalled);
    // Stops the sink and deletes the output (the control thread).
    void endOutput();
    void deviceFailed();
    void reportOnce(const char* message);
    void waitForAudioThread() const;

    int sampleRate_ = kFallbackSampleRate;
    std::shared_ptr<QThread> thread_;  // the sound thread, held while the sink is open
    Output* output_ = nullptr;         // lives on thread_
    std::atomic<bool> running_{false};
    std::atomic<bool> reported_{false};
    bool rateSettled_ = false;                   // the sources write at sampleRate_
    // Control thread.
    std::unique_ptr<QTimer> watch_;
    QList<QByteArray> knownOutputs_;
    QByteArray deviceId_; // of the open output
    std::uint64_t handedAtLastLook_ = 0;

    // Shared with the audio thread, lock-free.
    std::array<std::atomic<MixerSource*>, kMaxSources> slots_{};
    // Odd while the audio thread is inside a block.
    std::atomic<std::uint64_t> callbackEpoch_{0};
    std::atomic<std::uint64_t> handed_{0};
    std::atomic<std::uint64_t> underruns_{0};

    // Control side only.
    std::mutex controlMutex_;
    std::array<std::shared_ptr<MixerSource>, kMaxSources> owned_{};
};

} // namespace velmora
