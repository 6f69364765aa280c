/*
 * Checks how a picture's size is accepted, warned about or refused, together with the full French
 * text of each answer. One table drives a single parameterised test, each row giving the size, the
 * driver's texture limit and the expected outcome. Refusal depends on the driver's limit, while
 * the warning starts above 4096 px on the longest side.
 */
#include "media/picture_size_check.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velmora {
namespace {

using Result = PictureSizeCheck::Result;

struct SizeCase {
    const char* name;
    int width;
    int height;
    // Empty when the driver's limit is unknown: even 20000×10000 then gives a warning and does not
    // block.
    std::optional<int> maxTextureSize;
    Result result;
    const char* message; // UTF-8
};

class PictureSizeCheckTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PictureSizeCheckTest, GivesTheResultAndItsExactText)
{
    const SizeCase& c = GetParam();
    const PictureSizeCheck check = checkPictureSize(c.width, c.height, c.maxTextureSize);
    EXPECT_EQ(check.result, c.result);
    // The whole text is compared, so a change of wording, spacing or line break in a message needs
    // the same change in the table.
    EXPECT_EQ(check.message.toStdString(), std::string(c.message));
    EXPECT_EQ(check.blocking(), c.result == Result::Blocking);
}

// Rows sit on both sides of each limit: 4096 passes and 4097 warns; a side of 16384 under a limit
// of 16384 only warns, while 20000 blocks. The lambda at the end turns each row's name into part
// of the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureSizeCheckTest,
    ::testing::Values(
        SizeCase{"SmallPicture", 1920, 1080, 16384, Result::None, ""},
        SizeCase{"LongestSideExactly4096", 4096, 4096, 16384, Result::None, ""},
        SizeCase{"WideOnBigGpuWarns", 5000, 3000, 16384, Result::Warning,
                 "Image tr\u00e8s grande (5000\u00d73000) : au-del\u00e0 de 4096px sur le plus grand c\u00f4t\u00e9, "
                 "les performances peuvent se d\u00e9grader."},
        SizeCase{"TallOnBigGpuWarns", 1000, 4097, 16384, Result::Warning,
                 "Image tr\u00e8s grande (1000\u00d74097) : au-del\u00e0 de 4096px sur le plus grand c\u00f4t\u00e9, "
                 "les performances peuvent se d\u00e9grader."},
        SizeCase{"WideOnSmallGpuBlocks", 5000, 3000, 4096, Result::Blocking,
                 "Image trop grande (5000\u00d73000).\n"
                 "D\u00e9passe la taille de texture maximale du pilote graphique (4096px)."},
        SizeCase{"TallBlocks", 10000, 20000, 16384, Result::Blocking,
                 "Image trop grande (10000\u00d720000).\n"
                 "D\u00e9passe la taille de texture maximale du pilote graphique (16384px)."},
        SizeCase{"ExactlyTheTextureLimitOnlyWarns", 16384, 100, 16384, Result::Warning,
                 "Image tr\u00e8s grande (16384\u00d7100) : au-del\u00e0 de 4096px sur le plus grand c\u00f4t\u00e9, "
                 "les performances peuvent se d\u00e9grader."},
        SizeCase{"UnknownLimitOnlyWarns", 20000, 10000, std::nullopt, Result::Warning,
                 "Image tr\u00e8s grande (20000\u00d710000) : au-del\u00e0 de 4096px sur le plus grand c\u00f4t\u00e9, "
                 "les performances peuvent se d\u00e9grader."},
        SizeCase{"UnknownLimitSmallPicture", 640, 480, std::nullopt, Result::None, ""},
        // A driver limit under 4096: the blocking check comes first.
        SizeCase{"SmallLimitBlocksBeforeWarning", 3000, 2000, 2048, Result::Blocking,
                 "Image trop grande (3000\u00d72000).\n"
                 "D\u00e9passe la taille de texture maximale du pilote graphique (2048px)."}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
