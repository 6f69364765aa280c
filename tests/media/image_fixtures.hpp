#pragma once

// Picture files for the image tests, made by the ffmpeg command from raw
// pixels written here, so that no part of the code under test makes its own
// fixtures. Each is made once per test program, in a temporary folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace velmora::testing {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The quadrant picture: 62 × 46 (widths and heights that are no multiple of
// 4, 8 or 16), four colours meeting at (31, 23). Lossy encoders blur the
// borders, so colours are also sampled well inside each quadrant, in 16 × 16
// blocks that hold a single colour.
inline constexpr int kQuadWidth = 62;
inline constexpr int kQuadHeight = 46;
inline constexpr Rgba kTopLeft{255, 0, 0};
inline constexpr Rgba kTopRight{0, 255, 0};
inline constexpr Rgba kBottomLeft{0, 0, 255};
inline constexpr Rgba kBottomRight{255, 255, 0};

struct Probe {
    int x;
    int y;
    Rgba expected;
};
// Corners first, then the inner samples.
std::array<Probe, 8> quadrantProbes();

// Makes sure a QCoreApplication exists (function-static, never destroyed
// before the program ends).
void ensureApplication();

// The folder every fixture is written to.
QString fixtureFolder();

// Runs `ffmpeg -hide_banner -loglevel error -y ARGS`; throws with its error
// output on failure.
void runFfmpeg(const QStringList& arguments);

// Raw quadrant pictures for ffmpeg's input: PPM (opaque) or PAM with alpha
// (the top-left quadrant half transparent: alpha 128).
QString quadrantPpm();
QString quadrantPamWithAlpha();

// Returns the path of a file made once: `name` in the fixture folder, made by
// ffmpeg from `input` with `encoderArguments` placed before the output name.
QString encodedFixture(const QString& name, const QString& input, const QStringList& encoderArguments);

// A solid grey PNG of any size, made by ffmpeg's colour source.
QString solidPng(int width, int height);

// ffmpeg options that keep the quadrant colours exact in a GIF (its default
// conversion to a palette rounds them).
QStringList exactGifPalette();

// An animated GIF whose first frame is the quadrant picture and whose second
// is solid white.
QString twoFrameGif();

QByteArray readAll(const QString& path);
QString writeFile(const QString& name, const QByteArray& bytes);

// A PNG whose header announces `width` × `height` (8-bit RGB), followed by
// the first bytes of its pixel data and its end chunk.
QByteArray pngWithAnnouncedSize(quint32 width, quint32 height);
// A BMP file header and info header announcing `width` × `height`, 24 bits,
// with no pixel data.
QByteArray bmpHeaderOnly(qint32 width, qint32 height);
// A GIF header whose logical screen and single image announce
// `width` × `height`, with an empty image body.
QByteArray gifHeaderOnly(quint16 width, quint16 height);

// `count` bytes from a fixed seed.
QByteArray randomBytes(int count, std::uint32_t seed);

} // namespace velmora::testing
