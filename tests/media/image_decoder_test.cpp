/*
 * Runs encoded pictures through four ways of decoding, from a path or from bytes in memory, each
 * with the default choice of decoder or with FFmpeg alone, and compares the result with known
 * colours. The tables hold functions that make a fixture rather than the fixture itself, and the
 * parameterised suites pair them with the routes, so the work happens inside each test. Good files
 * are checked pixel by pixel through pixelAt and near. Broken, randomly damaged and oversized
 * files must give a failure with a null image or, where the damage allows it, a consistent
 * picture.
 */
#include "media/image_decoder.hpp"

#include "image_fixtures.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace velmora {
namespace {

using namespace velmora::testing;

using Decoder = ImageDecodeResult (*)(const QString&);

// Reads four raw bytes in the order red, green, blue, alpha, which is right only for
// Format_RGBA8888. The position is not checked, so callers first assert that the picture decoded.
Rgba pixelAt(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

std::string describe(const Rgba& c)
{
    std::ostringstream text;
    text << '(' << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
    return text.str();
}

// Each channel has to be within the tolerance by itself, alpha included; a tolerance of 0 asks for
// equality.
bool near(const Rgba& actual, const Rgba& expected, int tolerance)
{
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance;
}

// ---- Every accepted extension, through both routes -----------------------------

struct FormatCase {
    const char* name;
    const char* fileName;
    ImageFileFormat format;
    // Sets how strictly the pixels are compared: exact at all probes, or within 40 at the inner
    // ones only.
    bool lossless;
    // Called by the test itself, so that FFmpeg runs only for the cases that are run and not while
    // the parameters are being registered.
    std::function<QString()> make;
};

std::vector<FormatCase> formatCases()
{
    // Copies its arguments into the returned function, which is called long after this one has
    // returned. `fileName` is copied as a pointer only and must therefore be a string literal.
    const auto quad = [](const char* fileName, QStringList arguments) {
        return [=] { return encodedFixture(QString::fromUtf8(fileName), quadrantPpm(), arguments); };
    };
    // WebP appears in both its lossless and lossy forms, and AVIF with subsampled YUV and with
    // planar RGB, since these take different paths to RGBA. GIF is marked lossless, so its palette
    // arguments must reproduce the fixture's colours exactly.
    return {
        {"png", "quad.png", ImageFileFormat::Png, true, quad("quad.png", {})},
        {"jpg", "quad.jpg", ImageFileFormat::Jpeg, false, quad("quad.jpg", {"-q:v", "2"})},
        {"jpeg", "quad.jpeg", ImageFileFormat::Jpeg, false, quad("quad.jpeg", {"-q:v", "2", "-pix_fmt", "yuvj444p"})},
        {"webp", "quad.webp", ImageFileFormat::WebP, true, quad("quad.webp", {"-c:v", "libwebp", "-lossless", "1"})},
        {"webpLossy", "quad_lossy.webp", ImageFileFormat::WebP, false,
         quad("quad_lossy.webp", {"-c:v", "libwebp", "-quality", "90"})},
        {"bmp", "quad.bmp", ImageFileFormat::Bmp, true, quad("quad.bmp", {})},
        {"gif", "quad.gif", ImageFileFormat::Gif, true, quad("quad.gif", exactGifPalette())},
        {"avif", "quad.avif", ImageFileFormat::Avif, false,
         quad("quad.avif", {"-c:v", "libaom-av1", "-still-picture", "1", "-crf", "20", "-pix_fmt", "yuv420p"})},
        {"avifRgb", "quad_rgb.avif", ImageFileFormat::Avif, false,
         quad("quad_rgb.avif", {"-c:v", "libaom-av1", "-still-picture", "1", "-crf", "20", "-pix_fmt", "gbrp"})},
    };
}

// `decode` is a plain function pointer. The lambdas in `routes` convert to it because they capture
// nothing; one with a capture would not compile.
struct Route {
    const char* name;
    Decoder decode;
};

// A file's bytes, none for what cannot be read (a missing file, a folder).
QByteArray bytesOrNone(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened becomes an empty array, so the "missing" and "folder" cases
    // reach the memory routes as empty input.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same file read whole into memory first must decode as from disk: the
// cut-file checks and FFmpeg's seeks then run on the bytes.
const Route routes[] = {
    {"auto", &decodeImage},
    {"ffmpeg", &decodeImageWithFfmpeg},
    {"memory", [](const QString& path) { return decodeImageBytes(bytesOrNone(path)); }},
    {"memoryFfmpeg", [](const QString& path) { return decodeImageBytesWithFfmpeg(bytesOrNone(path)); }},
};

class EveryFormat : public ::testing::TestWithParam<std::tuple<FormatCase, Route>> {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

TEST_P(EveryFormat, DecodesTopRowFirstWithTheRightColours)
{
    const auto& [format, route] = GetParam();
    const QString path = format.make();
    // Detection gets only the first 256 bytes, so it has to decide from the start of the file. It
    // is checked apart from the route, which could decode correctly without it.
    EXPECT_EQ(detectImageFileFormat(readAll(path).left(256)), format.format);

    const ImageDecodeResult result = route.decode(path);
    ASSERT_TRUE(result.decoded());
    // Checked before any colour because pixelAt depends on this byte order.
    EXPECT_EQ(result.image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(result.size, QSize(kQuadWidth, kQuadHeight));
    // An ASSERT, since the probes below index into the image and would read outside a smaller one.
    ASSERT_EQ(result.image.size(), QSize(kQuadWidth, kQuadHeight));

    const auto probes = quadrantProbes();
    // Lossy encoders smear the borders: only the inner samples are compared.
    const std::size_t first = format.lossless ? 0 : 4;
    const int tolerance = format.lossless ? 0 : 40;
    // Relies on quadrantProbes() listing its four border samples first: a lossy case starts at
    // index 4 and skips them. Reordering the probes would bring smeared pixels into the
    // comparison.
    for (std::size_t i = first; i < probes.size(); ++i) {
        const Probe& probe = probes[i];
        const Rgba actual = pixelAt(result.image, probe.x, probe.y);
        EXPECT_TRUE(near(actual, probe.expected, tolerance))
            << "at (" << probe.x << ", " << probe.y << "): " << describe(actual) << ", expected "
            << describe(probe.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Combine(::testing::ValuesIn(formatCases()), ::testing::ValuesIn(routes)),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants each one unique, for example webpLossy_memory.
                             // Names in both tables must keep to that.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- Alpha, animation, orientation, content over extension ----------------------

class ImageDecoderTest : public ::testing::TestWithParam<Route> {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

TEST_P(ImageDecoderTest, KeepsStraightAlpha)
{
    // Both encodings are lossless, so alpha and colour can be compared exactly.
    for (const auto& [name, arguments] :
         {std::pair<const char*, QStringList>{"alpha.png", {"-pix_fmt", "rgba"}},
          std::pair<const char*, QStringList>{"alpha.webp", {"-c:v", "libwebp", "-lossless", "1"}}}) {
        const ImageDecodeResult result = GetParam().decode(encodedFixture(name, quadrantPamWithAlpha(), arguments));
        ASSERT_TRUE(result.decoded()) << name;
        // Premultiplied storage would halve the red of the half-transparent pixel.
        EXPECT_EQ(pixelAt(result.image, 0, 0), (Rgba{255, 0, 0, 128})) << name;
        EXPECT_EQ(pixelAt(result.image, kQuadWidth - 1, 0), kTopRight) << name;
    }
}

TEST_P(ImageDecoderTest, AnAnimatedGifGivesItsFirstFrame)
{
    const ImageDecodeResult result = GetParam().decode(twoFrameGif());
    ASSERT_TRUE(result.decoded());
    // Every probe is compared exactly, borders included, so drawing the second frame over any of
    // them would show.
    for (const Probe& probe : quadrantProbes())
        EXPECT_EQ(pixelAt(result.image, probe.x, probe.y), probe.expected) << probe.x << ", " << probe.y;
}

TEST_P(ImageDecoderTest, TheContentDecidesNotTheExtension)
{
    // PNG bytes under a .jpg name. The path routes must look past the extension, while the memory
    // routes never see a name at all.
    const QString path = writeFile("really_a_png.jpg", readAll(encodedFixture("quad.png", quadrantPpm(), {})));
    const ImageDecodeResult result = GetParam().decode(path);
    ASSERT_TRUE(result.decoded());
    EXPECT_EQ(pixelAt(result.image, 0, 0), kTopLeft);
}

INSTANTIATE_TEST_SUITE_P(Routes, ImageDecoderTest, ::testing::ValuesIn(routes),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG whose EXIF data says "rotate 90° clockwise to display" shows upright,
// as image viewers and browsers show it.
TEST(ImageDecoder, AppliesExifOrientation)
{
    ensureApplication();
    QByteArray jpeg = readAll(encodedFixture("quad.jpg", quadrantPpm(), {"-q:v", "2"}));
    // The length is passed explicitly, 6 + 8 + 2 + 12 + 4 = 32 bytes, because the data is full of
    // zero bytes and would otherwise end at the first one.
    const QByteArray exif("Exif\0\0"
                          "MM\0\x2a\0\0\0\x08"                  // big-endian TIFF header, first IFD at 8
                          "\0\x01"                              // one entry
                          "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0" // Orientation (SHORT) = 6
                          "\0\0\0\0",                          // no next IFD
                          6 + 8 + 2 + 12 + 4);
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment's length is big-endian and counts its own two bytes but not the marker: 32 +
    // 2 = 34, written as 00 22.
    segment.append(static_cast<char>((exif.size() + 2) >> 8)).append(static_cast<char>((exif.size() + 2) & 0xff));
    segment.append(exif);
    // Offset 2 is just behind the two-byte start-of-image marker, so the EXIF segment comes before
    // all others.
    jpeg.insert(2, segment);

    const ImageDecodeResult result = decodeImage(writeFile("rotated.jpg", jpeg));
    ASSERT_TRUE(result.decoded());
    // A quarter turn swaps width and height, and the reported size must be that of the upright
    // picture.
    ASSERT_EQ(result.size, QSize(kQuadHeight, kQuadWidth));
    // Turned clockwise: the bottom-left quadrant comes to the top left.
    EXPECT_TRUE(near(pixelAt(result.image, 8, 8), kBottomLeft, 40)) << describe(pixelAt(result.image, 8, 8));
    // Turning clockwise moves the top left to the top right, the bottom right to the bottom left
    // and the top right to the bottom right. Offsets 8 and size - 9 both lie eight pixels in from
    // an edge, clear of the smeared borders.
    EXPECT_TRUE(near(pixelAt(result.image, kQuadHeight - 9, 8), kTopLeft, 40));
    EXPECT_TRUE(near(pixelAt(result.image, 8, kQuadWidth - 9), kBottomRight, 40));
    EXPECT_TRUE(near(pixelAt(result.image, kQuadHeight - 9, kQuadWidth - 9), kTopRight, 40));
}

// ---- Files that must not decode ----------------------------------------------------

QString quadGif()
{
    return encodedFixture("quad.gif", quadrantPpm(), exactGifPalette());
}

struct BrokenCase {
    const char* name;
    std::function<QString()> make;
};

QString truncated(const char* name, const QString& source, double keptFraction, int keptAtLeast = 0)
{
    const QByteArray bytes = readAll(source);
    // The larger of the two amounts wins: a fraction of 0 with 20 keeps exactly 20 bytes, and 0.5
    // of 1001 bytes keeps 500. Asking for more than there is keeps the whole file.
    const auto kept = std::max<qsizetype>(keptAtLeast, static_cast<qsizetype>(bytes.size() * keptFraction));
    return writeFile(QString::fromUtf8(name), bytes.left(kept));
}

std::vector<BrokenCase> brokenCases()
{
    // The cases run from no data, through a correct signature with garbage behind it, to real
    // files cut in the header or in the pixels, so that decoding has to fail at different depths.
    return {
        {"empty", [] { return writeFile("empty.png", {}); }},
        {"missing", [] { return fixtureFolder() + "/does_not_exist.png"; }},
        {"folder", [] { return fixtureFolder(); }},
        {"text", [] { return writeFile("notes.png", "Ceci n'est pas une image.\n"); }},
        {"randomBytes", [] { return writeFile("random.jpg", randomBytes(4096, 7)); }},
        // Found by the image fuzz target: a bitmap header whose rows times
        // their size overflowed the cut-file check's arithmetic.
        {"bmpRowsOverflow", [] { return QStringLiteral(VELMORA_FUZZED_DIR "/bmp-rows-overflow.bmp"); }},
        {"pngSignatureThenGarbage",
         [] { return writeFile("garbage.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + randomBytes(2048, 11)); }},
        {"jpegMarkerThenGarbage",
         [] { return writeFile("garbage.jpg", QByteArray("\xff\xd8\xff\xe0", 4) + randomBytes(2048, 13)); }},
        {"gifHeaderThenGarbage", [] { return writeFile("garbage.gif", "GIF89a" + randomBytes(2048, 17)); }},
        {"webpHeaderThenGarbage",
         [] { return writeFile("garbage.webp", QByteArray("RIFF\0\x08\0\0WEBPVP8 ", 16) + randomBytes(2048, 19)); }},
        {"avifBrandThenGarbage",
         [] {
             // The literal is split after \x18 because the f of "ftyp" is a hex digit and would be
             // read as part of the escape. The box announces 0x18 = 24 bytes, which is the length
             // passed here.
             return writeFile("garbage.avif", QByteArray("\0\0\0\x18" "ftypavif\0\0\0\0avifmif1", 24) +
                                                  randomBytes(2048, 23));
         }},
        {"pngCutInItsHeader", [] { return truncated("cut_header.png", encodedFixture("quad.png", quadrantPpm(), {}), 0, 20); }},
        {"pngCutInHalf", [] { return truncated("cut_half.png", encodedFixture("quad.png", quadrantPpm(), {}), 0.5); }},
        {"jpegCutInItsHeader",
         [] { return truncated("cut_header.jpg", encodedFixture("quad.jpg", quadrantPpm(), {"-q:v", "2"}), 0, 40); }},
        {"gifCutInItsHeader", [] { return truncated("cut_header.gif", quadGif(), 0, 12); }},
        {"gifCutInItsPixels", [] { return truncated("cut_half.gif", quadGif(), 0.8); }},
        {"jpegCutInItsPixels",
         [] { return truncated("cut_half.jpg", encodedFixture("quad.jpg", quadrantPpm(), {"-q:v", "2"}), 0.9); }},
        {"bmpCutInItsHeader", [] { return truncated("cut_header.bmp", encodedFixture("quad.bmp", quadrantPpm(), {}), 0, 30); }},
        // Beyond Qt's own limit for bitmaps, so refused without a size.
        {"bmpHugeHeaderOnly", [] { return writeFile("huge.bmp", bmpHeaderOnly(20000, 20000)); }},
        {"bmpCutInHalf", [] { return truncated("cut_half.bmp", encodedFixture("quad.bmp", quadrantPpm(), {}), 0.5); }},
        {"webpCutInHalf",
         [] {
             return truncated("cut_half.webp",
                              encodedFixture("quad.webp", quadrantPpm(), {"-c:v", "libwebp", "-lossless", "1"}), 0.5);
         }},
        {"avifCutInHalf",
         [] {
             return truncated("cut_half.avif",
                              encodedFixture("quad.avif", quadrantPpm(),
                                             {"-c:v", "libaom-av1", "-still-picture", "1", "-crf", "20", "-pix_fmt",
                                              "yuv420p"}),
                              0.5);
         }},
    };
}

class BrokenFile : public ::testing::TestWithParam<std::tuple<BrokenCase, Route>> {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

TEST_P(BrokenFile, FailsCleanly)
{
    // The fixture is made inside the test, so each route gets a freshly written file.
    const auto& [broken, route] = GetParam();
    const ImageDecodeResult result = route.decode(broken.make());
    // Garbage after a GIF signature may announce a huge screen: refused for
    // its size, which is just as well.
    EXPECT_NE(result.status, ImageDecodeResult::Status::Decoded);
    // A failure must not leave a partly decoded picture behind, since a caller may look at the
    // image alone.
    EXPECT_TRUE(result.image.isNull());
}

// What the cut-file checks must not refuse.
TEST_P(ImageDecoderTest, AGifCutAfterItsFirstFrameStillShowsIt)
{
    const QByteArray gif = readAll(twoFrameGif());
    // Dropping six bytes takes away the end of the file and the tail of the second frame's data;
    // the first frame stays whole.
    const ImageDecodeResult result = GetParam().decode(writeFile("cut_second_frame.gif", gif.left(gif.size() - 6)));
    ASSERT_TRUE(result.decoded());
    EXPECT_EQ(pixelAt(result.image, 0, 0), kTopLeft);
}

TEST_P(ImageDecoderTest, BytesAfterTheEndOfAJpegAreIgnored)
{
    const QByteArray jpeg = readAll(encodedFixture("quad.jpg", quadrantPpm(), {"-q:v", "2"}));
    // A cut-file check that looked for the end marker only in the last bytes would refuse this
    // file, because 5000 random bytes now follow the marker.
    const ImageDecodeResult result = GetParam().decode(writeFile("trailing.jpg", jpeg + randomBytes(5000, 29)));
    ASSERT_TRUE(result.decoded());
    EXPECT_TRUE(near(pixelAt(result.image, 8, 8), kTopLeft, 40));
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFile,
                         ::testing::Combine(::testing::ValuesIn(brokenCases()), ::testing::ValuesIn(routes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Damaged copies of every fixture (bytes overwritten, files cut at random
// places) either decode to a well-formed picture or fail; nothing crashes.
TEST_P(EveryFormat, DamagedCopiesNeverCrash)
{
    const auto& [format, route] = GetParam();
    const QByteArray original = readAll(format.make());
    // A fixed seed, set anew for each format and route, repeats the same damage on every run, so a
    // failing round can be found again by its number.
    std::mt19937 generator(12345);
    for (int round = 0; round < 40; ++round) {
        QByteArray damaged = original;
        // Even rounds overwrite bytes and keep the length; odd rounds cut the file and keep its
        // bytes.
        if (round % 2 == 0) {
            std::uniform_int_distribution<qsizetype> at(0, damaged.size() - 1);
            // The damage grows with the rounds: one byte in round 0, and 1 + 38 / 8 = 5 in round
            // 38. The same position may be drawn twice.
            for (int i = 0; i < 1 + round / 8; ++i)
                damaged[at(generator)] = static_cast<char>(generator() & 0xff);
        } else {
            // Keeps between 1 byte and all but one, so the copy is never empty and never whole.
            damaged.truncate(std::uniform_int_distribution<qsizetype>(1, damaged.size() - 1)(generator));
        }
        const ImageDecodeResult result =
            route.decode(writeFile(QStringLiteral("damaged_%1").arg(QString::fromUtf8(format.fileName)), damaged));
        // Either outcome passes, since a changed byte may only alter a colour or sit in unused
        // data. What must hold is that the status, the image and the reported size agree.
        if (result.decoded()) {
            EXPECT_EQ(result.image.format(), QImage::Format_RGBA8888) << "round " << round;
            EXPECT_EQ(result.image.size(), result.size) << "round " << round;
        } else {
            EXPECT_TRUE(result.image.isNull()) << "round " << round;
        }
    }
}

// ---- Decompression bombs -----------------------------------------------------------

struct BombCase {
    const char* name;
    const char* fileName;
    std::function<QByteArray()> bytes;
    // The size written in the header. A refusal must report it although no pixels were decoded.
    QSize announced;
};

class Bomb : public ::testing::TestWithParam<BombCase> {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

TEST_P(Bomb, IsRefusedFromItsHeaderWithTheAnnouncedSize)
{
    const BombCase& c = GetParam();
    const ImageDecodeResult result = decodeImage(writeFile(c.fileName, c.bytes()));
    // The status must be TooLarge and not just any failure, so that the caller can tell an
    // oversized picture from a broken one.
    EXPECT_EQ(result.status, ImageDecodeResult::Status::TooLarge);
    EXPECT_EQ(result.size, c.announced);
    EXPECT_TRUE(result.image.isNull());
}

TEST_P(Bomb, IsRefusedByTheFfmpegRouteToo)
{
    const BombCase& c = GetParam();
    const ImageDecodeResult result = decodeImageWithFfmpeg(writeFile(c.fileName, c.bytes()));
    // Only the refusal matters on this route; which failure status it gives, and whether it
    // reports a size, is left open.
    EXPECT_FALSE(result.decoded());
    EXPECT_TRUE(result.image.isNull());
}

// The cases cross two limits separately. 40000 x 16 is only 640,000 pixels and fails on its width,
// while 20000 x 20000 has modest sides but 400 million pixels. 32768 x 8193 is a single row more
// than 32768 x 8192 = 268,435,456 pixels, the largest size allowed.
INSTANTIATE_TEST_SUITE_P(
    Headers, Bomb,
    ::testing::Values(
        BombCase{"PngTooWide", "wide.png", [] { return pngWithAnnouncedSize(40000, 16); }, QSize(40000, 16)},
        BombCase{"PngTooManyPixels", "many.png", [] { return pngWithAnnouncedSize(20000, 20000); },
                 QSize(20000, 20000)},
        BombCase{"PngOneRowOverTheLimit", "over.png", [] { return pngWithAnnouncedSize(32768, 8193); },
                 QSize(32768, 8193)},
        BombCase{"BmpTooWide", "wide.bmp", [] { return bmpHeaderOnly(40000, 100); }, QSize(40000, 100)},
        BombCase{"GifTooWide", "wide.gif", [] { return gifHeaderOnly(65535, 65535); }, QSize(65535, 65535)}),
    [](const ::testing::TestParamInfo<BombCase>& info) { return std::string(info.param.name); });

// At the limit itself a picture is not refused for its size (this one then
// fails for want of pixel data).
TEST(ImageDecoder, APictureAtTheLimitIsNotRefusedForItsSize)
{
    ensureApplication();
    // Both shapes multiply to the same 268,435,456 pixels, with the longest allowed side once as
    // width and once as height, so a strict comparison in place of an inclusive one would show on
    // either side.
    for (const auto& [width, height] : {std::pair{32768, 8192}, std::pair{8192, 32768}}) {
        const ImageDecodeResult result = decodeImage(writeFile("at_limit.bmp", bmpHeaderOnly(width, height)));
        // Failed and not TooLarge: the size check let the header through, and decoding then found
        // no pixels.
        EXPECT_EQ(result.status, ImageDecodeResult::Status::Failed) << width << "x" << height;
    }
}

} // namespace
} // namespace velmora
