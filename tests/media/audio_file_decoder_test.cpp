#include "media/audio_file_decoder.hpp"
#include "media/media_probe.hpp"
#include "media/soundtrack_loader.hpp"

#include "media_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>

namespace velmora {
namespace {

using namespace testmedia;

std::vector<float> decodeAll(AudioFileDecoder& decoder) {
    std::vector<float> all, chunk;
    while (decoder.read(chunk)) {
        EXPECT_FALSE(chunk.empty());
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    return all;
}

class EveryExtension : public ::testing::TestWithParam<Encoding> {};

// Each accepted file kind decodes to the tone, mono, at the file's own rate.
TEST_P(EveryExtension, DecodesToTheMonoTone) {
    const Encoding& e = GetParam();
    AudioFileDecoder decoder(fixture(e.name));
    EXPECT_EQ(decoder.sampleRate(), e.sampleRate);
    EXPECT_EQ(decoder.channelCount(), 2);
    const std::vector<float> mono = decodeAll(decoder);
    const double seconds = static_cast<double>(mono.size()) / e.sampleRate;
    EXPECT_NEAR(seconds, kToneSeconds, 0.06);
    EXPECT_EQ(decoder.samplesDecoded(), static_cast<std::int64_t>(mono.size()));
    EXPECT_EQ(decoder.progress(), 1.0);

    // Both channels carry the tone: their half sum is the tone itself.
    const std::size_t from = mono.size() / 5, to = mono.size() * 4 / 5;
    double squares = 0.0;
    for (std::size_t i = from; i < to; ++i) squares += static_cast<double>(mono[i]) * mono[i];
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(to - from)), kToneAmplitude / std::sqrt(2.0), 0.03);

    std::vector<float> chunk{1.0f};
    EXPECT_FALSE(decoder.read(chunk));  // stays at the end
    EXPECT_TRUE(chunk.empty());

    // The file's bytes in memory decode to the very same samples.
    std::ifstream in(fixture(e.name), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    AudioFileDecoder fromMemory(bytes);
    EXPECT_EQ(fromMemory.sampleRate(), e.sampleRate);
    EXPECT_EQ(decodeAll(fromMemory), mono);
}

INSTANTIATE_TEST_SUITE_P(Files, EveryExtension, ::testing::ValuesIn(encodings()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

struct MixCase {
    const char* name;
    int channels;
    std::uint32_t mask;  // 0: no speaker positions in the file
    std::vector<float> values;
    float expected;
};

// Constant values per channel show the weights of the Web Audio down-mix.
TEST(AudioFileDecoder, DownMixesAsWebAudio) {
    const float half = static_cast<float>(std::sqrt(0.5));
    const MixCase cases[] = {
        {"mono", 1, 0, {0.3f}, 0.3f},
        {"stereo", 2, 0, {0.1f, 0.5f}, 0.3f},
        {"quad", 4, 0x33, {0.1f, 0.2f, 0.3f, 0.6f}, 0.3f},
        {"5.1", 6, 0x3F, {0.1f, 0.3f, 0.5f, 0.7f, -0.2f, 0.4f}, half * 0.4f + 0.5f + 0.5f * 0.2f},
        {"5.1 side", 6, 0x60F, {0.1f, 0.3f, 0.5f, 0.7f, -0.2f, 0.4f}, half * 0.4f + 0.5f + 0.5f * 0.2f},
        {"5.1 unnamed", 6, 0, {0.1f, 0.3f, 0.5f, 0.7f, -0.2f, 0.4f}, half * 0.4f + 0.5f + 0.5f * 0.2f},
        {"3 channels", 3, 0x7, {0.25f, 0.5f, 0.75f}, 0.25f},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("mix.wav");
        writeWav(path, 8000, c.channels, 4000, [&](int ch, std::size_t) { return c.values[static_cast<std::size_t>(ch)]; }, c.mask);
        AudioFileDecoder decoder(path);
        EXPECT_EQ(decoder.channelCount(), c.channels);
        const std::vector<float> mono = decodeAll(decoder);
        ASSERT_EQ(mono.size(), 4000u);
        for (float v : mono) ASSERT_NEAR(v, c.expected, 1e-6f);
    }
}

TEST(MonoMixWeights, FollowTheSpeakerPositions) {
    using M = MonoChannel;
    const float half = static_cast<float>(std::sqrt(0.5));
    const std::vector<M> shuffled{M::SurroundRight, M::FrontCentre, M::FrontLeft, M::LowFrequency, M::SurroundLeft, M::FrontRight};
    EXPECT_EQ(monoMixWeights(shuffled), (std::vector<float>{0.5f, 1.0f, half, 0.0f, 0.5f, half}));
    // Six channels without the 5.1 positions are taken in 5.1 order.
    const std::vector<M> unknown(6, M::Other);
    EXPECT_EQ(monoMixWeights(unknown), (std::vector<float>{half, half, 1.0f, 0.0f, 0.5f, 0.5f}));
    EXPECT_EQ(monoMixWeights(std::vector<M>(8, M::Other)), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(monoMixWeights({}).empty());
}

TEST(AudioFileDecoder, RefusesFilesWithoutAudio) {
    TempFolder folder;
    const std::string noise = folder.file("noise.mp3");
    writeBytes(noise, randomBytes(20000, 3));
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {fixture("video-only.mp4"), "aucune piste audio"},
        {folder.file("missing.wav"), "ouverture impossible : No such file or directory"},
        {noise, "ouverture impossible"},
    };
    for (const auto& c : cases) {
        try {
            AudioFileDecoder decoder(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const AudioDecodeError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }
}

// Peak virtual size of this process in KiB: memory reserved, even untouched,
// shows here.
long vmPeakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
    }
    return 0;
}

// Headers announcing 0 Hz, no channels, or far more than the file holds:
// each reader refuses with its message or reads what is really there, and
// none crashes or reserves memory for what the header claims.
TEST(AudioFileDecoder, HeadersAnnouncingNonsense) {
    TempFolder folder;
    constexpr std::size_t kFrames = 22050; // half a second of stereo at 44.1 kHz really written
    constexpr std::uint32_t kRealBytes = kFrames * 2 * 4;
    struct Case {
        const char* name;
        std::size_t frames;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint32_t dataBytes;
        const char* decoderError; // how the decoder's message starts; null: it decodes
        const char* outcome;      // how the soundtrack message starts; null: analysed
    };
    const Case cases[] = {
        {"zero-hertz.wav", kFrames, 2, 0, kRealBytes, "ouverture impossible", "Média illisible."},
        {"no-channels.wav", kFrames, 0, 44100, kRealBytes, "aucune piste audio", "Média illisible."},
        {"absurd-channels.wav", kFrames, 65535, 44100, kRealBytes, "décodeur audio indisponible",
         "Aucun audio exploitable dans ce fichier."},
        {"absurd-rate.wav", kFrames, 2, 4000000000u, kRealBytes, "ouverture impossible", "Média illisible."},
        // The data size is taken for what the file holds.
        {"absurd-length.wav", kFrames, 2, 44100, 0xFFFFFFF0u, nullptr, nullptr},
        {"absurd-length-at-one-hertz.wav", kFrames, 1, 1, 0xFFFFFFF0u, nullptr, "Piste trop longue : "},
        // 1 000 samples at 1 Hz: a quarter of an hour to analyse.
        {"one-hertz.wav", 500, 1, 1, 4000, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        writeLyingWav(path, c.frames, c.channels, c.rate, c.dataBytes);
        const long peakBefore = vmPeakKiB();

        try {
            AudioFileDecoder decoder(path);
            EXPECT_EQ(c.decoderError, nullptr) << "opened";
            EXPECT_EQ(decoder.sampleRate(), static_cast<int>(c.rate));
            EXPECT_EQ(decoder.channelCount(), c.channels);
            EXPECT_EQ(decodeAll(decoder).size(), c.frames * 2 / c.channels);
        } catch (const AudioDecodeError& e) {
            ASSERT_NE(c.decoderError, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.decoderError, 0), 0u) << e.what();
        }

        if (const auto info = probeMedia(path)) {
            EXPECT_TRUE(std::isfinite(info->duration));
        }

        const SoundtrackOutcome out = analyseSoundtrack(path);
        EXPECT_FALSE(out.cancelled);
        if (c.outcome) {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.error->rfind(c.outcome, 0), 0u) << *out.error;
        } else {
            ASSERT_FALSE(out.error) << *out.error;
            ASSERT_TRUE(out.analysis);
            EXPECT_NEAR(out.analysis->duration(), static_cast<double>(c.frames * 2 / c.channels) / c.rate, 1.0);
        }
        EXPECT_LT(vmPeakKiB() - peakBefore, 1L << 20) << "KiB reserved beyond the peak";
    }
}

} // namespace
} // namespace velmora
