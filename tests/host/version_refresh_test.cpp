/*
 * Checks the start-up step that compares a version stamp in the data folder with the current
 * version and, when they differ, deletes the two cache folders and writes a new stamp. The fixture
 * lays out a data folder under a temporary root; the tests run refreshCachesOnVersionChange on it,
 * then look at the outcome, the caches, the stamp and the neighbouring files. The stamp has to
 * stay old while a cache remains, so that the next start tries again. The current version is
 * written out here as 1.5.1, so these expectations must move with it.
 */
#include "host/version_refresh.hpp"

#include "environment_guard.hpp"
#include "host/data_folder.hpp"
#include "test_files.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentGuard;
using testing::readBytes;
using testing::writeBytes;

// The file name carries the key velmora:autosave with its colon percent-encoded as %3A.
const std::string autosaveFile = "storage/kv_velmora%3Aautosave";

class VersionRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        root_ = toFilesystemPath(temp_.path());
        // Matches the folder that the start-up form finds when LOCALAPPDATA is root_/Local. It is
        // not created here, so that a first run can be tested.
        data_ = root_ / "Local" / "com.velmora.lumivex-lab";
    }

    // A data folder from an earlier version: both caches with nested content,
    // the autosave and an unrelated file.
    void populate(std::optional<std::string> stamp)
    {
        writeBytes(data_ / "cache" / "media" / "thumbs" / "a.bin", "thumbnail");
        writeBytes(data_ / "cache" / "index", "index");
        writeBytes(data_ / "shader-cache" / "program-1.bin", "binary");
        writeBytes(data_ / autosaveFile, R"({"version":4})");
        writeBytes(data_ / "notes.txt", "keep me");
        // Without a stamp no file is written, which is a different case from an empty stamp, a
        // file of zero bytes.
        if (stamp)
            writeBytes(stampPath(), *stamp);
    }

    void expectUntouchedNeighbours()
    {
        EXPECT_EQ(readBytes(data_ / autosaveFile), R"({"version":4})");
        EXPECT_EQ(readBytes(data_ / "notes.txt"), "keep me");
    }

    fs::path stampPath() const { return data_ / ".last-run-version"; }

    // Owns the folder on disk and deletes it with its content when the fixture is destroyed.
    QTemporaryDir temp_;
    fs::path root_;
    // A test may point this elsewhere before calling populate; stampPath follows, as it is
    // computed on each call.
    fs::path data_;
};

// --- The stamp decides --------------------------------------------------------

struct StampCase {
    const char* name;
    std::optional<std::string> stamp;  // bytes of .last-run-version; nothing: no file
    bool refreshes;
};

class VersionRefreshStampTest : public VersionRefreshTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(VersionRefreshStampTest, RefreshesUnlessTheStampNamesThisVersion)
{
    const StampCase& c = GetParam();
    populate(c.stamp);

    const VersionRefreshOutcome outcome = refreshCachesOnVersionChange(data_);

    if (c.refreshes) {
        EXPECT_EQ(outcome, VersionRefreshOutcome::Refreshed);
        EXPECT_FALSE(fs::exists(data_ / "cache"));
        EXPECT_FALSE(fs::exists(data_ / "shader-cache"));
        EXPECT_EQ(readBytes(stampPath()), "1.5.1");  // exactly five bytes, no line end
    } else {
        EXPECT_EQ(outcome, VersionRefreshOutcome::UpToDate);
        EXPECT_EQ(readBytes(data_ / "cache" / "media" / "thumbs" / "a.bin"), "thumbnail");
        EXPECT_EQ(readBytes(data_ / "shader-cache" / "program-1.bin"), "binary");
        // A stamp of 1.5.1 plus a line feed has six bytes, so a rewrite to the bare five would
        // show here.
        EXPECT_EQ(readBytes(stampPath()), c.stamp);  // not rewritten
    }
    expectUntouchedNeighbours();
}

// The explicit lengths 6 and 10 keep the NUL bytes, at which a plain C string would end. Literals
// are split after an escape where a digit follows: a hex escape would otherwise swallow the 1 of
// 1.5.1, and \0 before 5 would become one octal escape. The names become test names, so they must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRefreshStampTest,
    ::testing::Values(
        StampCase{"Current", "1.5.1", false},
        StampCase{"LineFeed", "1.5.1\n", false},
        StampCase{"CarriageReturnLineFeed", "1.5.1\r\n", false},
        StampCase{"Spaces", "  1.5.1  ", false},
        StampCase{"AsciiControlWhiteSpace", "\t\v\f1.5.1\n\n", false},
        StampCase{"NoBreakAndIdeographicSpace", "\xC2\xA0" "1.5.1\xE3\x80\x80", false},
        StampCase{"LineSeparatorAndNextLine", "\xE2\x80\xA8" "1.5.1\xC2\x85", false},
        StampCase{"NoStamp", std::nullopt, true},
        StampCase{"Empty", "", true},
        StampCase{"PreviousVersion", "1.5.0", true},
        StampCase{"LongerVersion", "1.5.10", true},
        StampCase{"ExtraComponent", "1.5.1.0", true},
        StampCase{"Prefixed", "v1.5.1", true},
        StampCase{"SpaceInside", "1.5 .1", true},
        StampCase{"TrailingNul", std::string("1.5.1\0", 6), true},
        // Not white space in Unicode, so not trimmed.
        StampCase{"ZeroWidthSpace", "\xE2\x80\x8B" "1.5.1", true},
        StampCase{"ByteOrderMark", "\xEF\xBB\xBF" "1.5.1", true},
        // Not valid UTF-8: each counts as another version, even where a lax
        // decoder would see "1.5.1" and white space.
        StampCase{"InvalidByte", "1.5.1\xFF", true},
        StampCase{"Latin1NoBreakSpace", "1.5.1\xA0", true},
        StampCase{"OverlongSpace", "\xC0\xA0" "1.5.1", true},
        StampCase{"EncodedSurrogate", "1.5.1\xED\xA0\x80", true},
        StampCase{"TruncatedSequence", "1.5.1\xE2\x80", true},
        StampCase{"Utf16", std::string("1\0.\0" "5\0.\0" "1\0", 10), true}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

TEST_F(VersionRefreshTest, FirstRunCreatesTheDataFolderAndStamps)
{
    // Not even the parent exists, so the call has to create the whole chain of folders.
    ASSERT_FALSE(fs::exists(root_ / "Local"));

    EXPECT_EQ(refreshCachesOnVersionChange(data_), VersionRefreshOutcome::Refreshed);

    EXPECT_EQ(readBytes(stampPath()), "1.5.1");
    // The stamp is the single entry: no empty cache folders are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 1);
}

TEST_F(VersionRefreshTest, RunsOncePerVersion)
{
    populate("1.5.0");
    ASSERT_EQ(refreshCachesOnVersionChange(data_), VersionRefreshOutcome::Refreshed);

    // Caches filled by this version's run survive the next start.
    writeBytes(data_ / "shader-cache" / "program-2.bin", "new binary");
    // The first call left the stamp at 1.5.1, so this one finds a match and must leave the
    // refilled folder alone.
    EXPECT_EQ(refreshCachesOnVersionChange(data_), VersionRefreshOutcome::UpToDate);
    EXPECT_EQ(readBytes(data_ / "shader-cache" / "program-2.bin"), "new binary");
}

TEST_F(VersionRefreshTest, UnreadableStampRefreshesAndStaysSilent)
{
    populate(std::nullopt);
    // A folder under this name can be neither read nor overwritten as a file, so both the read and
    // the later write of the stamp fail.
    fs::create_directories(stampPath());  // a folder where the stamp should be

    EXPECT_EQ(refreshCachesOnVersionChange(data_), VersionRefreshOutcome::Refreshed);

    EXPECT_FALSE(fs::exists(data_ / "cache"));
    EXPECT_FALSE(fs::exists(data_ / "shader-cache"));
    EXPECT_TRUE(fs::is_directory(stampPath()));  // the failed stamp write is ignored
    expectUntouchedNeighbours();
}

TEST_F(VersionRefreshTest, PlainFileInPlaceOfACacheIsRemoved)
{
    populate("1.5.0");
    // The folder has to go first, since writeBytes cannot open a file where a directory stands.
    fs::remove_all(data_ / "cache");
    writeBytes(data_ / "cache", "stray");

    EXPECT_EQ(refreshCachesOnVersionChange(data_), VersionRefreshOutcome::Refreshed);

    EXPECT_FALSE(fs::exists(data_ / "cache"));
    EXPECT_EQ(readBytes(stampPath()), "1.5.1");
}

#ifndef _WIN32
TEST_F(VersionRefreshTest, SymbolicLinkInPlaceOfACacheIsNotFollowed)
{
    populate("1.5.0");
    const fs::path elsewhere = root_ / "elsewhere";
    writeBytes(elsewhere / "precious.txt", "precious");
    fs::remove_all(data_ / "shader-cache");
    fs::create_directory_symlink(elsewhere, data_ / "shader-cache");

    EXPECT_EQ(refreshCachesOnVersionChange(data_), VersionRefreshOutcome::Refreshed);

    // symlink_status looks at the link itself. A plain exists on the path would follow it and miss
    // a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data_ / "shader-cache")));
    // Shows that the removal took the link and not the content reached through it.
    EXPECT_EQ(readBytes(elsewhere / "precious.txt"), "precious");
}
#endif

// --- A cache that cannot be removed ---------------------------------------------

enum class Failure { None, ReportsFailure, Throws };

// What the injected remover does for each cache; None means that it really deletes the folder.
struct RemovalCase {
    const char* name;
    Failure mediaCache;
    Failure shaderCache;
};

class VersionRefreshRemovalTest : public VersionRefreshTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(VersionRefreshRemovalTest, KeepsTheStampUntilBothCachesAreGone)
{
    const RemovalCase& c = GetParam();
    populate("1.5.0");

    std::vector<fs::path> attempted;
    const auto remover = [&](const fs::path& folder) {
        // Recorded before any failure, so attempts that throw are counted too.
        attempted.push_back(folder);
        const Failure failure = folder.filename() == "cache" ? c.mediaCache : c.shaderCache;
        if (failure == Failure::Throws)
            throw std::runtime_error("device busy");
        if (failure == Failure::ReportsFailure)
            return false;
        return removeCacheFolder(folder);
    };

    // An exception from the remover must give the same outcome as a false result and must not
    // escape the call.
    EXPECT_EQ(refreshCachesOnVersionChange(data_, remover), VersionRefreshOutcome::CachesKept);

    // Both are always attempted, in this order.
    EXPECT_EQ(attempted, (std::vector<fs::path>{data_ / "cache", data_ / "shader-cache"}));
    // A cache remains exactly when its removal was made to fail. In MediaCacheFails the shader
    // cache is gone, yet the stamp still reads 1.5.0.
    EXPECT_EQ(fs::exists(data_ / "cache"), c.mediaCache != Failure::None);
    EXPECT_EQ(fs::exists(data_ / "shader-cache"), c.shaderCache != Failure::None);
    EXPECT_EQ(readBytes(stampPath()), "1.5.0");
    expectUntouchedNeighbours();

    // The next start, with the caches released, finishes the job.
    EXPECT_EQ(refreshCachesOnVersionChange(data_), VersionRefreshOutcome::Refreshed);
    // In MediaCacheFails the shader cache was already gone before this second call, so a missing
    // folder has to count as removed.
    EXPECT_FALSE(fs::exists(data_ / "cache"));
    EXPECT_FALSE(fs::exists(data_ / "shader-cache"));
    EXPECT_EQ(readBytes(stampPath()), "1.5.1");
}

// Each row needs at least one failure, because the test expects CachesKept from the first call.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRefreshRemovalTest,
    ::testing::Values(RemovalCase{"MediaCacheFails", Failure::ReportsFailure, Failure::None},
                      RemovalCase{"ShaderCacheFails", Failure::None, Failure::ReportsFailure},
                      RemovalCase{"BothFail", Failure::ReportsFailure, Failure::ReportsFailure},
                      RemovalCase{"RemoverThrows", Failure::Throws, Failure::None}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// The same through the real file system: a folder whose content cannot be
// unlinked. Permissions do not bind root, hence the skip there; the injected
// cases above cover the logic in every environment.
TEST_F(VersionRefreshTest, ReadOnlyFolderInsideACacheKeepsTheStamp)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from deleting";
    populate("1.5.0");
    const fs::path locked = data_ / "cache" / "locked";
    writeBytes(locked / "entry", "held");
    // Deleting a file needs write permission on its folder, so entry cannot be unlinked, though
    // the folder can still be listed.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

    const VersionRefreshOutcome outcome = refreshCachesOnVersionChange(data_);
    // Restored before the checks, so that the temporary folder can be deleted when the fixture
    // ends.
    fs::permissions(locked, fs::perms::owner_all);

    EXPECT_EQ(outcome, VersionRefreshOutcome::CachesKept);
    // The shader cache goes even though the media cache, which is tried first, could not.
    EXPECT_FALSE(fs::exists(data_ / "shader-cache"));
    EXPECT_EQ(readBytes(stampPath()), "1.5.0");
}
#endif

// --- Where the start-up refresh runs ------------------------------------------------

#ifdef __linux__
TEST_F(VersionRefreshTest, StartUpFormUsesLocalAppData)
{
    // The two variables name different folders under the root, so the files on disk show which one
    // was used.
    const EnvironmentGuard localAppData("LOCALAPPDATA", QFile::encodeName(toQString(root_ / "Local")));
    const EnvironmentGuard xdgDataHome("XDG_DATA_HOME", QFile::encodeName(toQString(root_ / "xdg")));
    populate("1.5.0");

    EXPECT_EQ(refreshCachesOnVersionChange(), VersionRefreshOutcome::Refreshed);

    EXPECT_EQ(readBytes(stampPath()), "1.5.1");
    // Nothing has created this folder, so finding it would mean that the fallback location had
    // been touched.
    EXPECT_FALSE(fs::exists(root_ / "xdg"));
}

TEST_F(VersionRefreshTest, StartUpFormWithoutLocalAppDataUsesTheUserDataLocation)
{
    const EnvironmentGuard localAppData("LOCALAPPDATA", std::nullopt);
    const EnvironmentGuard xdgDataHome("XDG_DATA_HOME", QFile::encodeName(toQString(root_ / "xdg")));
    // Set before populate, so that the files, the stamp path and the checks all refer to the
    // fallback folder.
    data_ = root_ / "xdg" / "com.velmora.lumivex-lab";
    populate("1.5.0");

    EXPECT_EQ(refreshCachesOnVersionChange(), VersionRefreshOutcome::Refreshed);

    EXPECT_FALSE(fs::exists(data_ / "cache"));
    EXPECT_EQ(readBytes(stampPath()), "1.5.1");
    expectUntouchedNeighbours();
}
#endif

}  // namespace
}  // namespace velmora
