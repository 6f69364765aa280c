/*
 * Tests the way from a media file to its analysis: the messages for files that cannot be used, the
 * duration and beat found in real fixtures, and the loader that works in the background and
 * remembers finished outcomes by path. Most loader tests plug in a fake analysis that blocks until
 * it is released, so a run can be observed halfway, cancelled or abandoned without sleeping. The
 * last test joins the loader to real files.
 */
#include "media/soundtrack_loader.hpp"

#include "media/audio_file_analysis.hpp"
#include "media_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmora {
namespace {

using namespace testmedia;

const std::string kNoAudio =
    "Aucun audio exploitable dans ce fichier. Il ne contient peut-être pas de piste audio : choisissez un fichier "
    "audio (mp3, wav, flac...) ou une vidéo qui en contient une. (aucune piste audio)";

TEST(SoundtrackMessages, TooLongGivesRoundedMinutes) {
    struct Case {
        double seconds;
        const char* minutes;
    };
    // Minutes are rounded to the nearest, halves upwards: 1229.9 s is 20.498 min and gives 20,
    // while 1230 s is 20.5 and gives 21.
    const Case cases[] = {{1500.0, "25"}, {1229.9, "20"}, {1230.0, "21"}, {3599.0, "60"}};
    for (const auto& c : cases)
        EXPECT_EQ(trackTooLongMessage(c.seconds),
                  std::string("Piste trop longue : ") + c.minutes +
                      " min pour un maximum de 20 min. L'analyse décode tout l'audio en mémoire. Choisissez un extrait "
                      "plus court, ou une autre piste.");
}

// An mp3 whose header announces `seconds` of audio while holding one second:
// the probe believes the header, as a media element does.
std::string mp3Announcing(const TempFolder& folder, const std::string& name, double seconds) {
    std::vector<char> bytes = readBytes(fixture("short.mp3"));
    const std::string tag = "Info";
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    EXPECT_NE(at, bytes.end()) << "no Info header in the encoder's output";
    // EXPECT does not leave the function, so this return keeps the code below from writing past
    // the end of the bytes.
    if (at == bytes.end()) return {};
    // An mp3 frame holds 1152 samples here, at 44100 a second: 1500 s is 57421.875 frames, rounded
    // to 57422.
    const auto frames = static_cast<std::uint32_t>(std::llround(seconds * 44100.0 / 1152.0));
    auto* count = &*(at + 8);  // after the tag and its flags: the frame count, big-endian
    // The highest byte goes first: 57422 is 0xE04E and is written as 00 00 E0 4E.
    for (int i = 0; i < 4; ++i) count[i] = static_cast<char>((frames >> (24 - 8 * i)) & 0xff);
    const std::string path = folder.file(name);
    writeBytes(path, bytes);
    return path;
}

TEST(AnalyseSoundtrack, FailuresGiveTheirFrenchMessages) {
    TempFolder folder;
    writeBytes(folder.file("noise.mp3"), randomBytes(20000, 1));
    writeBytes(folder.file("noise.wav"), randomBytes(20000, 2));
    writeBytes(folder.file("noise.mp4"), randomBytes(20000, 3));
    writeBytes(folder.file("empty.ogg"), {});
    std::vector<char> mp4 = readBytes(fixture("tone.mp4"));
    mp4.resize(mp4.size() / 3);  // the index at the end is lost
    writeBytes(folder.file("truncated.mp4"), mp4);
    std::vector<char> wav = readBytes(fixture("tone.wav"));
    wav.resize(40);  // not even the whole header
    writeBytes(folder.file("truncated.wav"), wav);

    struct Case {
        std::string path;
        std::string message;
    };
    // The cases go from unreadable bytes and a missing path, through a readable file without
    // sound, to headers that announce too long a track. The last two hold only one second, so the
    // refusal comes from the announced length.
    const Case cases[] = {
        {folder.file("noise.mp3"), "Média illisible."},
        {folder.file("noise.wav"), "Média illisible."},
        {folder.file("noise.mp4"), "Média illisible."},
        {folder.file("empty.ogg"), "Média illisible."},
        {folder.file("missing.flac"), "Média illisible."},
        {folder.file("truncated.mp4"), "Média illisible."},
        {folder.file("truncated.wav"), "Média illisible."},
        {fixture("video-only.mp4"), kNoAudio},
        {mp3Announcing(folder, "long.mp3", 1500.0), trackTooLongMessage(1500.0)},
        {mp3Announcing(folder, "just-over.mp3", 1201.0), trackTooLongMessage(1201.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const SoundtrackOutcome out = analyseSoundtrack(c.path);
        EXPECT_FALSE(out.analysis);
        // Tells a failure from a stopped run, which has no analysis either.
        EXPECT_FALSE(out.cancelled);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(*out.error, c.message);
    }
}

// Containers count the encoder's padding: a track of exactly 20 minutes
// probes a little longer and is still analysed.
TEST(AnalyseSoundtrack, TwentyMinutesAndItsPaddingPass) {
    TempFolder folder;
    // 1200.04 s becomes 45939 frames, or about 1200.039 s. That is over the limit yet accepted,
    // whereas 1201 s is refused above, so the tolerance lies between the two.
    const SoundtrackOutcome out = analyseSoundtrack(mp3Announcing(folder, "twenty.mp3", 1200.04));
    // The message is only evaluated when the check fails, and error then holds a value.
    EXPECT_FALSE(out.error) << *out.error;
    ASSERT_TRUE(out.analysis);
    EXPECT_NEAR(out.analysis->duration(), 1.0, 0.05);  // what the file really holds
}

// What survives of a cut file is analysed.
TEST(AnalyseSoundtrack, TruncatedMp3AnalysesWhatRemains) {
    TempFolder folder;
    std::vector<char> bytes = readBytes(fixture("kicks.mp3"));
    bytes.resize(bytes.size() / 2);
    writeBytes(folder.file("half.mp3"), bytes);
    const SoundtrackOutcome out = analyseSoundtrack(folder.file("half.mp3"));
    ASSERT_TRUE(out.analysis);
    // Half the bytes leave about half of the 8 seconds; the margin allows for the header and the
    // frame that was cut.
    EXPECT_NEAR(out.analysis->duration(), 4.0, 0.3);
}

TEST(AnalyseSoundtrack, KicksAt120BpmFromAnMp3) {
    std::vector<double> progress;
    const SoundtrackOutcome out = analyseSoundtrack(fixture("kicks.mp3"), {}, [&](double p) { progress.push_back(p); });
    ASSERT_TRUE(out.analysis) << out.error.value_or("");
    const SoundtrackAnalysis& a = *out.analysis;
    EXPECT_NEAR(a.duration(), 8.0, 0.03);
    // A partial last frame counts as a whole one: 8.01 s would be 240.3 frames, so 241.
    EXPECT_EQ(a.frameCount(), static_cast<std::size_t>(std::ceil(a.duration() * 30)));
    ASSERT_TRUE(a.beatGrid());
    EXPECT_EQ(a.beatGrid()->bpm, 120.0);
    // At 120 beats a minute a beat lasts 0.5 s, which is 15 frames at 30 a second.
    EXPECT_EQ(a.beatGrid()->periodFrames, 15.0);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
}

TEST(AnalyseAudioFile, StopsWhenAsked) {
    std::stop_source stop;
    stop.request_stop();
    // A stopped analysis gives null, not the part done so far.
    EXPECT_EQ(analyseAudioFile(fixture("kicks.mp3"), 30.0, stop.get_token()), nullptr);
}

// A stand-in analysis that waits for the test to release it, and counts runs.
class FakeAnalysis {
public:
    // The lambda points to this object, so tests declare the fake before the loader: locals are
    // destroyed in reverse order, and the loader's workers are done before the fake goes.
    SoundtrackLoader::AnalyseFunction function() {
        return [this](const std::string& path, std::stop_token stop, const SoundtrackProgress& progress) {
            ++runs;
            // Reported before started_ is set, so a test back from waitUntilStarted can count on a
            // progress of 0.5.
            progress(0.5);
            std::unique_lock lock(mutex_);
            started_ = true;
            changed_.notify_all();
            // Wakes on release or on a stop request. Only condition_variable_any can wait with a
            // stop token.
            changed_.wait(lock, stop, [&] { return released_; });
            SoundtrackOutcome out;
            // A stop wins even if the run was released as well, and returns the empty outcome.
            if (stop.stop_requested()) return out;
            if (path.ends_with(".bad"))
                out.error = "Média illisible.";
            else
                out.analysis = std::make_shared<const SoundtrackAnalysis>(SoundtrackCurves{});
            return out;
        };
    }
    void waitUntilStarted() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        // Not reset afterwards, so every later run passes straight through.
        released_ = true;
        changed_.notify_all();
    }

    std::atomic<int> runs{0};

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool started_ = false;
    bool released_ = false;
};

TEST(SoundtrackLoader, FirstRequestStartsAndReturnsNothing) {
    FakeAnalysis fake;
    SoundtrackLoader loader(fake.function());
    EXPECT_FALSE(loader.progress("a.mp3"));
    const auto first = loader.request("a.mp3");
    EXPECT_FALSE(first.analysis);
    EXPECT_FALSE(first.error);
    fake.waitUntilStarted();
    EXPECT_EQ(loader.progress("a.mp3"), 0.5);
    // Asking again during the run starts no second one, as the count at the end confirms.
    EXPECT_FALSE(loader.request("a.mp3").analysis);

    fake.release();
    const SoundtrackOutcome done = loader.whenDone("a.mp3").get();
    ASSERT_TRUE(done.analysis);
    // Compares pointers: later requests share the same analysis.
    EXPECT_EQ(loader.request("a.mp3").analysis, done.analysis);
    EXPECT_EQ(loader.progress("a.mp3"), 1.0);
    EXPECT_EQ(fake.runs, 1);
}

TEST(SoundtrackLoader, AFailedPathKeepsItsErrorAndIsNotRetried) {
    FakeAnalysis fake;
    // Released in advance, so no run has to wait.
    fake.release();
    SoundtrackLoader loader(fake.function());
    const SoundtrackOutcome done = loader.whenDone("x.bad").get();
    EXPECT_EQ(done.error, "Média illisible.");
    for (int i = 0; i < 3; ++i) {
        const auto again = loader.request("x.bad");
        EXPECT_EQ(again.error, "Média illisible.");
        EXPECT_FALSE(again.analysis);
    }
    EXPECT_EQ(loader.whenDone("x.bad").get().error, "Média illisible.");
    EXPECT_EQ(fake.runs, 1);
}

TEST(SoundtrackLoader, CallbacksRunOnceEitherWay) {
    FakeAnalysis fake;
    SoundtrackLoader loader(fake.function());
    std::promise<std::thread::id> later;
    int calls = 0;
    // Registered while the fake still blocks, so the outcome cannot be known yet and the callback
    // has to run later.
    loader.whenDone("a.mp3", [&](const SoundtrackOutcome& out) {
        ++calls;
        EXPECT_TRUE(out.analysis);
        later.set_value(std::this_thread::get_id());
    });
    fake.release();
    EXPECT_NE(later.get_future().get(), std::this_thread::get_id());  // on the worker
    loader.whenDone("a.mp3").wait();

    // A plain bool is enough, since the callback has run by the time whenDone returns.
    bool now = false;
    loader.whenDone("a.mp3", [&](const SoundtrackOutcome& out) { now = out.analysis != nullptr; });
    EXPECT_TRUE(now);  // already known: at once, on this thread
    EXPECT_EQ(calls, 1);
}

TEST(SoundtrackLoader, CancelStopsTheRunAndForgetsTheEntry) {
    FakeAnalysis fake;
    SoundtrackLoader loader(fake.function());
    // Taken before the cancel: this future still receives the cancelled outcome after the loader
    // has dropped the entry.
    auto pending = loader.whenDone("a.mp3");
    fake.waitUntilStarted();
    loader.cancel("a.mp3");
    const SoundtrackOutcome out = pending.get();
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.analysis);
    EXPECT_FALSE(out.error);
    EXPECT_FALSE(loader.progress("a.mp3"));

    // The second run no longer blocks; without this, get() below would wait for ever.
    fake.release();
    EXPECT_TRUE(loader.whenDone("a.mp3").get().analysis);  // asked again: runs again
    EXPECT_EQ(fake.runs, 2);
    loader.cancel("a.mp3");  // finished entries stay
    EXPECT_TRUE(loader.request("a.mp3").analysis);
}

TEST(SoundtrackLoader, DestructionStopsRunningAnalyses) {
    FakeAnalysis fake;
    // Declared outside the block so that it can be read once the loader is gone.
    std::shared_future<SoundtrackOutcome> pending;
    {
        SoundtrackLoader loader(fake.function());
        pending = loader.whenDone("a.mp3");
        loader.request("b.mp3");
        fake.waitUntilStarted();
    }
    // The fake is not released, so only a stop can have ended the run. A wait of zero seconds
    // shows that the destructor settled the future before it returned.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(pending.get().cancelled);
}

TEST(SoundtrackLoader, RealFilesEndToEnd) {
    SoundtrackLoader loader;
    const std::string kicks = fixture("kicks.mp3");
    const std::string video = fixture("video-only.mp4");
    loader.request(kicks);
    loader.request(video);
    // Joins the run started by the request above and does not begin another.
    const SoundtrackOutcome good = loader.whenDone(kicks).get();
    ASSERT_TRUE(good.analysis);
    ASSERT_TRUE(good.analysis->beatGrid());
    EXPECT_EQ(good.analysis->beatGrid()->bpm, 120.0);
    EXPECT_EQ(loader.whenDone(video).get().error, kNoAudio);
    EXPECT_EQ(loader.request(video).error, kNoAudio);
    EXPECT_EQ(loader.request(kicks).analysis, good.analysis);
}

} // namespace
} // namespace velmora
