#pragma once

// SMPTE timecode as shows exchange it: hours, minutes, seconds and frames at
// one of the four rates LTC carries here. 29.97 is always drop frame: frame
// numbers 0 and 1 are skipped at the start of every minute except each tenth,
// so that the label keeps to the wall clock.
//
// Pure value code: no Qt, no audio.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class TimecodeRate { Fps24, Fps25, Fps2997Drop, Fps30 };

// Frames per second of the picture (30000/1001 for 29.97).
double framesPerSecond(TimecodeRate rate);
// Frames counted in one labelled second: 24, 25, 30, 30.
int nominalFrames(TimecodeRate rate);
// "24", "25", "29.97 drop", "30".
std::string rateLabel(TimecodeRate rate);
// Reads 24, 25, 29.97 or 30 as the command line gives them.
std::optional<TimecodeRate> parseRate(std::string_view text);

struct Timecode {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    friend bool operator==(const Timecode&, const Timecode&) = default;
};

// "HH:MM:SS:FF" (";" before the frames for drop frame, as usual); null when a
// field is out of range or the label is one drop frame skips.
std::optional<Timecode> parseTimecode(std::string_view text, TimecodeRate rate);
std::string formatTimecode(const Timecode& tc, TimecodeRate rate);

// Frame count since 00:00:00:00, and back (wrapping at 24 hours).
std::int64_t frameNumber(const Timecode& tc, TimecodeRate rate);
Timecode timecodeAt(std::int64_t frame, TimecodeRate rate);
// Seconds of the frame's start on the picture's clock.
double secondsOf(const Timecode& tc, TimecodeRate rate);

// Frames in 24 hours at this rate.
std::int64_t framesPerDay(TimecodeRate rate);

} // namespace velmora
