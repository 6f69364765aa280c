// A soundtrack decoded from memory to mono samples, its first seconds
// analysed as a whole track would be: the curves, the beat grid, and the
// features the generators read at a few instants.

#include "fuzz_input.hpp"

#include "audio/audio_analyzer.hpp"
#include "media/audio_file_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;

namespace {

// Long enough for a beat grid (six seconds at least).
constexpr double kSeconds = 8.0;
// Whatever rate the file claims: no more samples than 8 s at 96 kHz.
constexpr std::int64_t kMaxSamples = 8 * 96000;

void checkFinite(double v, const char* what) {
    if (!std::isfinite(v)) fuzz::finding(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        AudioFileDecoder decoder(fuzz::bytesOf(data, size));
        const int rate = decoder.sampleRate();
        const auto wanted = std::min(kMaxSamples, static_cast<std::int64_t>(std::ceil(kSeconds * rate)));
        // Sized by the file's own claim, as the program's analysis is.
        const double hint = decoder.durationHint();
        AudioAnalyzer analyzer(rate, kSoundtrackFrameRate, std::isfinite(hint) ? hint : 0.0);
        std::vector<float> chunk;
        while (analyzer.samplesPushed() < wanted && decoder.read(chunk)) {
            const auto take = std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), wanted - analyzer.samplesPushed());
            analyzer.push(std::span<const float>(chunk.data(), static_cast<std::size_t>(take)));
        }
        const double progress = decoder.progress();
        if (!(progress >= 0.0 && progress <= 1.0)) fuzz::finding("decoding progress outside 0..1");
        if (analyzer.samplesPushed() == 0) return 0;  // the loader's "no decoded sample"

        const auto analysis = analyzer.finish();
        analysis->beatGrid();
        AudioFeatures features;
        for (const double t : {0.0, analysis->duration() * 0.5, analysis->duration(), analysis->duration() + 1.0}) {
            analysis->fillFeatures(t, features);
            for (const double v : {features.bass, features.mid, features.treble, features.kick, features.snare, features.hat})
                checkFinite(v, "a soundtrack feature is not a number");
            for (const float v : features.spectrumHistory) checkFinite(v, "the spectrum history holds a non-number");
        }
    } catch (const AudioDecodeError&) {
        // Refused with a message for the user: what a damaged file should get.
    }
    return 0;
}
