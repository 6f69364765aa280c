/*
 * The tests pin how a path is sorted into video, image or unknown, and whether its extension can
 * serve as a soundtrack. One parameterised test runs both functions on each path in the table, and
 * a separate test fixes the extension list offered by the source dialog.
 */
#include "media/media_kind.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// The two answers are independent: a.mkv is a video and also a soundtrack, son.mp3 is a soundtrack
// of unknown kind, and x.bmp is an image only.
struct KindCase {
    const char* path;
    MediaKind kind;
    bool soundtrack;
};

class MediaKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(MediaKindTest, ComesFromTheLastExtensionInAnyCase)
{
    const KindCase& c = GetParam();
    // The literals are decoded as UTF-8 because one path holds an accented letter.
    EXPECT_EQ(mediaKindOf(QString::fromUtf8(c.path)), c.kind) << c.path;
    EXPECT_EQ(isSoundtrackExtension(QString::fromUtf8(c.path)), c.soundtrack) << c.path;
}

// Only the last extension counts, so archive.png.mp4 is a video and clip.mp4.png an image. Both
// slash and backslash end a folder name, and a trailing space is not trimmed: "x.mp4 " stays
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Paths, MediaKindTest,
    ::testing::Values(
        KindCase{"/films/mur.mp4", MediaKind::Video, true},
        KindCase{"/films/MUR.MP4", MediaKind::Video, true},
        KindCase{"C:\\films\\boucle.WebM", MediaKind::Video, true},
        KindCase{"a.mkv", MediaKind::Video, true},
        KindCase{"a.mov", MediaKind::Video, true},
        KindCase{"/img/façade.png", MediaKind::Image, false},
        KindCase{"x.JPG", MediaKind::Image, false},
        KindCase{"x.jpeg", MediaKind::Image, false},
        KindCase{"x.webp", MediaKind::Image, false},
        KindCase{"x.bmp", MediaKind::Image, false},
        KindCase{"x.Gif", MediaKind::Image, false},
        KindCase{"x.avif", MediaKind::Image, false},
        KindCase{"archive.png.mp4", MediaKind::Video, true},
        KindCase{"clip.mp4.png", MediaKind::Image, false},
        KindCase{"son.mp3", MediaKind::Unknown, true},
        KindCase{"son.WAV", MediaKind::Unknown, true},
        KindCase{"son.flac", MediaKind::Unknown, true},
        KindCase{"son.ogg", MediaKind::Unknown, true},
        KindCase{"son.m4a", MediaKind::Unknown, true},
        KindCase{"son.aac", MediaKind::Unknown, true},
        KindCase{"notes.txt", MediaKind::Unknown, false},
        KindCase{"file.", MediaKind::Unknown, false},
        KindCase{"/films/mur", MediaKind::Unknown, false},
        KindCase{"", MediaKind::Unknown, false},
        // The last "." belongs to a folder name: what follows it is no extension.
        KindCase{"/films.png/mur", MediaKind::Unknown, false},
        KindCase{"C:\\films.mp4\\mur", MediaKind::Unknown, false},
        KindCase{"x.tiff", MediaKind::Unknown, false},
        KindCase{"x.mp4 ", MediaKind::Unknown, false}));

TEST(SourceDialogExtensions, ListVideosThenImages)
{
    // The comparison is on the whole list, so order matters as well as content: a new extension
    // has to be added here in its place.
    EXPECT_EQ(sourceDialogExtensions(),
              QStringList({"mp4", "webm", "mkv", "mov", "png", "jpg", "jpeg", "webp", "bmp", "gif", "avif"}));
}

} // namespace
} // namespace velmora
