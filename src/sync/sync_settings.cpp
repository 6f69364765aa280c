/*
 * Converts the sync settings to and from JSON text, and the offset label to seconds. Reading
 * starts from the defaults and replaces a field when its entry has the right type, so one bad
 * entry does not cost the others.
 */
#include "sync/sync_settings.hpp"

#include "sync/timecode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmora {

SyncSettings readSyncSettings(std::string_view json)
{
    SyncSettings s;
    // With exceptions off, malformed text gives a discarded value, which is no object, so the
    // defaults are returned.
    const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (!j.is_object()) return s;
    if (const auto it = j.find("link"); it != j.end() && it->is_boolean()) s.link = it->get<bool>();
    if (const auto it = j.find("chase"); it != j.end() && it->is_boolean()) s.chase = it->get<bool>();
    if (const auto it = j.find("ltcDevice"); it != j.end() && it->is_string()) s.ltcDevice = it->get<std::string>();
    if (const auto it = j.find("ltcOffset"); it != j.end() && it->is_string() && offsetSeconds(it->get<std::string>(), TimecodeRate::Fps30))
        s.ltcOffset = it->get<std::string>();
    return s;
}

std::string writeSyncSettings(const SyncSettings& s)
{
    nlohmann::json j{{"link", s.link}, {"chase", s.chase}, {"ltcOffset", s.ltcOffset}};
    // Without a chosen device the key is left out, and reading then gives none again.
    if (s.ltcDevice) j["ltcDevice"] = *s.ltcDevice;
    return j.dump();
}

std::optional<double> offsetSeconds(std::string_view offset, TimecodeRate rate)
{
    // Parsed at 30 so that one stored label serves whichever rate arrives; at 25, 00:00:00:29
    // becomes frame 24, or 0.96 s.
    auto tc = parseTimecode(offset, TimecodeRate::Fps30);
    if (!tc) return std::nullopt;
    tc->frames = std::min(tc->frames, nominalFrames(rate) - 1);
    // A label drop frame skips is taken as the first one it keeps.
    if (rate == TimecodeRate::Fps2997Drop && tc->seconds == 0 && tc->minutes % 10 != 0) tc->frames = std::max(tc->frames, 2);
    return secondsOf(*tc, rate);
}

} // namespace velmora
