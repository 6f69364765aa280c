#pragma once

// The capture side of the live input. One `MicCapture` lives on the sound
// thread (sound_thread.hpp, here "the capture thread"), where Qt's audio
// source runs its timer and hands each fragment it reads to a QIODevice of
// ours: the fragment is mixed down to mono floats and appended to a
// CaptureRing, nothing more. The interface thread is never waited for, and
// never waits.
//
// Opening a device blocks until the sound server has set the stream up (tens
// of milliseconds, far more for a slow device), so it happens neither on the
// interface thread nor on the capture thread, whose events also refill the
// sound output: each stream is opened on an opening thread of this object's
// own, then moved, with everything Qt made for it, onto the capture thread
// before anything else touches it. The sound server's connection stays where
// the output put it, and the open stream lives beside the output's as
// sound_thread.hpp requires. Outcomes are handed to the callbacks given at
// construction, on the capture thread; the owner forwards them to its own
// thread.

#include "audio/io/capture_ring.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class QAudioSource;
class QThread;

namespace velmora {

class RingWriter;

struct CaptureOpened {
    std::uint64_t token = 0;
    std::shared_ptr<CaptureRing> ring;  // null when the device could not be opened
    int sampleRate = 0;
    QString label;                      // the device's description, may be empty
    QString error;                      // the French sentence shown, on failure
};

class MicCapture final : public QObject {
public:
    // Samples the ring keeps: far more than one analysis window at any rate.
    static constexpr std::size_t kRingCapacity = 16384;
    // The fragment Qt's source is asked to read at a time. Qt polls the
    // server once per fragment, so this bounds the time a sample waits
    // before it reaches the ring. Measured (bench/mic_latency_bench): 5 ms
    // is no faster, the server's own pace then dominates; 20 ms adds up to
    // 15 ms at worst.
    static constexpr int kFragmentMicroseconds = 10'000;

    using OpenedHandler = std::function<void(CaptureOpened)>;
    using LostHandler = std::function<void(std::uint64_t token)>;

    // currentToken: the owner's latest start; an open request that is no
    // longer the latest is skipped. beforeOpen (tests): runs on the opening
    // thread just before each device is opened.
    MicCapture(const std::atomic<std::uint64_t>& currentToken, OpenedHandler opened, LostHandler lost,
               std::function<void()> beforeOpen = {});
    ~MicCapture() override; // on the owner's thread, after retire

    // ---- capture thread ----
    // Opens `device` for request `token`, after closing any open stream, and
    // reports through the opened handler (unless skipped).
    void open(std::uint64_t token, const QAudioDevice& device);
    void close();
    // Closes, moves this object to `home` and then calls `retired`, once no
    // open or close of its own is under way any more: called in the middle
    // of one (from the events ~QAudioSource runs, or while a device opens on
    // the opening thread), it waits for that one to end, so the owner never
    // deletes this object under its running close. After `retired`, nothing
    // here runs on the capture thread or the opening thread again.
    void retire(QThread* home, std::function<void()> retired);

    // The format asked of a device: mono at its preferred rate (48000 Hz when
    // it gives none), float samples, else 16-bit, else what it prefers.
    static QAudioFormat captureFormat(const QAudioDevice& device);

    // Mixes whole frames of `bytes` (in `format`) down to mono floats in
    // -1..1, as many as fit in `out`. Returns the frames converted.
    static std::size_t mixDown(std::span<const char> bytes, const QAudioFormat& format, std::span<float> out);

private:
    struct OpenRequest {
        std::uint64_t token = 0;
        QAudioDevice device;
    };

    // What the opening thread hands back, moved onto the capture thread.
    struct OpenedStream {
        std::uint64_t token = 0;
        QObject* holder = nullptr; // parent of the source and the writer
        QAudioSource* source = nullptr;
        RingWriter* writer = nullptr;
        std::shared_ptr<CaptureRing> ring;
        QAudioFormat format;
        QAudioDevice device;
    };

    // Qt 6.4 runs the thread's event loop inside ~QAudioSource, so that an
    // open or close queued meanwhile would run in the middle of another one.
    // Requests made while one is being carried out, or while a device opens,
    // wait for it instead; only the latest counts.
    void request(std::optional<OpenRequest> next);
    void process();
    void closeStream();
    void startOpening(const OpenRequest& request);
    void streamOpened(const OpenedStream& opened);

    const std::atomic<std::uint64_t>& currentToken_;
    OpenedHandler opened_;
    LostHandler lost_;
    std::function<void()> beforeOpen_;
    QObject* holder_ = nullptr;
    QAudioSource* source_ = nullptr;
    RingWriter* writer_ = nullptr;
    std::unique_ptr<QThread> opener_; // made on the capture thread at the first open
    bool opening_ = false;            // a device is opening on opener_
    std::optional<OpenRequest> pending_;
    bool hasPending_ = false;
    bool busy_ = false;
    QThread* home_ = nullptr;
    std::function<void()> retired_;
};

} // namespace velmora
