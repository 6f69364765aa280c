/*
 * Builds picture files and byte strings for image tests. Pixels and headers are put together by
 * hand here, and ffmpeg encodes them where a real compressed file is needed. The named pictures go
 * through makeOnce, which runs their maker under a lock if the file does not exist yet and returns
 * its path in the shared temporary folder. writeFile goes round that cache and replaces the file
 * on each call, while the header builders return bytes and touch no file.
 */
#include "image_fixtures.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QRecursiveMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace velmora::testing {
namespace {

Rgba quadrantColour(int x, int y)
{
    const bool left = x < kQuadWidth / 2;
    const bool top = y < kQuadHeight / 2;
    return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The name is the whole cache key: a second call with the same name but another maker gets the
// first file back. Whatever sets the contents apart must therefore be part of the name, as
// solidPng does with its size.
QString makeOnce(const QString& name, const std::function<void(const QString&)>& make)
{
    // Recursive: one fixture may be made from another.
    static QRecursiveMutex mutex;
    // Held from the check through the making, so that two threads cannot both find the file absent
    // and write it at once.
    const QMutexLocker lock(&mutex);
    const QString path = fixtureFolder() + u'/' + name;
    if (!QFile::exists(path))
        make(path);
    return path;
}

// Rows run from top to bottom, bytes in R, G, B and optional A order with no padding: 62 × 46 × 3
// = 8556 bytes, or 11408 with alpha.
QByteArray quadrantPixels(bool withAlpha)
{
    QByteArray pixels;
    for (int y = 0; y < kQuadHeight; ++y) {
        for (int x = 0; x < kQuadWidth; ++x) {
            const Rgba c = quadrantColour(x, y);
            pixels.append(static_cast<char>(c.r)).append(static_cast<char>(c.g)).append(static_cast<char>(c.b));
            if (withAlpha)
                pixels.append(static_cast<char>(c == kTopLeft ? 128 : 255));
        }
    }
    return pixels;
}

void appendBigEndian32(QByteArray& bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xffu));
}

// byteCount may be 4 at most, as a shift by 32 or more is undefined; with 2, the upper half of the
// value is dropped. For example, 54 in 4 bytes gives 36 00 00 00.
void appendLittleEndian(QByteArray& bytes, quint32 value, int byteCount)
{
    for (int i = 0; i < byteCount; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xffu));
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in just for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

QStringList exactGifPalette()
{
    // One copy of the stream is used up building the palette, so a second copy is needed to be
    // mapped onto it. Dithering is off so that flat areas stay flat.
    return {"-vf", "split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse=dither=none"};
}

// The inner samples lie 8 pixels from an edge: 62 - 8 = 54 and 46 - 8 = 38. Their 16 × 16 blocks
// start at 0 or 48 across and 0 or 32 down, clear of the borders at 31 and 23.
std::array<Probe, 8> quadrantProbes()
{
    const int right = kQuadWidth - 1;
    const int bottom = kQuadHeight - 1;
    return {{
        {0, 0, kTopLeft},
        {right, 0, kTopRight},
        {0, bottom, kBottomLeft},
        {right, bottom, kBottomRight},
        {8, 8, kTopLeft},
        {54, 8, kTopRight},
        {8, 38, kBottomLeft},
        {54, 38, kBottomRight},
    }};
}

void ensureApplication()
{
    // QCoreApplication refers to argc and argv for its whole life, so they must be static too.
    static int argc = 1;
    static char name[] = "media_image_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

QString fixtureFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("cannot create a temporary folder for the image fixtures");
    return folder.path();
}

void runFfmpeg(const QStringList& arguments)
{
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        throw std::runtime_error("the ffmpeg command is needed to make the image fixtures (package ffmpeg)");
    QProcess process;
    // ffmpeg writes its errors to stderr; merged, they can be read back for the exception text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error("ffmpeg " + arguments.join(u' ').toStdString() + " failed: " +
                                 process.readAll().toStdString());
    }
}

QString quadrantPpm()
{
    return makeOnce(QStringLiteral("quadrants.ppm"), [](const QString& path) {
        writeBytes(path, "P6\n" + QByteArray::number(kQuadWidth) + ' ' + QByteArray::number(kQuadHeight) +
                             "\n255\n" + quadrantPixels(false));
    });
}

QString quadrantPamWithAlpha()
{
    return makeOnce(QStringLiteral("quadrants_alpha.pam"), [](const QString& path) {
        writeBytes(path, "P7\nWIDTH " + QByteArray::number(kQuadWidth) + "\nHEIGHT " +
                             QByteArray::number(kQuadHeight) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + quadrantPixels(true));
    });
}

QString encodedFixture(const QString& name, const QString& input, const QStringList& encoderArguments)
{
    return makeOnce(name, [&](const QString& path) {
        runFfmpeg(QStringList{"-i", input} + encoderArguments + QStringList{path});
    });
}

QString solidPng(int width, int height)
{
    const QString size = QString::number(width) + u'x' + QString::number(height);
    return makeOnce(QStringLiteral("solid_%1.png").arg(size), [&](const QString& path) {
        runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=" + size, "-frames:v", "1", path});
    });
}

QString twoFrameGif()
{
    return makeOnce(QStringLiteral("two_frames.gif"), [](const QString& path) {
        const QString folder = fixtureFolder();
        // QFile::copy does not overwrite, so a leftover copy has to go first.
        QFile::remove(folder + "/frame1.ppm");
        // quadrantPpm enters makeOnce again while this thread still holds the lock, which the
        // recursive mutex allows.
        QFile::copy(quadrantPpm(), folder + "/frame1.ppm");
        QByteArray white = "P6\n" + QByteArray::number(kQuadWidth) + ' ' + QByteArray::number(kQuadHeight) +
                           "\n255\n";
        white.append(QByteArray(kQuadWidth * kQuadHeight * 3, static_cast<char>(255)));
        writeBytes(folder + "/frame2.ppm", white);
        runFfmpeg(QStringList{"-framerate", "2", "-i", folder + "/frame%d.ppm"} + exactGifPalette() + QStringList{path});
    });
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = fixtureFolder() + u'/' + name;
    writeBytes(path, bytes);
    return path;
}

QByteArray pngWithAnnouncedSize(quint32 width, quint32 height)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    const auto appendChunk = [&](const QByteArray& type, const QByteArray& data) {
        appendBigEndian32(bytes, static_cast<quint32>(data.size()));
        // A PNG chunk's length counts the data alone, while its CRC covers type and data, hence
        // the joined copy.
        const QByteArray typed = type + data;
        bytes.append(typed);
        appendBigEndian32(bytes, crc32(typed));
    };
    QByteArray header;
    appendBigEndian32(header, width);
    appendBigEndian32(header, height);
    header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    appendChunk("IHDR", header);
    appendChunk("IDAT", QByteArray("\x78\x9c\x63\x00", 4)); // the start of a deflate stream
    appendChunk("IEND", {});
    return bytes;
}

QByteArray bmpHeaderOnly(qint32 width, qint32 height)
{
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15, plus 3 is 18, 18 / 4 = 4, so 16
    // bytes. The 64-bit arithmetic keeps large sizes from overflowing before the result is cut to
    // 32 bits.
    const auto rowBytes = static_cast<quint64>((static_cast<quint64>(width) * 3 + 3) / 4 * 4);
    const auto imageBytes = static_cast<quint32>(rowBytes * static_cast<quint64>(height));
    QByteArray bytes = "BM";
    // 54 is 14 bytes of file header plus 40 of info header, and so also the pixel offset written
    // below.
    appendLittleEndian(bytes, 54 + imageBytes, 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, 54, 4);
    appendLittleEndian(bytes, 40, 4);
    appendLittleEndian(bytes, static_cast<quint32>(width), 4);
    appendLittleEndian(bytes, static_cast<quint32>(height), 4);
    appendLittleEndian(bytes, 1, 2);  // planes
    appendLittleEndian(bytes, 24, 2); // bits per pixel
    appendLittleEndian(bytes, 0, 4);  // no compression
    appendLittleEndian(bytes, imageBytes, 4);
    appendLittleEndian(bytes, 2835, 4);
    appendLittleEndian(bytes, 2835, 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, 0, 4);
    return bytes;
}

QByteArray gifHeaderOnly(quint16 width, quint16 height)
{
    QByteArray bytes = "GIF89a";
    appendLittleEndian(bytes, width, 2);
    appendLittleEndian(bytes, height, 2);
    // The explicit length is needed, as the text would otherwise end at its first zero byte.
    bytes.append("\x80\x00\x00", 3);            // 2-colour global table
    bytes.append("\x00\x00\x00\xff\xff\xff", 6); // black, white
    bytes.append(',');                          // image descriptor
    appendLittleEndian(bytes, 0, 2);
    appendLittleEndian(bytes, 0, 2);
    appendLittleEndian(bytes, width, 2);
    appendLittleEndian(bytes, height, 2);
    bytes.append('\x00');
    bytes.append("\x02\x00;", 3); // minimum code size, no data, trailer
    return bytes;
}

QByteArray randomBytes(int count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    // Drawn as int because the standard does not allow character types here. The distribution's
    // algorithm is left to the library, so a seed repeats its bytes under the same standard
    // library.
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray bytes;
    bytes.reserve(count);
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>(byte(generator)));
    return bytes;
}

} // namespace velmora::testing
