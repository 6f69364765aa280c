/*
 * Exercises the key-value store on real files: each key is one file in the store's folder, and
 * tests look at both the values read back and the files left on disk. The fixture gives every test
 * its own temporary root with a storage folder that does not exist yet. Ordinary round trips come
 * first, then blocked or read-only folders, cleaning up after interrupted writes, the default
 * location, and finally threads that write while another reads. Counting files is how the tests
 * notice colliding keys and forgotten temporary files.
 */
#include "host/key_value_store.hpp"

#include "environment_guard.hpp"
#include "host/data_folder.hpp"
#include "kill_test_value.hpp"
#include "test_files.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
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

// Owns the temporary directory through temp_, which deletes it with everything inside when the
// test ends. Nothing may still be using the folder by then.
class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        root_ = toFilesystemPath(temp_.path());
        // Two levels deep and not created here, so the first write has to create both "data" and
        // "storage".
        folder_ = root_ / "data" / "storage";
    }

    // Lists folders as well as files, at every depth, so a count includes subfolders. The folder
    // must exist, otherwise the iterator throws.
    std::vector<fs::path> filesIn(const fs::path& folder) const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            files.push_back(entry.path());
        return files;
    }

    QTemporaryDir temp_;
    fs::path root_;
    fs::path folder_;
};

// Keys that would break a naive file name: separators, dot names, reserved
// device names, characters some systems forbid, case-only differences, bytes
// that are not UTF-8, and lengths beyond a file name's limit.
std::vector<std::string> unusualKeys()
{
    // The keys must stay distinct, as the tests expect one file for each. The two long runs of x
    // differ only in the last character, far past any file name limit, so cutting a name short
    // would make them meet. The key with a zero byte needs its length spelled out, because a plain
    // literal would end at the zero.
    return {
        "velmora:autosave",
        "Velmora:Autosave",
        "",
        ".",
        "..",
        "a/b",
        "../../escape",
        "a\\b",
        "C:\\temp",
        "con",
        "NUL",
        "lpt1.txt",
        "a<b>c|d?e*f\"g",
        "trailing. ",
        "key with spaces",
        "cl\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
        std::string("nul\0byte", 8),
        "\xFF\xFE not utf-8",
        "%41",
        "A",
        "a",
        "%",
        "~",
        "kv_a",
        std::string(1000, 'x'),
        std::string(1000, 'x') + "y",
        std::string(300, '/'),
        std::string(79, 'a') + ":" + std::string(300, 'b'),
        std::string(78, 'a') + ":" + std::string(300, 'b'),
    };
}

TEST_F(KeyValueStoreTest, UnusualKeysRoundTripWithoutMeeting)
{
    KeyValueStore store(folder_);
    const std::vector<std::string> keys = unusualKeys();
    // All keys are written before any is read. If "A" and "a" shared a file, the later write would
    // win and reading "A" would return "value 20" instead of "value 19".
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(store.write(keys[i], "value " + std::to_string(i))) << "key #" << i;

    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(store.read(keys[i]), "value " + std::to_string(i)) << "key #" << i;

    // One plain file per key, all directly in the folder, nothing outside it.
    const std::vector<fs::path> files = filesIn(folder_);
    EXPECT_EQ(files.size(), keys.size());
    for (const fs::path& file : files) {
        EXPECT_EQ(file.parent_path(), folder_);
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_EQ(filesIn(root_).size(), keys.size() + 2);  // plus "data" and "data/storage"
}

// Names must differ even in lower case, since some file systems treat such names as one file.
TEST(KeyValueStoreFileName, IsPortableAndDistinctIgnoringCase)
{
    std::set<std::string> folded;
    for (const std::string& key : unusualKeys()) {
        const std::string name = KeyValueStore::fileNameForKey(key);
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 255u);
        // The dot is not among the allowed characters. That rules out "." and ".." as names, and
        // keeps a key's file apart from temporary files, whose names carry a dot before their
        // suffix.
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == '%' || c == '~';
        }));
        std::string lower = name;
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        EXPECT_TRUE(folded.insert(lower).second) << "collides with another key when case is ignored";
    }
}

// All values go to the same key, so each write also replaces a value of another length. The empty
// string must read back as a present, empty value, which compares unequal to a missing one.
TEST_F(KeyValueStoreTest, ValuesRoundTripByteForByte)
{
    KeyValueStore store(folder_);
    std::string binary;
    // Covers each byte value once, so any text-mode translation or stop at a zero byte would show.
    for (int i = 0; i < 256; ++i)
        binary.push_back(static_cast<char>(i));
    const std::vector<std::string> values = {"", std::string("a\0b", 3), binary, "line\r\nend\n",
                                             std::string(5 * 1024 * 1024, 'z')};
    for (const std::string& value : values) {
        ASSERT_TRUE(store.write("k", value));
        EXPECT_EQ(store.read("k"), value);
    }
}

TEST_F(KeyValueStoreTest, MissingKeyReadsAsNothingWithoutCreatingTheFolder)
{
    KeyValueStore store(folder_);
    EXPECT_EQ(store.read("velmora:autosave"), std::nullopt);
    EXPECT_FALSE(fs::exists(folder_));

    // Now the folder exists but the key's file does not, which is a second way for a key to be
    // missing.
    ASSERT_TRUE(store.write("other", "x"));
    EXPECT_EQ(store.read("velmora:autosave"), std::nullopt);
}

// Writing 5 bytes over 100000 in place, without cutting the file, would leave the old letters
// after "short".
TEST_F(KeyValueStoreTest, OverwriteWithAShorterValueLeavesNoTail)
{
    KeyValueStore store(folder_);
    ASSERT_TRUE(store.write("k", std::string(100000, 'l')));
    ASSERT_TRUE(store.write("k", "short"));
    EXPECT_EQ(store.read("k"), "short");
    EXPECT_EQ(filesIn(folder_).size(), 1u);  // no temporary file left behind
}

// The result of remove tells whether the key is gone afterwards, not whether something was
// deleted: an absent key, or even an absent folder, gives true.
TEST_F(KeyValueStoreTest, RemoveDeletesAndToleratesAbsence)
{
    KeyValueStore store(folder_);
    EXPECT_TRUE(store.remove("k"));  // nothing there, not even the folder
    ASSERT_TRUE(store.write("k", "v"));
    ASSERT_TRUE(store.write("kept", "w"));

    EXPECT_TRUE(store.remove("k"));
    EXPECT_EQ(store.read("k"), std::nullopt);
    EXPECT_EQ(store.read("kept"), "w");
    EXPECT_TRUE(store.remove("k"));

    ASSERT_TRUE(store.write("k", "again"));
    EXPECT_EQ(store.read("k"), "again");
}

TEST_F(KeyValueStoreTest, SeparateStoresOnOneFolderShareValues)
{
    // Each store lives for one statement only, so the second has to find the value in the folder
    // and not in its own members.
    ASSERT_TRUE(KeyValueStore(folder_).write("velmora:autosave", "{}"));
    EXPECT_EQ(KeyValueStore(folder_).read("velmora:autosave"), "{}");
}

// --- Failures ----------------------------------------------------------------------

TEST_F(KeyValueStoreTest, FolderBehindAPlainFileFailsCleanly)
{
    // A plain file takes the place of the parent folder, so the storage folder cannot be created.
    // The key cannot exist there either, which is why read finds nothing and remove still
    // succeeds.
    writeBytes(root_ / "data", "not a folder");
    KeyValueStore store(folder_);

    EXPECT_FALSE(store.write("k", "v"));
    EXPECT_EQ(store.read("k"), std::nullopt);
    EXPECT_TRUE(store.remove("k"));
    EXPECT_EQ(readBytes(root_ / "data"), "not a folder");
}

TEST_F(KeyValueStoreTest, FolderInPlaceOfTheKeyFileFailsCleanly)
{
    KeyValueStore store(folder_);
    // A directory takes the name of the key's file. Here remove must report failure, because the
    // name is still occupied afterwards; the one entry counted at the end is this directory.
    fs::create_directories(folder_ / KeyValueStore::fileNameForKey("k"));

    EXPECT_FALSE(store.write("k", "v"));
    EXPECT_EQ(store.read("k"), std::nullopt);
    EXPECT_FALSE(store.remove("k"));
    EXPECT_EQ(filesIn(folder_).size(), 1u);  // no temporary file left behind
}

TEST_F(KeyValueStoreTest, StoreWithoutAFolderHoldsNothing)
{
    // An empty folder path joined with a file name would be a relative path, so a write that went
    // ahead would land in the working directory. It must be refused instead.
    KeyValueStore store{fs::path{}};
    EXPECT_FALSE(store.write("k", "v"));
    EXPECT_EQ(store.read("k"), std::nullopt);
    EXPECT_TRUE(store.remove("k"));
}

#ifndef _WIN32
TEST_F(KeyValueStoreTest, ReadOnlyFolderRefusesWritesAndKeepsTheOldValue)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    KeyValueStore store(folder_);
    ASSERT_TRUE(store.write("k", "old"));
    // Read and execute still allow listing the folder and opening its files, but creating,
    // renaming or deleting entries needs the write permission.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);

    // The results are kept and the permissions restored before anything is checked, since deleting
    // the temporary directory later needs write access to this folder.
    const bool written = store.write("k", "new");
    const bool removed = store.remove("k");
    fs::permissions(folder_, fs::perms::owner_all);

    EXPECT_FALSE(written);
    EXPECT_FALSE(removed);
    EXPECT_EQ(store.read("k"), "old");
}
#endif

TEST_F(KeyValueStoreTest, SuccessfulWriteRemovesStaleTemporaryFiles)
{
    KeyValueStore store(folder_);
    ASSERT_TRUE(store.write("k", "v"));
    // Age is what separates a leftover from a write in progress: an hour must count as old, a file
    // made just now must not.
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Creates a file with the given name and, if old is set, moves its modification time back an
    // hour. The time has to be set after writing, which would renew it.
    const auto plant = [&](const std::string& name, bool old) {
        writeBytes(folder_ / name, "partial");
        if (old)
            fs::last_write_time(folder_ / name, hourAgo);
    };
    plant("kv_k.AbC123", true);         // left by a killed writer of this key
    plant("kv_other.xYz789", true);     // ... or of another key
    plant("kv_k.Fresh1", false);        // possibly another writer at work
    plant("kv_k.ab", true);             // not a temporary file's name
    plant("kv_k.AbC123.bak", true);
    plant("notes.AbC123", true);
    fs::create_directories(folder_ / "kv_dir.AbC123");
    // Set last, after the directory exists, so that only its being a directory can spare it: both
    // its name and its age fit a leftover.
    fs::last_write_time(folder_ / "kv_dir.AbC123", hourAgo);

    // Cleaning up is part of a successful write, so this second write is what triggers it. It
    // covers the whole folder, not just files of the key being written.
    ASSERT_TRUE(store.write("k", "w"));

    EXPECT_FALSE(fs::exists(folder_ / "kv_k.AbC123"));
    EXPECT_FALSE(fs::exists(folder_ / "kv_other.xYz789"));
    // Each survivor misses one condition: it is too recent, has a suffix of two characters instead
    // of six, has something after the suffix, lacks the kv_ prefix, or is a directory.
    for (const char* kept : {"kv_k.Fresh1", "kv_k.ab", "kv_k.AbC123.bak", "notes.AbC123", "kv_dir.AbC123"})
        EXPECT_TRUE(fs::exists(folder_ / kept)) << kept;
    EXPECT_EQ(store.read("k"), "w");
}

// --- Default location ------------------------------------------------------------------

#ifdef __linux__
TEST_F(KeyValueStoreTest, DefaultsToTheStorageFolderOfTheDataFolder)
{
    // Must come before the store, so that the default constructor finds its folder under the
    // temporary root and not in the real user's data.
    const EnvironmentGuard localAppData("LOCALAPPDATA", QFile::encodeName(toQString(root_)));
    KeyValueStore store;
    EXPECT_EQ(store.folder(), root_ / "com.velmora.lumivex-lab" / "storage");

    ASSERT_TRUE(store.write("velmora:autosave", "{}"));
    // Reads the file directly, so the value is known to be in the expected place and not merely
    // somewhere the store can find it.
    EXPECT_EQ(readBytes(root_ / "com.velmora.lumivex-lab" / "storage" / KeyValueStore::fileNameForKey("velmora:autosave")),
              "{}");
}
#endif

// --- Concurrency -------------------------------------------------------------------------

// Several threads writing one key while another reads it: every read is one
// complete value. The writers keep going until the reader has read a value
// one of them wrote, so that reads and writes surely overlap.
TEST_F(KeyValueStoreTest, ConcurrentWritersNeverShowATornValue)
{
    KeyValueStore store(folder_);
    ASSERT_TRUE(store.write("k", testing::killTestValue(0)));

    constexpr int writers = 3;
    constexpr int writesEach = 15;
    constexpr int minReads = 20;
    constexpr int maxWritesEach = 500; // a bound, should no read ever see a writer's value
    // Starts at the full number before any thread runs, so the reader's loop cannot see 0 and stop
    // early.
    std::atomic<int> running = writers;
    std::atomic<int> failedWrites = 0;
    std::atomic<int> reads = 0;
    std::atomic<bool> readAWrittenValue = false;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            // Each writer makes at least 15 writes, then carries on until there have been 20 reads
            // and one of them saw a writer's value, or until 500 writes.
            for (int i = 1; i <= writesEach || (i <= maxWritesEach && (reads < minReads || !readAWrittenValue)); ++i) {
                // Gives every write its own index: the seventh write of writer 2 is 2007. As i
                // stays at or below 500 the ranges never meet, and as it starts at 1, index 0 can
                // only be the initial value.
                if (!store.write("k", testing::killTestValue(static_cast<std::uint64_t>(w * 1000 + i))))
                    ++failedWrites;
            }
            --running;
        });
    }

    int torn = 0;
    // The reader runs on the test's own thread until the last writer has counted itself out.
    while (running > 0) {
        const std::optional<std::string> value = store.read("k");
        ++reads;
        const auto index = value ? testing::killTestValueIndex(*value) : std::nullopt;
        // A key that reads as missing counts as torn too, since replacing a value must never leave
        // a moment without one.
        if (!index)
            ++torn;
        else if (*index != 0)
            readAWrittenValue = true;
    }
    // The threads use local variables by reference, so they must be joined before the function
    // ends; destroying an unjoined thread would end the program.
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failedWrites, 0);
    EXPECT_TRUE(readAWrittenValue) << "no read overlapped the writes";
    EXPECT_GE(reads, minReads);
    EXPECT_EQ(torn, 0) << "out of " << reads.load() << " reads";
    // After the last write the key must hold a complete value, whichever writer won, and its file
    // must be the only one in the folder.
    EXPECT_TRUE(testing::killTestValueIndex(store.read("k").value_or("")));
    EXPECT_EQ(filesIn(folder_).size(), 1u);
}

}  // namespace
}  // namespace velmora
