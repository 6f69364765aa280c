// Pictures read through FFmpeg come out upright as the others do, and a
// picture file that never answers does not hold its worker for ever.

#include "media/image_decoder.hpp"
#include "media/image_loader.hpp"
#include "media/picture_orientation.hpp"

#include "image_fixtures.hpp"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace velmora {
namespace {

using namespace velmora::testing;

Rgba pixelAt(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

bool near(const Rgba& actual, const Rgba& expected, int tolerance = 40)
{
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance;
}

std::string describe(const Rgba& c)
{
    std::ostringstream text;
    text << '(' << c.r << ", " << c.g << ", " << c.b << ')';
    return text.str();
}

// The colours well inside the four corners of `image`: top left, top right,
// bottom left, bottom right.
std::array<Rgba, 4> cornerColours(const QImage& image)
{
    const int r = image.width() - 9, b = image.height() - 9;
    return {pixelAt(image, 8, 8), pixelAt(image, r, 8), pixelAt(image, 8, b), pixelAt(image, r, b)};
}

void expectCorners(const QImage& image, const std::array<Rgba, 4>& expected)
{
    const auto actual = cornerColours(image);
    const char* names[] = {"top left", "top right", "bottom left", "bottom right"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(actual[i], expected[i])) << names[i] << ": " << describe(actual[i]) << ", expected " << describe(expected[i]);
}

QByteArray withExifOrientation(QByteArray jpeg, int orientation)
{
    QByteArray exif("Exif\0\0"
                    "MM\0\x2a\0\0\0\x08"                // big-endian TIFF header, first IFD at 8
                    "\0\x01"                            // one entry
                    "\x01\x12\0\x03\0\0\0\x01\0\x00\0\0" // Orientation (SHORT), value below
                    "\0\0\0\0",                        // no next IFD
                    6 + 8 + 2 + 12 + 4);
    exif[6 + 8 + 2 + 9] = static_cast<char>(orientation);
    QByteArray segment("\xff\xe1", 2);
    segment.append(static_cast<char>((exif.size() + 2) >> 8)).append(static_cast<char>((exif.size() + 2) & 0xff));
    segment.append(exif);
    jpeg.insert(2, segment);
    return jpeg;
}

// Every EXIF orientation: FFmpeg's route (taken for pictures over Qt's
// allocation limit) turns the picture as Qt's reader does.
TEST(ImageOrientation, FfmpegRouteTurnsJpegsAsQtDoes)
{
    ensureApplication();
    const QByteArray jpeg = readAll(encodedFixture("quad.jpg", quadrantPpm(), {"-q:v", "2"}));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("EXIF orientation " + std::to_string(orientation));
        const QString path = writeFile(QStringLiteral("exif%1.jpg").arg(orientation), withExifOrientation(jpeg, orientation));
        const ImageDecodeResult qt = decodeImage(path);
        const ImageDecodeResult ffmpeg = decodeImageWithFfmpeg(path);
        ASSERT_TRUE(qt.decoded());
        ASSERT_TRUE(ffmpeg.decoded());
        EXPECT_EQ(ffmpeg.size, qt.size);
        ASSERT_EQ(ffmpeg.image.size(), qt.image.size());
        expectCorners(ffmpeg.image, cornerColours(qt.image));
    }
}

// The quadrant AVIF with its last property (colr, 19 bytes) replaced by a
// transform property (9 bytes) and a free box (10 bytes): the association
// that pointed at colr now points at the transform, and no offset moves.
QByteArray avifWithTransform(const char type[4], char value)
{
    QByteArray avif = readAll(
        encodedFixture("quad.avif", quadrantPpm(), {"-c:v", "libaom-av1", "-still-picture", "1", "-crf", "20", "-pix_fmt", "yuv420p"}));
    const qsizetype colr = avif.indexOf("colr") - 4;
    if (colr < 0 || static_cast<uchar>(avif[colr + 3]) != 19)
        return {};
    QByteArray replacement("\0\0\0\x09", 4);
    replacement.append(type, 4).append(value);
    replacement.append(QByteArray("\0\0\0\x0a" "free\0\0", 10));
    avif.replace(colr, 19, replacement);
    return avif;
}

struct AvifCase {
    const char* name;
    const char* type;
    char value;
    bool swapsSides;
    std::array<Rgba, 4> corners; // top left, top right, bottom left, bottom right
};

TEST(ImageOrientation, AvifAppliesIrotAndImir)
{
    ensureApplication();
    const AvifCase cases[] = {
        // irot turns counter-clockwise by quarter turns.
        {"quarter", "irot", 1, true, {kTopRight, kBottomRight, kTopLeft, kBottomLeft}},
        {"half", "irot", 2, false, {kBottomRight, kBottomLeft, kTopRight, kTopLeft}},
        {"threeQuarters", "irot", 3, true, {kBottomLeft, kTopLeft, kBottomRight, kTopRight}},
        // imir axis 0 is vertical (left for right), axis 1 horizontal.
        {"mirrorLeftRight", "imir", 0, false, {kTopRight, kTopLeft, kBottomRight, kBottomLeft}},
        {"mirrorTopBottom", "imir", 1, false, {kBottomLeft, kBottomRight, kTopLeft, kTopRight}},
    };
    for (const AvifCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = avifWithTransform(c.type, c.value);
        ASSERT_FALSE(bytes.isEmpty()) << "the encoder's AVIF layout changed";
        const ImageDecodeResult result = decodeImage(writeFile(QStringLiteral("turned_%1.avif").arg(QString::fromUtf8(c.name)), bytes));
        ASSERT_TRUE(result.decoded());
        const QSize expected = c.swapsSides ? QSize(kQuadHeight, kQuadWidth) : QSize(kQuadWidth, kQuadHeight);
        EXPECT_EQ(result.size, expected);
        ASSERT_EQ(result.image.size(), expected);
        expectCorners(result.image, c.corners);
    }
}

// Phones write irot and imir together; applied in their order they are one
// of the eight EXIF orientations.
TEST(ImageOrientation, TransformsInSequenceAreTheirEquivalentOrientation)
{
    struct Case {
        PictureOrientation first, second;
        int exif;
    };
    const Case cases[] = {
        {{1, false}, {0, true}, 7}, // a quarter counter-clockwise, then left for right: the anti-diagonal
        {{0, true}, {1, false}, 5}, // left for right, then the quarter: the diagonal
        {{3, false}, {3, false}, 3},
        {{2, true}, {2, false}, 2},
        {{0, true}, {0, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("EXIF " + std::to_string(c.exif));
        EXPECT_EQ(c.first.then(c.second), PictureOrientation::fromExif(c.exif));
    }
}

// ---- Files that do not answer ------------------------------------------------

class FifoPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        path_ = fixtureFolder() + QStringLiteral("/fifo-%1.png").arg(::getpid());
        QFile::remove(path_);
        ASSERT_EQ(::mkfifo(path_.toLocal8Bit().constData(), 0600), 0);
    }
    void TearDown() override { QFile::remove(path_); }
    QString path_;
};

// Nobody ever writes: the decode gives up after the guard's stall time
// instead of waiting for ever on its worker.
TEST_F(FifoPicture, NeverAnsweringGivesUp)
{
    InputGuard guard(0.2);
    const ImageDecodeResult result = decodeImage(path_, &guard);
    EXPECT_EQ(result.status, ImageDecodeResult::Status::Stalled);
    EXPECT_TRUE(guard.timedOut());
    // The surface's and the mask's loaders tell it so, in French.
    for (const auto role : {ImageLoader::Role::Picture, ImageLoader::Role::Mask})
        EXPECT_EQ(ImageLoader::undecodedMessage(result, role, 16384), QString::fromUtf8(kMediaStallMessage));
}

// Interrupted from another thread (the loader cancelled), it ends at once.
TEST_F(FifoPicture, InterruptEndsTheWait)
{
    InputGuard guard(600.0);
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        guard.interrupt();
    });
    const ImageDecodeResult result = decodeImage(path_, &guard);
    interrupter.join();
    EXPECT_EQ(result.status, ImageDecodeResult::Status::Failed);
    EXPECT_FALSE(guard.timedOut());
}

// A writer that sends a whole picture and closes: it decodes.
TEST_F(FifoPicture, PictureSentThroughItDecodes)
{
    const QByteArray png = readAll(encodedFixture("quad.png", quadrantPpm(), {}));
    std::thread writer([&] {
        std::ofstream out(path_.toStdString(), std::ios::binary); // waits for the reader
        out.write(png.constData(), png.size());
    });
    InputGuard guard(20.0);
    const ImageDecodeResult result = decodeImage(path_, &guard);
    writer.join();
    ASSERT_TRUE(result.decoded());
    EXPECT_EQ(result.size, QSize(kQuadWidth, kQuadHeight));
    EXPECT_EQ(pixelAt(result.image, 8, 8), kTopLeft);
}

} // namespace
} // namespace velmora
