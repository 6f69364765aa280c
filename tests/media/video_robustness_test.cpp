// Clips are shown as they are meant to be seen (rotation, pixel shape), and a
// file that stops answering neither holds its player's removal nor goes
// untold.

#include "media/input_guard.hpp"
#include "media/media_teardown.hpp"
#include "media/video_decoder.hpp"
#include "media/video_player.hpp"
#include "video_fixtures.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::testmedia;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 64;
constexpr int kHeight = 32;

// 64 × 32, white in its top-left quarter (32 × 16), black elsewhere. A
// display rotation is written by a second pass (the container's copy): the
// encoding pass turns the picture itself instead.
bool makeCornerClip(const TempFolder& folder, const std::string& out, const std::string& options, int rotation) {
    const std::string encoded = rotation ? folder.file("unrotated-" + std::to_string(rotation) + ".mp4") : out;
    if (!ffmpeg("-f lavfi -i " +
                quoted("color=black:s=64x32:r=30:d=0.3,drawbox=x=0:y=0:w=32:h=16:color=white:t=fill,format=yuv420p") +
                " -c:v libx264 " + options + " " + quoted(encoded)))
        return false;
    return !rotation || ffmpeg("-i " + quoted(encoded) + " -c copy -metadata:s:v:0 rotate=" + std::to_string(rotation) + " " + quoted(out));
}

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Which quarter of the picture is white (luma or RGBA), by the centre of each.
std::optional<Corner> whiteCorner(const VideoFrame& frame) {
    const auto lumaAt = [&](int x, int y) {
        return frame.planar() ? frame.plane(0)[y * frame.stride(0) + x] : frame.plane(0)[y * frame.stride(0) + 4 * x];
    };
    const int w = frame.width(), h = frame.height();
    const std::pair<Corner, std::pair<int, int>> centres[] = {
        {Corner::TopLeft, {w / 4, h / 4}},
        {Corner::TopRight, {3 * w / 4, h / 4}},
        {Corner::BottomLeft, {w / 4, 3 * h / 4}},
        {Corner::BottomRight, {3 * w / 4, 3 * h / 4}},
    };
    std::optional<Corner> white;
    for (const auto& [corner, at] : centres) {
        const int v = lumaAt(at.first, at.second);
        if (v > 170) {
            if (white) return std::nullopt;
            white = corner;
        } else if (v > 80) {
            return std::nullopt;
        }
    }
    return white;
}

struct ShapeCase {
    const char* name;
    const char* options;
    int rotation; // the container's "rotate" tag
    VideoDecoder::PixelRoute route;
    std::pair<int, int> displayed;
    std::pair<int, int> frameSize;
    Corner white;
};

class ClipShape : public ::testing::Test {
protected:
    TempFolder folder_;
};

TEST_F(ClipShape, RotatedAndNonSquareClipsShowUprightAtTheirDisplayedSize) {
    using Route = VideoDecoder::PixelRoute;
    const ShapeCase cases[] = {
        {"plain", "", 0, Route::Planes, {64, 32}, {64, 32}, Corner::TopLeft},
        // The tag's 90 is a display matrix of +90°: a quarter counter-clockwise
        // (as FFmpeg's own player shows it).
        {"quarterCounterClockwise", "", 90, Route::Planes, {32, 64}, {32, 64}, Corner::BottomLeft},
        // A phone held upright: stored sideways, turned a quarter clockwise.
        {"quarterClockwise", "", 270, Route::Planes, {32, 64}, {32, 64}, Corner::TopRight},
        {"half", "", 180, Route::Planes, {64, 32}, {64, 32}, Corner::BottomRight},
        {"quarterRgba", "", 270, Route::Rgba, {32, 64}, {32, 64}, Corner::TopRight},
        // 4:2:2 cannot be turned as it is: converted first.
        {"quarter422", "-pix_fmt yuv422p", 270, Route::Planes, {32, 64}, {32, 64}, Corner::TopRight},
        // Wide pixels are as wide as two: the picture is seen twice as wide.
        {"widePixels", "-vf setsar=2/1", 0, Route::Planes, {128, 32}, {64, 32}, Corner::TopLeft},
        {"tallPixels", "-vf setsar=1/2", 0, Route::Planes, {64, 64}, {64, 32}, Corner::TopLeft},
        {"widePixelsTurned", "-vf setsar=2/1", 270, Route::Planes, {32, 128}, {32, 64}, Corner::TopRight},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.file(std::string(c.name) + ".mp4");
        ASSERT_TRUE(makeCornerClip(folder_, path, c.options, c.rotation));
        VideoDecoder::Options options;
        options.route = c.route;
        VideoDecoder decoder(path, options);
        EXPECT_EQ(decoder.width(), kWidth);
        EXPECT_EQ(decoder.height(), kHeight);
        EXPECT_EQ(decoder.displaySize(), c.displayed);
        auto frame = decoder.next();
        ASSERT_TRUE(frame);
        EXPECT_EQ(std::make_pair(frame->width(), frame->height()), c.frameSize);
        EXPECT_EQ(frame->planar(), c.route == Route::Planes);
        EXPECT_EQ(whiteCorner(*frame), c.white);
        // A seek lands on an upright picture too.
        frame = decoder.seekExact(0.2);
        ASSERT_TRUE(frame);
        EXPECT_EQ(whiteCorner(*frame), c.white);

        // The player's natural size, what fits a new surface, is the displayed one.
        VideoPlayer::Options playerOptions;
        playerOptions.decoder.route = c.route;
        VideoPlayer player(path, nullptr, playerOptions);
        ASSERT_TRUE(player.waitBuffered(20'000));
        EXPECT_TRUE(player.update().opened);
        EXPECT_EQ(player.naturalSize(), c.displayed);
        ASSERT_TRUE(player.currentFrame());
        EXPECT_EQ(whiteCorner(*player.currentFrame()), c.white);
    }
}

// ---- Files that do not answer ---------------------------------------------

// A FIFO for the player to read. Its writer, when there is one, sends the
// first `sentFraction` of a clip and then neither writes nor closes until the
// test ends.
class StalledFifo {
public:
    StalledFifo(const TempFolder& folder, const std::string& name, std::optional<double> sentFraction) {
        path_ = folder.file(name);
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        std::signal(SIGPIPE, SIG_IGN); // the writer may outlive its reader
        if (!sentFraction) return;
        const std::string clip = folder.file(name + ".source.ts");
        EXPECT_TRUE(makeIndexedVideo(folder, clip, "-c:v libx264 -pix_fmt yuv420p -g 10 -f mpegts", 90));
        std::ifstream in(clip, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * *sentFraction));
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            const int fd = ::open(path_.c_str(), O_WRONLY); // waits for the reader
            if (fd < 0) return;
            std::size_t at = 0;
            while (at < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            std::unique_lock lock(mutex_);
            done_.wait(lock, [this] { return finished_; });
            ::close(fd);
        });
    }
    ~StalledFifo() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (writer_.joinable()) {
            // A writer still waiting for its reader is let through.
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            writer_.join();
            if (fd >= 0) ::close(fd);
        }
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

struct StallCase {
    const char* name;
    std::optional<double> sentFraction; // none: nobody ever writes
};

const StallCase kStallCases[] = {
    {"neverAnswers", std::nullopt},
    {"stallsHalfWay", 0.5},
};

class StalledFile : public ::testing::TestWithParam<StallCase> {
protected:
    TempFolder folder_;
};

// Waits (bounded) for update() to report an error; the update that did.
VideoPlayer::Update waitForError(VideoPlayer& player, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        VideoPlayer::Update u = player.update();
        if (u.error || Clock::now() > deadline) return u;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_P(StalledFile, IsReportedInFrenchAfterTheBoundedWait) {
    const StallCase& c = GetParam();
    StalledFifo fifo(folder_, std::string(c.name) + ".ts", c.sentFraction);
    VideoPlayer::Options options;
    options.stallSeconds = 0.3;
    options.queueFrames = 1000; // reads on until the data stops
    VideoPlayer player(fifo.path(), nullptr, options);
    player.setPlaying(true);
    const auto started = Clock::now();
    const VideoPlayer::Update u = waitForError(player);
    ASSERT_TRUE(u.error) << "no report within 20 s";
    EXPECT_TRUE(u.stalled);
    EXPECT_EQ(*u.error, kMediaStallMessage);
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 0.3);
    // Told once.
    EXPECT_FALSE(player.update().error);
    if (c.sentFraction) {
        EXPECT_TRUE(player.currentFrame()) << "the part sent should have been shown";
    }
}

// The removal a surface makes returns at once, while the decoding thread
// waits for bytes that never come; the thread itself ends soon after, on
// the teardown worker.
TEST_P(StalledFile, RemovalLeavesTheInterfaceThreadFree) {
    const StallCase& c = GetParam();
    StalledFifo fifo(folder_, std::string(c.name) + ".ts", c.sentFraction);
    std::atomic<int> wakes{0};
    std::atomic<bool> released{false};
    std::atomic<int> wakesAfterRelease{0};
    VideoPlayer::Options options;
    options.stallSeconds = 600; // never gives up by itself
    options.queueFrames = 1000;
    auto player = std::make_unique<VideoPlayer>(
        fifo.path(),
        [&] {
            ++wakes;
            if (released) ++wakesAfterRelease;
        },
        options);
    player->setPlaying(true);
    if (c.sentFraction) {
        // The part sent is decoded; the thread then sits in a read.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!player->currentFrame() && Clock::now() < deadline) {
            player->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(player->currentFrame());
    }
    const auto before = Clock::now();
    VideoPlayer::release(std::move(player));
    released = true;
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    EXPECT_LT(took, 50.0);
    EXPECT_TRUE(MediaTeardown::instance().drain(std::chrono::seconds(10))) << "the decoding thread did not end";
    EXPECT_EQ(wakesAfterRelease, 0);
}

INSTANTIATE_TEST_SUITE_P(Fifos, StalledFile, ::testing::ValuesIn(kStallCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
