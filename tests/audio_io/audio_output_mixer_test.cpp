// The mixer where no sound can be played: no server, or no device. (With a
// real device: soundtrack_clock_device_test.cpp, a program of its own,
// because Qt keeps its connection to the sound server for the whole process.)

#include "audio/io/audio_output_mixer.hpp"

#include "../host/environment_guard.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace velmora {
namespace {

using namespace std::chrono_literals;

using velmora::testing::EnvironmentGuard;

// Shared by both tests: a source added to a mixer without a device must take the fallback rate and
// advance by elapsed time alone.
void expectPlaysOnTheSteadyClock(AudioOutputMixer& mixer) {
    auto source = std::make_shared<MixerSource>(1024, 44100);
    mixer.addSource(source);
    EXPECT_FALSE(source->attachedToDevice());
    EXPECT_EQ(source->sampleRate(), AudioOutputMixer::kFallbackSampleRate);
    source->setPlaying(true);
    // Both reads use this one instant, so the difference is exactly two seconds of frames however
    // slowly the test runs.
    const auto now = MixerSource::Clock::now();
    EXPECT_DOUBLE_EQ(source->playedFrames(now + 2s) - source->playedFrames(now), 2.0 * AudioOutputMixer::kFallbackSampleRate);
    mixer.removeSource(source);
    // Removal while playing must not stop or rescale the source's clock.
    EXPECT_DOUBLE_EQ(source->playedFrames(now + 2s) - source->playedFrames(now), 2.0 * AudioOutputMixer::kFallbackSampleRate);
}

TEST(AudioOutputMixerWithoutDevice, ANullDeviceMeansSilenceOnTheSteadyClock) {
    ::testing::internal::CaptureStderr();
    {
        // The inner scope destroys the mixer before the captured output is read, so messages from
        // its destructor count too.
        AudioOutputMixer mixer{QAudioDevice()};
        EXPECT_FALSE(mixer.hasDevice());
        EXPECT_EQ(mixer.sampleRate(), AudioOutputMixer::kFallbackSampleRate);
        expectPlaysOnTheSteadyClock(mixer);
        EXPECT_EQ(mixer.framesHandedToDevice(), 0u);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(AudioOutputMixerWithoutDevice, NoSoundServerIsNotAnError) {
    // A system-wide socket could be reached whatever the variables below say, so the test can't
    // create its condition there.
    for (const char* system : {"/run/pulse/native", "/var/run/pulse/native"})
        if (std::filesystem::exists(system)) GTEST_SKIP() << "a system-wide sound server is running here (" << system << ")";
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const EnvironmentGuard server("PULSE_SERVER", std::nullopt);
    // The per-user socket is looked for under these directories, and an empty one offers none. The
    // variables must be set before the mixer is constructed.
    const EnvironmentGuard runtime("PULSE_RUNTIME_PATH", empty.path().toUtf8());
    const EnvironmentGuard xdg("XDG_RUNTIME_DIR", empty.path().toUtf8());
    ::testing::internal::CaptureStderr();
    {
        AudioOutputMixer mixer;
        EXPECT_FALSE(mixer.hasDevice());
        expectPlaysOnTheSteadyClock(mixer);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace velmora
