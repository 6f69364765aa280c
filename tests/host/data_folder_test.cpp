/*
 * Checks where the data folder is placed for given environment variables, and that paths convert
 * to and from QString without loss. Each case sets or unsets three variables through guards, asks
 * dataFolder() for its answer and compares the raw path bytes. The folder cases are built on Linux
 * only; the conversion test runs everywhere.
 */
#include "host/data_folder.hpp"

#include "environment_guard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

using testing::EnvironmentGuard;

#ifdef __linux__

// An optional without a value unsets the variable, while an empty byte array sets it to nothing;
// the two are different states that must lead to the same fallback. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct DataFolderCase {
    const char* name;
    std::optional<QByteArray> localAppData;
    std::optional<QByteArray> xdgDataHome;
    QByteArray home;
    std::string expected;  // native bytes
};

class DataFolderTest : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(DataFolderTest, FollowsTheEnvironment)
{
    const DataFolderCase& c = GetParam();
    // The guards have to live until dataFolder() has been called; their destructors put the old
    // values back for the next case.
    const EnvironmentGuard localAppData("LOCALAPPDATA", c.localAppData);
    const EnvironmentGuard xdgDataHome("XDG_DATA_HOME", c.xdgDataHome);
    const EnvironmentGuard home("HOME", c.home);

    // native() hands over the path's bytes undecoded, which lets the case that is not UTF-8 be
    // compared at all.
    EXPECT_EQ(dataFolder().native(), c.expected);
}

// The order tested is LOCALAPPDATA, then XDG_DATA_HOME, then .local/share under HOME.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderTest,
    ::testing::Values(
        DataFolderCase{"LocalAppDataWins", "/srv/ana/AppData/Local", "/srv/ana/xdg", "/home/ana",
                       "/srv/ana/AppData/Local/com.velmora.lumivex-lab"},
        DataFolderCase{"LocalAppDataWithTrailingSlash", "/srv/ana/Local/", std::nullopt, "/home/ana",
                       "/srv/ana/Local/com.velmora.lumivex-lab"},
        DataFolderCase{"LocalAppDataNonAscii", "/srv/ana\xC3\xAFs/donn\xC3\xA9""es", std::nullopt, "/home/ana",
                       "/srv/ana\xC3\xAFs/donn\xC3\xA9""es/com.velmora.lumivex-lab"},
        // A name that is not UTF-8 is still a valid POSIX path: its bytes must
        // come through untouched.
        DataFolderCase{"LocalAppDataNotUtf8", "/srv/\xE9t\xE9", std::nullopt, "/home/ana",
                       "/srv/\xE9t\xE9/com.velmora.lumivex-lab"},
        DataFolderCase{"UnsetFallsBackToXdgDataHome", std::nullopt, "/srv/ana/xdg", "/home/ana",
                       "/srv/ana/xdg/com.velmora.lumivex-lab"},
        DataFolderCase{"EmptyCountsAsUnset", "", "/srv/ana/xdg", "/home/ana",
                       "/srv/ana/xdg/com.velmora.lumivex-lab"},
        DataFolderCase{"UnsetFallsBackToHome", std::nullopt, std::nullopt, "/home/ana",
                       "/home/ana/.local/share/com.velmora.lumivex-lab"}),
    [](const ::testing::TestParamInfo<DataFolderCase>& info) { return std::string(info.param.name); });

#endif

// The name mixes accented and Japanese letters with a character beyond U+FFFF, which takes two
// UTF-16 units in a QString and four bytes in UTF-8.
TEST(PathConversion, RoundTripsNonAsciiNames)
{
    const QString name = QStringLiteral("/tmp/donn\u00e9es \u65e5\u672c/\U0001F600.txt");
    EXPECT_EQ(toQString(toFilesystemPath(name)), name);
#ifndef _WIN32
    // The round trip alone would also pass if both directions shared the same wrong encoding, so
    // the bytes are checked too.
    EXPECT_EQ(toFilesystemPath(name).native(), name.toUtf8().toStdString());
#endif
}

}  // namespace
}  // namespace velmora
