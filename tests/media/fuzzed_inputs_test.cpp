// Files that once broke a reader of outside files, found by the fuzz targets
// of tests/fuzz and kept in tests/media/fuzzed/. Each goes through the entry
// point that failed, and must get a clear answer - a refusal, or a sound
// result - never a crash or a runaway allocation.

#include "media/audio_file_analysis.hpp"
#include "media/audio_file_decoder.hpp"
#include "media/soundtrack_loader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace velmora;

namespace {

std::string fuzzed(const std::string& name) { return std::string(VELMORA_FUZZED_DIR) + "/" + name; }

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Soundtracks whose headers lie. The analysis of the whole file (as the
// loader runs it) and the decoder from memory (as the fuzz target runs it)
// either work or refuse with their own error.
TEST(FuzzedInputs, SoundtracksAreAnalysedOrRefused) {
    struct Case {
        const char* file;
        const char* fault;
        bool tooLong;  // the loader refuses it by its announced length
    };
    const Case cases[] = {
        // An MPEG audio header announcing 43 million seconds: the analysis
        // reserved its curves for all of them (10 GB) before decoding a sample.
        {"claims-500-days.mp3", "curves reserved for the announced length", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.fault);
        const std::string path = fuzzed(c.file);
        ASSERT_FALSE(bytesOf(path).empty());

        const SoundtrackOutcome outcome = analyseSoundtrack(path);
        if (c.tooLong) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->rfind("Piste trop longue", 0), 0u) << *outcome.error;
        }
        try {
            const auto analysis = analyseAudioFile(path);
            ASSERT_TRUE(analysis);
            EXPECT_GE(analysis->frameCount(), 1u);
        } catch (const AudioDecodeError&) {
        }
        const std::vector<std::uint8_t> bytes = bytesOf(path);
        try {
            AudioFileDecoder decoder(bytes);
            std::vector<float> chunk;
            while (decoder.read(chunk)) {
            }
        } catch (const AudioDecodeError&) {
        }
    }
}
