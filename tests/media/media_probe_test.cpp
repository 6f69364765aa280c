/*
 * Runs the media probe on fixtures and on damaged files, checking the duration and streams it
 * reports and that unreadable input gives an empty result.
 */
#include "media/media_probe.hpp"

#include "media_files.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace testmedia;

TEST(MediaProbe, ReadsDurationAndStreams) {
    for (const Encoding& e : encodings()) {
        SCOPED_TRACE(e.name);
        const auto info = probeMedia(fixture(e.name));
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->duration, kToneSeconds, 0.1);
        EXPECT_TRUE(info->hasAudio);
        EXPECT_EQ(info->hasVideo, e.withVideo);
    }
    // Covers the one stream mix the encodings leave out: a picture without sound.
    const auto video = probeMedia(fixture("video-only.mp4"));
    ASSERT_TRUE(video);
    EXPECT_FALSE(video->hasAudio);
    EXPECT_TRUE(video->hasVideo);
    EXPECT_NEAR(video->duration, 1.0, 0.1);
}

TEST(MediaProbe, RefusesWhatIsNotMedia) {
    TempFolder folder;
    writeBytes(folder.file("noise.wav"), randomBytes(30000, 9));
    writeBytes(folder.file("empty.mp3"), {});
    writeBytes(folder.file("text.mp4"), std::vector<char>(5000, 'a'));
    // Nothing writes missing.ogg, so the last name covers a path that does not exist.
    for (const char* name : {"noise.wav", "empty.mp3", "text.mp4", "missing.ogg"}) EXPECT_FALSE(probeMedia(folder.file(name))) << name;
}

} // namespace
} // namespace velmora
