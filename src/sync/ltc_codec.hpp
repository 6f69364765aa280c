#pragma once

// LTC audio through libltc: the writer makes the signal (velmora-cli ltc, the
// tests, the benchmark); the reader turns captured samples back into frames,
// each with the sample where it started, so the position of the timecode at
// any later sample is known exactly.
//
// Threading: each object is used by one thread at a time. The reader is fed
// from the capture's thread; its readings are plain values to hand on.

#include "sync/timecode.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct LTCDecoder;
struct LTCEncoder;

namespace velmora {

// Mono float samples (-1..1) of `seconds` of LTC from `start`, at `sampleRate`.
std::vector<float> makeLtcSignal(TimecodeRate rate, const Timecode& start, double seconds, int sampleRate);

// A steady stream of LTC in blocks, for callers that feed a device as they go.
class LtcWriter {
public:
    LtcWriter(TimecodeRate rate, const Timecode& start, int sampleRate);
    ~LtcWriter();
    LtcWriter(const LtcWriter&) = delete;
    LtcWriter& operator=(const LtcWriter&) = delete;
    // Appends the next frame's samples to `out`.
    void writeFrame(std::vector<float>& out);
    // The next frame written gets this label.
    void jumpTo(const Timecode& tc);

private:
    TimecodeRate rate_;
    LTCEncoder* encoder_ = nullptr;
    bool first_ = true;
};

struct LtcReading {
    Timecode timecode;
    TimecodeRate rate = TimecodeRate::Fps25;
    std::int64_t startSample = 0; // in the reader's count of samples written
    // Seconds of the timecode at the frame's start.
    double seconds() const { return secondsOf(timecode, rate); }
};

class LtcReader {
public:
    explicit LtcReader(int sampleRate);
    ~LtcReader();
    LtcReader(const LtcReader&) = delete;
    LtcReader& operator=(const LtcReader&) = delete;

    // Feeds samples; returns the frames that completed in them, in order.
    // A frame counts only once it follows the one before (the label one
    // higher), so noise that happens to look like a frame is never read.
    std::vector<LtcReading> write(std::span<const float> samples);
    std::int64_t samplesWritten() const { return written_; }
    int sampleRate() const { return sampleRate_; }

private:
    TimecodeRate rateOf(bool dropBit, std::int64_t length);
    void collect(std::vector<LtcReading>& out);

    int sampleRate_;
    LTCDecoder* decoder_ = nullptr;
    std::int64_t written_ = 0;
    std::optional<LtcReading> previous_; // last frame decoded, confirmed or not
    std::vector<float> scratch_;
};

} // namespace velmora
