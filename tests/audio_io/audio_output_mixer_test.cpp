// The mixer where no sound can be played: no server, or no device. (With a
// real device: soundtrack_clock_device_test.cpp, a program of its own,
// because Qt keeps its connection to the sound server for the whole process.)

#include "audio/io/audio_output_mixer.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Sets or unsets one environment variable while it lives.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, std::optional<QByteArray> value)
        : name_(name), previous_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        apply(value);
    }
    ~EnvironmentGuard() { apply(previous_); }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    void apply(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> previous_;
};

void expectPlaysOnTheSteadyClock(AudioOutputMixer& mixer) {
    auto source = std::make_shared<MixerSource>(1024, 44100);
    mixer.addSource(source);
    EXPECT_FALSE(source->attachedToDevice());
    EXPECT_EQ(source->sampleRate(), AudioOutputMixer::kFallbackSampleRate);
    source->setPlaying(true);
    const auto now = MixerSource::Clock::now();
    EXPECT_DOUBLE_EQ(source->playedFrames(now + 2s) - source->playedFrames(now), 2.0 * AudioOutputMixer::kFallbackSampleRate);
    mixer.removeSource(source);
    EXPECT_DOUBLE_EQ(source->playedFrames(now + 2s) - source->playedFrames(now), 2.0 * AudioOutputMixer::kFallbackSampleRate);
}

TEST(AudioOutputMixerWithoutDevice, ANullDeviceMeansSilenceOnTheSteadyClock) {
    ::testing::internal::CaptureStderr();
    {
        AudioOutputMixer mixer{QAudioDevice()};
        EXPECT_FALSE(mixer.hasDevice());
        EXPECT_EQ(mixer.sampleRate(), AudioOutputMixer::kFallbackSampleRate);
        expectPlaysOnTheSteadyClock(mixer);
        EXPECT_EQ(mixer.framesHandedToDevice(), 0u);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(AudioOutputMixerWithoutDevice, NoSoundServerIsNotAnError) {
    for (const char* system : {"/run/pulse/native", "/var/run/pulse/native"})
        if (std::filesystem::exists(system)) GTEST_SKIP() << "a system-wide sound server is running here (" << system << ")";
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const EnvironmentGuard server("PULSE_SERVER", std::nullopt);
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
