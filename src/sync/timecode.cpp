/*
 * Converts between timecode text, labels, frame counts and seconds. The frame count is the common
 * ground: labels are turned into a continuous count, and seconds come from dividing that count by
 * the true picture rate. Drop frame needs its own arithmetic in both directions, because its
 * labels have gaps while its count has none.
 */
#include "sync/timecode.hpp"

#include <array>
#include <algorithm>
#include <charconv>
#include <cstdio>

namespace velmora {

namespace {

// Drop frame at 29.97: 2 labels skipped a minute, but not in minutes 0, 10, 20...
constexpr std::int64_t kDropFramesPerMinute = 30 * 60 - 2;          // 1798
// The one minute in ten that drops nothing gives the 2 back.
constexpr std::int64_t kDropFramesPer10Minutes = 10 * kDropFramesPerMinute + 2; // 17982

bool isDrop(TimecodeRate rate) { return rate == TimecodeRate::Fps2997Drop; }

} // namespace

double framesPerSecond(TimecodeRate rate)
{
    switch (rate) {
    case TimecodeRate::Fps24: return 24.0;
    case TimecodeRate::Fps25: return 25.0;
    case TimecodeRate::Fps2997Drop: return 30000.0 / 1001.0;
    case TimecodeRate::Fps30: return 30.0;
    }
    return 25.0;
}

// For label arithmetic; elapsed time needs framesPerSecond instead, since the two differ for drop
// frame (30 against about 29.97).
int nominalFrames(TimecodeRate rate)
{
    switch (rate) {
    case TimecodeRate::Fps24: return 24;
    case TimecodeRate::Fps25: return 25;
    case TimecodeRate::Fps2997Drop:
    case TimecodeRate::Fps30: return 30;
    }
    return 25;
}

std::string rateLabel(TimecodeRate rate)
{
    switch (rate) {
    case TimecodeRate::Fps24: return "24";
    case TimecodeRate::Fps25: return "25";
    case TimecodeRate::Fps2997Drop: return "29.97 drop";
    case TimecodeRate::Fps30: return "30";
    }
    return "25";
}

std::optional<TimecodeRate> parseRate(std::string_view text)
{
    if (text == "24") return TimecodeRate::Fps24;
    if (text == "25") return TimecodeRate::Fps25;
    if (text == "29.97" || text == "29.97df" || text == "29.97 drop") return TimecodeRate::Fps2997Drop;
    if (text == "30") return TimecodeRate::Fps30;
    return std::nullopt;
}

std::optional<Timecode> parseTimecode(std::string_view text, TimecodeRate rate)
{
    std::array<int, 4> fields{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            // A semicolon passes before the frames field alone, but at any rate, so the separator
            // does not decide whether a label is drop frame.
            if (at >= text.size() || (text[at] != ':' && !(i == 3 && text[at] == ';'))) return std::nullopt;
            ++at;
        }
        const std::size_t end = std::min(text.size(), at + 2);
        if (end - at != 2) return std::nullopt;
        const auto r = std::from_chars(text.data() + at, text.data() + end, fields[i]);
        if (r.ec != std::errc() || r.ptr != text.data() + end) return std::nullopt;
        at = end;
    }
    if (at != text.size()) return std::nullopt;
    const Timecode tc{fields[0], fields[1], fields[2], fields[3]};
    if (tc.hours > 23 || tc.minutes > 59 || tc.seconds > 59 || tc.frames >= nominalFrames(rate)) return std::nullopt;
    // 00:01:00;00 does not exist and is refused, while 00:10:00;00 is kept.
    if (isDrop(rate) && tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0) return std::nullopt;
    return tc;
}

std::string formatTimecode(const Timecode& tc, TimecodeRate rate)
{
    char out[16];
    const char last = isDrop(rate) ? ';' : ':';
    std::snprintf(out, sizeof out, "%02d:%02d:%02d%c%02d", tc.hours, tc.minutes, tc.seconds, last, tc.frames);
    return out;
}

std::int64_t framesPerDay(TimecodeRate rate)
{
    if (isDrop(rate)) return 24 * 6 * kDropFramesPer10Minutes;
    return std::int64_t{24} * 3600 * nominalFrames(rate);
}

std::int64_t frameNumber(const Timecode& tc, TimecodeRate rate)
{
    const std::int64_t n = nominalFrames(rate);
    std::int64_t labelled = ((std::int64_t{tc.hours} * 60 + tc.minutes) * 60 + tc.seconds) * n + tc.frames;
    if (isDrop(rate)) {
        const std::int64_t minutes = std::int64_t{tc.hours} * 60 + tc.minutes;
        // Takes off two labels for each minute begun, except every tenth. 00:00:59;29 is 1799 and
        // 00:01:00;02 is 1802 - 2 = 1800, so the count runs on without a gap.
        labelled -= 2 * (minutes - minutes / 10);
    }
    return labelled;
}

Timecode timecodeAt(std::int64_t frame, TimecodeRate rate)
{
    const std::int64_t day = framesPerDay(rate);
    frame %= day;
    // The remainder of a negative number is negative or zero in C++; this brings -1 to the day's
    // last frame.
    if (frame < 0) frame += day;
    const std::int64_t n = nominalFrames(rate);
    if (isDrop(rate)) {
        // Put the skipped labels back, then count as 30 non-drop.
        const std::int64_t tens = frame / kDropFramesPer10Minutes;
        const std::int64_t rest = frame % kDropFramesPer10Minutes;
        frame += 18 * tens;
        // The first minute of each ten has 1800 frames and the other nine 1798, so subtracting 2
        // puts the steps at 1800, 3598 and so on. Frame 1800 gives (1800 - 2) / 1798 = 1, becomes
        // 1802 and reads 00:01:00;02. The 18 above are the two labels of nine minutes.
        if (rest > 2) frame += 2 * ((rest - 2) / kDropFramesPerMinute);
    }
    Timecode tc;
    tc.frames = static_cast<int>(frame % n);
    const std::int64_t secs = frame / n;
    tc.seconds = static_cast<int>(secs % 60);
    tc.minutes = static_cast<int>((secs / 60) % 60);
    tc.hours = static_cast<int>(secs / 3600);
    return tc;
}

// In drop frame the label stays close to real time without matching it: 01:00:00;00 is frame
// 107892, or 3599.9964 s.
double secondsOf(const Timecode& tc, TimecodeRate rate)
{
    return static_cast<double>(frameNumber(tc, rate)) / framesPerSecond(rate);
}

} // namespace velmora
