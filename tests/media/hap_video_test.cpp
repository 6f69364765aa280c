// HAP, HAP Alpha and HAP Q clips made by FFmpeg's own HAP encoder: their
// texture blocks drawn by the compositor against FFmpeg's processor decoder,
// seeking and looping on the blocks, alpha over the surface beneath, and
// damaged frames refused (the sanitizer build runs these too).

#include "../render/compositor_fixture.hpp"
#include "manual_clock.hpp"
#include "media/video_decoder.hpp"
#include "media/video_player.hpp"
#include "media/video_picture.hpp"
#include "media_fixtures.hpp"
#include "render/compressed_texture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace velmora;
using namespace velmora::testmedia;
using velmora::testing::CompositorTest;
using velmora::testing::fullFrame;
using velmora::testing::pixelAt;

namespace {

// The size is a multiple of four both ways, so the 4x4 texture blocks of S3TC fill the picture
// without padding. A width of 128 also gives the eight 16-pixel columns that hold the index,
// enough for indices up to 255.
constexpr int kWidth = 128;
constexpr int kHeight = 64;
constexpr int kFrames = 12;
constexpr int kFps = 30;

// Top half: the frame's index, eight 16-pixel blocks, white for a set bit.
// Bottom half: transparent on the left, an opaque colour ramp on the right
// that moves with the index.
void writeRgbaFrames(const std::string& path, int frames) {
    std::ofstream out(path, std::ios::binary);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Starts as four zeros, so the bottom left quarter, which neither branch below
                // sets, is written as transparent black.
                std::array<unsigned char, 4> p{};
                if (y < kHeight / 2) {
                    // Column x / 16 shows that bit of the index, lowest bit on the left. Frame 5
                    // (binary 101) is white at x = 0 to 15 and 32 to 47 and black elsewhere.
                    const unsigned char v = (f >> (x / 16)) & 1 ? 255 : 0;
                    p = {v, v, v, 255};
                } else if (x >= kWidth / 2) {
                    // The factors keep each channel inside a byte: red reaches 4 * 63 = 252, green
                    // 8 * 31 = 248 and blue 20 * 11 = 220. Blue would wrap from frame 13 on if
                    // kFrames grew.
                    p = {static_cast<unsigned char>(4 * (x - kWidth / 2)), static_cast<unsigned char>(8 * (y - kHeight / 2)),
                         static_cast<unsigned char>(20 * f), 255};
                }
                out.write(reinterpret_cast<const char*>(p.data()), 4);
            }
        }
    }
}

// Paths of the encoded clips, all inside `folder`. An empty string means that FFmpeg failed to
// make that clip, which a test can check before it opens it.
struct Clips {
    TempFolder folder;
    std::string hap, alpha, q, chunked, qtrle, vp9, vp8;
};

const Clips& clips() {
    // Encoded once, on the first call, and shared by the tests that follow. The object is never
    // deleted, so the references handed out hold until the process ends.
    static Clips* c = [] {
        auto* made = new Clips;
        const std::string raw = made->folder.file("frames.rgba");
        writeRgbaFrames(raw, kFrames);
        // Raw video has no header, so pixel format, size and rate must all be given before -i. The
        // trailing space separates the input from the codec arguments added in `make`.
        const std::string in = "-f rawvideo -pix_fmt rgba -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                               " -r " + std::to_string(kFps) + " -i " + testmedia::quoted(raw) + " ";
        const auto make = [&](std::string& path, const std::string& name, const std::string& codec) {
            path = made->folder.file(name);
            if (!ffmpeg(in + codec + " " + testmedia::quoted(path))) path.clear();
        };
        make(made->hap, "hap.mov", "-c:v hap -format hap");
        make(made->alpha, "alpha.mov", "-c:v hap -format hap_alpha");
        make(made->q, "q.mov", "-c:v hap -format hap_q");
        // Four chunks per frame make the encoder write the chunk tables that the damage cases
        // edit; the plain "hap" clip serves where no tables are wanted.
        make(made->chunked, "chunked.mov", "-c:v hap -format hap -chunks 4");
        make(made->qtrle, "qtrle.mov", "-c:v qtrle -pix_fmt argb");
        make(made->vp9, "alpha-vp9.webm", "-c:v libvpx-vp9 -pix_fmt yuva420p -deadline realtime -cpu-used 8");
        // The alternate reference frames are turned off because libvpx cannot combine them with
        // VP8 alpha.
        make(made->vp8, "alpha-vp8.webm", "-c:v libvpx -pix_fmt yuva420p -b:v 1M -auto-alt-ref 0");
        return made;
    }();
    return *c;
}

// Software decoding on one thread, so decoders opened with these options differ only in the two
// routes passed in.
VideoDecoder::Options optionsFor(VideoDecoder::HapRoute hap, VideoDecoder::PixelRoute route = VideoDecoder::PixelRoute::Rgba) {
    VideoDecoder::Options o;
    o.route = route;
    o.tryHardware = false;
    o.threads = 1;
    o.hap = hap;
    return o;
}

std::shared_ptr<VideoPicture> pictureOf(std::shared_ptr<const VideoFrame> frame) {
    auto picture = std::make_shared<VideoPicture>();
    picture->setFrame(std::move(frame));
    return picture;
}

// The index the top half of a drawn picture shows; -1 when a block is grey.
int indexShown(const QImage& image) {
    int index = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Samples the middle of each block (x = 8, 24, up to 120) at row 16, away from the edges
        // where compression mixes neighbouring columns. Green alone is enough, since the columns
        // are black or white.
        const int v = pixelAt(image, bit * 16 + 8, kHeight / 4).g;
        // Above 200 sets the bit, 55 and below leaves it clear, and anything between makes the
        // whole picture unreadable. White blocks 0 and 2 give 1 | 4 = 5.
        if (v > 200) index |= 1 << bit;
        else if (v > 55) return -1;
    }
    return index;
}

// The worst single channel over all pixels, alpha included, so one wrong pixel shows where an
// average would hide it. The loops run over the size of `a`; `b` must be at least as large.
int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const auto p = pixelAt(a, x, y), q = pixelAt(b, x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        }
    return worst;
}

// The surface has the clip's own size, so a pixel position in writeRgbaFrames is the same position
// in the drawn image.
class HapVideoTest : public CompositorTest {
protected:
    HapVideoTest() : CompositorTest(kWidth, kHeight) {}

    QImage draw(std::shared_ptr<PictureElement> picture) {
        return renderScene({fullFrame("v", RenderSource::texture(std::move(picture), "clip", true))});
    }
};

// The clip is named by a pointer to member rather than by its path, so that the table can be built
// before any clip is encoded. `clips().*c.clip` fetches the path inside the test.
struct FormatCase {
    const char* name;
    std::string Clips::*clip;
    bool ycocg;
    // How far the GPU's decoding of the blocks may differ from FFmpeg's: the
    // standard leaves the rounding of the interpolated colours open, and HAP
    // Q's colour transform is done in floating point here, in integers there.
    int tolerance;
};

const FormatCase kFormats[] = {
    {"hap", &Clips::hap, false, 3},
    {"hap chunked", &Clips::chunked, false, 3},
    {"hap alpha", &Clips::alpha, false, 3},
    {"hap q", &Clips::q, true, 4},
};

TEST_F(HapVideoTest, TheContextTakesS3tc) {
    // Mesa's software driver has it; every test below relies on it.
    EXPECT_TRUE(currentContextHasS3tc());
    EXPECT_TRUE(compressedTexturesAvailable());
}

// Two decoders step through the same file together, and both results go through the same
// compositor. What is left to differ is who decoded the texture blocks.
TEST_F(HapVideoTest, EveryFrameDrawsAsFfmpegDecodesIt) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::string& path = clips().*c.clip;
        ASSERT_FALSE(path.empty());
        VideoDecoder blocks(path, optionsFor(VideoDecoder::HapRoute::Blocks));
        VideoDecoder pixels(path, optionsFor(VideoDecoder::HapRoute::Pixels));
        ASSERT_TRUE(blocks.isHap());
        int count = 0;
        while (auto frame = blocks.next()) {
            SCOPED_TRACE(count);
            auto reference = pixels.next();
            ASSERT_TRUE(reference);
            // These two checks prove that the routes really differ; without them a decoder that
            // ignored the option would be compared with itself.
            ASSERT_NE(frame->blocks(), nullptr);
            ASSERT_EQ(reference->blocks(), nullptr);
            EXPECT_EQ(frame->blocks()->ycocg, c.ycocg);
            EXPECT_DOUBLE_EQ(frame->time, reference->time);
            EXPECT_DOUBLE_EQ(frame->duration, reference->duration);
            // Both frames are moved away here, so every check on their times and blocks has to
            // come before.
            const QImage gpu = draw(pictureOf(std::move(frame)));
            const QImage cpu = draw(pictureOf(std::move(reference)));
            // Comparing the two pictures alone would miss an error common to both routes, such as
            // a skipped frame; the index in the picture ties it to its place in the clip.
            EXPECT_EQ(indexShown(gpu), count);
            EXPECT_LE(largestDifference(gpu, cpu), c.tolerance);
            ++count;
        }
        EXPECT_EQ(count, kFrames);
        // The pixel decoder must run out at the same frame as the block decoder.
        EXPECT_FALSE(pixels.next());
        EXPECT_EQ(blocks.refusedHapFrames(), 0);
    }
}

TEST(HapVideo, SeeksAndLoopsOnBlocksAsOnPixels) {
    const double step = 1.0 / kFps;
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        VideoDecoder blocks(clips().*c.clip, optionsFor(VideoDecoder::HapRoute::Blocks));
        VideoDecoder pixels(clips().*c.clip, optionsFor(VideoDecoder::HapRoute::Pixels));
        // Jumps forwards and backwards. 0.39 lies in the last frame, which starts at 11/30 = 0.367
        // s, and 5.0 lies far past the 0.4 s clip, where both decoders must still return the same
        // frame.
        for (const double at : {0.2, 0.0, 0.39, 5.0, 0.1}) {
            SCOPED_TRACE(at);
            auto a = blocks.seekExact(at);
            auto b = pixels.seekExact(at);
            ASSERT_TRUE(a && b);
            ASSERT_NE(a->blocks(), nullptr);
            EXPECT_NEAR(a->time, b->time, 1e-9);
        }
        // Past one pass (12 frames, 0.4 s), looping comes back round.
        auto looped = blocks.frameAtPlayingTime(0.4 + 3.5 * step, true);
        ASSERT_TRUE(looped);
        // 0.4 s plus 3.5 steps, less one pass of 0.4 s, falls in the middle of frame 3, which
        // starts at 3/30 = 0.1 s. The half step keeps rounding from choosing a neighbour.
        EXPECT_NEAR(looped->time, 3 * step, 1e-6);
        blocks.rewind();
        auto first = blocks.next();
        ASSERT_TRUE(first);
        EXPECT_NEAR(first->time, 0.0, 1e-9);
    }
}

TEST_F(HapVideoTest, TheRouteFollowsWhatTheContextTakes) {
    // Auto: blocks while the compositor's context takes S3TC, pixels from
    // FFmpeg's decoder otherwise, with nothing said.
    VideoDecoder decoder(clips().q, optionsFor(VideoDecoder::HapRoute::Auto, VideoDecoder::PixelRoute::Planes));
    auto withBlocks = decoder.next();
    ASSERT_TRUE(withBlocks);
    EXPECT_NE(withBlocks->blocks(), nullptr);
    // Switched between two frames of one open decoder, so the route has to be chosen again for
    // each frame and not once at opening.
    noteCompressedTextureSupport(false);
    auto withPixels = decoder.next();
    // Put back before any assertion, because a failing ASSERT leaves the test at once and later
    // tests would then run with blocks turned off.
    noteCompressedTextureSupport(true);
    ASSERT_TRUE(withPixels);
    EXPECT_EQ(withPixels->blocks(), nullptr);
    // The time of frame 1: changing the route in the middle neither repeats frame 0 nor skips
    // ahead.
    EXPECT_NEAR(withPixels->time, 1.0 / kFps, 1e-9);
    EXPECT_EQ(indexShown(draw(pictureOf(std::move(withPixels)))), 1);
}

struct AlphaCase {
    const char* name;
    std::string Clips::*clip;
    VideoDecoder::HapRoute hap;
};

TEST_F(HapVideoTest, TransparentAreasShowTheSurfaceBeneath) {
    const AlphaCase cases[] = {
        {"hap alpha as blocks", &Clips::alpha, VideoDecoder::HapRoute::Blocks},
        {"hap alpha by ffmpeg", &Clips::alpha, VideoDecoder::HapRoute::Pixels},
        {"animation codec with alpha", &Clips::qtrle, VideoDecoder::HapRoute::Auto},
        {"webm VP9 with alpha", &Clips::vp9, VideoDecoder::HapRoute::Auto},
        {"webm VP8 with alpha", &Clips::vp8, VideoDecoder::HapRoute::Auto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE((clips().*c.clip).empty());
        // The window's route: planes wherever the picture allows them.
        VideoDecoder decoder(clips().*c.clip, optionsFor(c.hap, VideoDecoder::PixelRoute::Planes));
        auto frame = decoder.next();
        ASSERT_TRUE(frame);
        // Red comes first in the scene and so lies beneath. The clip's transparent pixels are
        // black, so a route that lost the alpha would show black at the first sample instead of
        // red.
        const QImage image = renderScene({fullFrame("red", RenderSource::color({1, 0, 0})),
                                          fullFrame("v", RenderSource::texture(pictureOf(std::move(frame)), "clip", true))});
        const auto under = pixelAt(image, kWidth / 4, 3 * kHeight / 4);
        EXPECT_GT(under.r, 245);
        EXPECT_LT(under.g + under.b, 10);
        // The opaque ramp hides the red (its red grows to the right).
        const auto over = pixelAt(image, kWidth / 2 + 2, 3 * kHeight / 4);
        // Two pixels into the ramp its red is only 4 * 2 = 8, while the surface beneath would give
        // 255, so a low value proves that the clip covers it.
        EXPECT_LT(over.r, 30);
    }
}

// Where each video packet of a file lies, from ffprobe.
std::vector<std::pair<long, long>> packetsOf(const std::string& path) {
    // ffprobe prints packet fields in its own order, size before pos, whatever order is asked for.
    // That is why the scan below reads the size first and swaps the pair when storing it.
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 " + testmedia::quoted(path);
    std::vector<std::pair<long, long>> packets;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        long size = 0, pos = 0;
        while (std::fscanf(pipe, "%ld,%ld", &size, &pos) == 2) packets.emplace_back(pos, size);
        pclose(pipe);
    }
    return packets;
}

// Needs a good frame on both sides, because the tests look at the frame before it and the one
// after it.
constexpr int kDamaged = 3;

// A copy of a clip's bytes with the packet of frame kDamaged spoiled in place
// (its bytes, `size` of them); nothing when the packets cannot be found.
std::vector<char> damagedCopy(const std::string& path, const std::function<void(unsigned char*, long)>& spoil) {
    const auto packets = packetsOf(path);
    // Any other count would mean that packet n is not frame n, and the wrong bytes would be
    // spoiled.
    if (packets.size() != std::size_t(kFrames)) return {};
    auto bytes = readBytes(path);
    const auto [pos, size] = packets[kDamaged];
    // Checked before `spoil` gets a raw pointer, since it writes without bounds of its own. The
    // file keeps its length, so the container's offsets still hold.
    if (pos + size > static_cast<long>(bytes.size())) return {};
    spoil(reinterpret_cast<unsigned char*>(bytes.data()) + pos, size);
    return bytes;
}

struct Damage {
    const char* name;
    std::string Clips::*clip;
    std::function<void(unsigned char* packet, long size)> spoil;
};

TEST(HapVideo, DamagedFramesAreRefusedAndTheRestPlays) {
    // Writes the lowest byte first whatever the machine's byte order: 0x00FFFFFF becomes FF FF FF
    // 00.
    const auto putLe32 = [](unsigned char* at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // FFmpeg writes the top header in its long form (8 bytes). A chunked
    // frame goes on with the instructions'
    // header (4), the compressor table (4 + n), the size table (4 + 4n).
    const auto chunks = [](const unsigned char* p) { return static_cast<long>(p[12]); };
    // With four chunks, the top header's length is at byte 4, the compressor table's length at 12
    // and its entries at 16 to 19. The size table's header follows at 20, with its type at 16 + 4
    // + 3 = 23, and the first chunk size is at 20 + 4 = 24.
    const Damage damages[] = {
        {"truncated: the section runs past the packet", &Clips::chunked,
         [&](unsigned char* p, long size) { putLe32(p + 4, static_cast<std::uint32_t>(size + 100)); }},
        {"truncated: the section ends short of its texture", &Clips::hap,
         [&](unsigned char* p, long size) { putLe32(p + 4, static_cast<std::uint32_t>(size - 8 - 5)); }},
        {"wrong chunk table: the size table missing", &Clips::chunked,
         [&](unsigned char* p, long) { p[16 + chunks(p) + 3] = 0x07; }},
        {"wrong chunk table: an unknown chunk storage", &Clips::chunked, [](unsigned char* p, long) { p[16] = 0x0E; }},
        {"a chunk's length pointing past the end", &Clips::chunked,
         [&](unsigned char* p, long) { putLe32(p + 20 + chunks(p), 0x00FFFFFF); }},
        {"compressed bytes spoiled", &Clips::hap, [](unsigned char* p, long size) {
             // The eight header bytes stay as they were, so the section's type and length still
             // look right and only its contents are bad.
             for (long i = 8; i < size; ++i) p[i] = 0xFF;
         }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        const auto bytes = damagedCopy(clips().*d.clip, d.spoil);
        ASSERT_FALSE(bytes.empty());
        // The span does not own its bytes; `bytes` is declared before the decoder and so outlives
        // it.
        const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        VideoDecoder decoder(file, optionsFor(VideoDecoder::HapRoute::Blocks));
        std::vector<double> times;
        while (auto frame = decoder.next()) times.push_back(frame->time);
        EXPECT_EQ(decoder.refusedHapFrames(), 1);
        // An ASSERT, because the next check indexes `times`. With frame 3 gone, times[3] belongs
        // to frame 4 and times[2] to frame 2, hence a gap of two steps.
        ASSERT_EQ(times.size(), std::size_t(kFrames - 1));
        // The frame after the damaged one follows the one before it.
        EXPECT_NEAR(times[kDamaged] - times[kDamaged - 1], 2.0 / kFps, 1e-6);
    }
}

TEST_F(HapVideoTest, APlayerLoopsOnBlocksAndKeepsTheLastGoodPictureOverADamagedOne) {
    auto bytes = damagedCopy(clips().hap, [](unsigned char* p, long size) {
        for (long i = 8; i < size; ++i) p[i] = 0xFF;
    });
    ASSERT_FALSE(bytes.empty());
    TempFolder folder;
    const std::string path = folder.file("damaged.mov");
    writeBytes(path, bytes);

    ManualClock clock;
    VideoPlayer::Options options;
    options.clock = clock.fn();
    VideoPlayer player(path, nullptr, options);
    player.setLoop(true);
    player.setPlaying(true);
    ASSERT_TRUE(player.waitBuffered(20'000));
    player.update();
    const double start = clock.now->load();
    std::vector<int> shown;
    for (int step = 0; step < 2 * kFrames; ++step) {
        // Half a step into each frame, so rounding cannot pick the one before or after.
        clock.set(start + (step + 0.5) / kFps);
        // Waiting before every update keeps slow decoding from passing for a late frame; the clock
        // moves only when the test sets it.
        ASSERT_TRUE(player.waitBuffered(20'000));
        player.update();
        const auto frame = player.currentFrame();
        ASSERT_TRUE(frame);
        ASSERT_NE(frame->blocks(), nullptr);
        shown.push_back(indexShown(draw(pictureOf(frame))));
    }
    std::vector<int> expected;
    // Each pass should read 0, 1, 2, 2, 4 and on to 11: frame 2 stays up in place of the damaged
    // frame 3, in the second pass as in the first.
    for (int step = 0; step < 2 * kFrames; ++step) expected.push_back(step % kFrames == kDamaged ? kDamaged - 1 : step % kFrames);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(player.lateFrames(), 0);
}

} // namespace
