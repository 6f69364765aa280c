/*
 * Checks that sync settings survive being written to text and read back, that unusable input falls
 * back to defaults field by field, and that an offset label becomes seconds by the same counting
 * as the timecode.
 */
#include "sync/sync_settings.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SyncSettings, RoundTripAndDefaults)
{
    EXPECT_EQ(readSyncSettings(""), SyncSettings{});
    SyncSettings s;
    s.link = true;
    s.chase = true;
    s.ltcDevice = "alsa_input.usb";
    s.ltcOffset = "01:00:00:00";
    EXPECT_EQ(readSyncSettings(writeSyncSettings(s)), s);
    EXPECT_EQ(readSyncSettings(writeSyncSettings(SyncSettings{})), SyncSettings{});
}

TEST(SyncSettings, EachBadFieldTakesItsDefault)
{
    // A number is not taken for a boolean or a device name, and 1:00 is not a full timecode; chase
    // keeps its value beside them.
    const SyncSettings s = readSyncSettings(R"({"link":1,"chase":true,"ltcDevice":4,"ltcOffset":"1:00"})");
    EXPECT_FALSE(s.link);
    EXPECT_TRUE(s.chase);
    EXPECT_FALSE(s.ltcDevice);
    EXPECT_EQ(s.ltcOffset, "00:00:00:00");
    EXPECT_EQ(readSyncSettings("[1,2]"), SyncSettings{});
}

TEST(SyncSettings, OffsetCountsAsTheTimecodeDoes)
{
    EXPECT_DOUBLE_EQ(*offsetSeconds("01:00:00:00", TimecodeRate::Fps25), 3600.0);
    EXPECT_DOUBLE_EQ(*offsetSeconds("00:00:01:12", TimecodeRate::Fps24), 1.5);
    // Frames the rate has not: its last frame.
    EXPECT_DOUBLE_EQ(*offsetSeconds("00:00:00:29", TimecodeRate::Fps25), 24.0 / 25.0);
    // Drop frame: the same count the timecode read is turned into seconds with.
    const auto rate = TimecodeRate::Fps2997Drop;
    EXPECT_DOUBLE_EQ(*offsetSeconds("00:10:00:00", rate), secondsOf(*parseTimecode("00:10:00;00", rate), rate));
    // Drop frame has no label 00:01:00:00, so the offset counts as 00:01:00;02, which is frame
    // 1800.
    EXPECT_DOUBLE_EQ(*offsetSeconds("00:01:00:00", rate), secondsOf(*parseTimecode("00:01:00;02", rate), rate));
    EXPECT_FALSE(offsetSeconds("une heure", TimecodeRate::Fps25));
}

} // namespace
} // namespace velmora
