/*
 * Turns timecode labels into LTC audio and LTC audio back into labels, both through libltc.
 * Encoding appends one video frame of samples per call, and the label moves on just before each
 * frame except the first after a jump. Decoding feeds samples in slices and drains the decoder
 * after each; a decoded frame is handed on if it continues the one held in previous_, which
 * persists between calls.
 */
#include "sync/ltc_codec.hpp"

#include <ltc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {

// Both rates with 30 labels a second share a standard; the drop bit set in jumpTo tells them
// apart.
LTC_TV_STANDARD standardOf(TimecodeRate rate)
{
    switch (rate) {
    case TimecodeRate::Fps24: return LTC_TV_FILM_24;
    case TimecodeRate::Fps25: return LTC_TV_625_50;
    case TimecodeRate::Fps2997Drop:
    case TimecodeRate::Fps30: return LTC_TV_525_60;
    }
    return LTC_TV_625_50;
}

SMPTETimecode smpteOf(const Timecode& tc)
{
    SMPTETimecode s{};
    s.timezone[0] = '+';
    // With the sign this makes "+0000": the encoder is created with LTC_USE_DATE, so date and zone
    // need valid values too.
    for (int i = 1; i < 5; ++i) s.timezone[i] = '0';
    s.months = 1;
    s.days = 1;
    s.hours = static_cast<unsigned char>(tc.hours);
    s.mins = static_cast<unsigned char>(tc.minutes);
    s.secs = static_cast<unsigned char>(tc.seconds);
    s.frame = static_cast<unsigned char>(tc.frames);
    return s;
}

} // namespace

LtcWriter::LtcWriter(TimecodeRate rate, const Timecode& start, int sampleRate) : rate_(rate)
{
    encoder_ = ltc_encoder_create(sampleRate, framesPerSecond(rate), standardOf(rate), LTC_USE_DATE);
    ltc_encoder_set_volume(encoder_, -3.0);
    jumpTo(start);
}

LtcWriter::~LtcWriter() { ltc_encoder_free(encoder_); }

void LtcWriter::jumpTo(const Timecode& tc)
{
    SMPTETimecode s = smpteOf(tc);
    ltc_encoder_set_timecode(encoder_, &s);
    // The drop bit goes in after the label, by reading the frame back and storing it again. With
    // it set, libltc's increment skips the labels that drop frame leaves out.
    if (rate_ == TimecodeRate::Fps2997Drop) {
        LTCFrame f;
        ltc_encoder_get_frame(encoder_, &f);
        f.dfbit = 1;
        ltc_encoder_set_frame(encoder_, &f);
    }
    first_ = true;
}

void LtcWriter::writeFrame(std::vector<float>& out)
{
    if (!first_) ltc_encoder_inc_timecode(encoder_);
    first_ = false;
    ltc_encoder_encode_frame(encoder_);
    ltcsnd_sample_t* buf = nullptr;
    const int n = ltc_encoder_get_bufferptr(encoder_, &buf, 1);
    out.reserve(out.size() + static_cast<std::size_t>(n));
    // The encoder's samples are unsigned bytes centred on 128: 0 becomes -1.0, 128 becomes 0.0 and
    // 255 about 0.992.
    for (int i = 0; i < n; ++i) out.push_back((static_cast<float>(buf[i]) - 128.0f) / 128.0f);
}

std::vector<float> makeLtcSignal(TimecodeRate rate, const Timecode& start, double seconds, int sampleRate)
{
    LtcWriter writer(rate, start, sampleRate);
    std::vector<float> out;
    const auto wanted = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    out.reserve(wanted + static_cast<std::size_t>(sampleRate / 20));
    while (out.size() < wanted) writer.writeFrame(out);
    out.resize(wanted);
    return out;
}

LtcReader::LtcReader(int sampleRate) : sampleRate_(sampleRate)
{
    // Audio frames per video frame at the slowest rate: the decoder adapts.
    decoder_ = ltc_decoder_create(sampleRate / 25, 32);
}

LtcReader::~LtcReader() { ltc_decoder_free(decoder_); }

// Tells the rate from the frame's length in samples, with limits halfway between rates: at 48 kHz,
// 2000 samples give 24, 1920 give 25 and 1600 give 30. 29.97 is too close to 30 for that, so the
// drop bit decides it.
TimecodeRate LtcReader::rateOf(bool dropBit, std::int64_t length)
{
    if (dropBit) return TimecodeRate::Fps2997Drop;
    const double perSecond = static_cast<double>(sampleRate_) / static_cast<double>(std::max<std::int64_t>(length, 1));
    if (perSecond < 24.5) return TimecodeRate::Fps24;
    if (perSecond < 27.5) return TimecodeRate::Fps25;
    return TimecodeRate::Fps30;
}

std::vector<LtcReading> LtcReader::write(std::span<const float> samples)
{
    std::vector<LtcReading> out;
    // In slices, each read out before the next: the decoder's queue holds
    // only a few frames.
    constexpr std::size_t kSlice = 1024;
    while (!samples.empty()) {
        const std::size_t n = std::min(kSlice, samples.size());
        scratch_.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
        // written_ is still the position of this slice's first sample here, which puts off_start
        // in the count of samples since construction; it must advance after the call.
        ltc_decoder_write_float(decoder_, scratch_.data(), scratch_.size(), written_);
        written_ += static_cast<std::int64_t>(n);
        samples = samples.subspan(n);
        collect(out);
    }
    return out;
}

void LtcReader::collect(std::vector<LtcReading>& out)
{
    LTCFrameExt f;
    while (ltc_decoder_read(decoder_, &f)) {
        if (f.reverse) {
            previous_.reset();
            continue;
        }
        SMPTETimecode s;
        ltc_frame_to_time(&s, &f.ltc, 0);
        LtcReading r;
        r.rate = rateOf(f.ltc.dfbit != 0, f.off_end - f.off_start + 1);
        r.timecode = {s.hours, s.mins, s.secs, s.frame};
        r.startSample = f.off_start;
        const bool valid = r.timecode.hours < 24 && r.timecode.minutes < 60 && r.timecode.seconds < 60 &&
                           r.timecode.frames < nominalFrames(r.rate);
        if (!valid) {
            previous_.reset();
            continue;
        }
        // The modulo lets 00:00:00:00 follow the day's last label. The starts must also lie less
        // than two 24 fps frames apart, 4000 samples at 48 kHz. After a jump the first frame is
        // held back here and the second is reported.
        const bool follows = previous_ && previous_->rate == r.rate &&
                             frameNumber(r.timecode, r.rate) == (frameNumber(previous_->timecode, r.rate) + 1) % framesPerDay(r.rate) &&
                             std::abs(r.startSample - previous_->startSample) < 2 * sampleRate_ / 24;
        previous_ = r;
        if (follows) out.push_back(r);
    }
}

} // namespace velmora
