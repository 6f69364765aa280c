// A writer process killed at random moments while it rewrites one key, again
// and again: whatever the moment, the key must then hold one complete value,
// the last one the writer finished or the one it was writing.

#include "host/data_folder.hpp"
#include "host/key_value_store.hpp"
#include "kill_test_value.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

// One run of kv_writer, with a pipe on which it reports its progress.
class WriterProcess {
public:
    WriterProcess(const fs::path& folder, std::uint64_t firstIndex)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        readEnd_ = fds[0];

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const std::string program = VELMORA_KV_WRITER;
        const std::string folderArg = folder.native();
        const std::string indexArg = std::to_string(firstIndex);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folderArg.c_str()),
                        const_cast<char*>(indexArg.c_str()), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }

    ~WriterProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readEnd_ >= 0)
            ::close(readEnd_);
    }

    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Waits for the next progress byte: 'r' once it is about to start writing,
    // then 'w' after each completed write. Returns 0 on a closed pipe or after
    // a generous timeout.
    char next()
    {
        pollfd fd{readEnd_, POLLIN, 0};
        if (::poll(&fd, 1, 10000) != 1)
            return 0;
        char byte = 0;
        return ::read(readEnd_, &byte, 1) == 1 ? byte : 0;
    }

    // Kills the writer and reports whether SIGKILL is what ended it.
    bool kill()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        const pid_t waited = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return waited > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
};

TEST(KeyValueStoreKill, KilledWriterLeavesACompleteValue)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path folder = toFilesystemPath(temp.path()) / "storage";
    KeyValueStore store(folder);
    ASSERT_TRUE(store.write(testing::killTestKey, testing::killTestValue(0)));

    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Kill after 0 to 2 completed writes, then 0 to 12 ms into the next ones.
    std::uniform_int_distribution<int> completedWrites(0, 2);
    std::uniform_int_distribution<int> delayMicroseconds(0, 12000);

    constexpr int rounds = 200;
    std::uint64_t committed = 0;  // index of the last value known to be complete
    int roundsWithNewValue = 0;
    const auto begin = std::chrono::steady_clock::now();

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriterProcess writer(folder, committed + 1);
        ASSERT_TRUE(writer.started());
        ASSERT_EQ(writer.next(), 'r');

        const int waitFor = completedWrites(random);
        for (int i = 0; i < waitFor; ++i)
            ASSERT_EQ(writer.next(), 'w') << "the writer stopped writing";
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ASSERT_TRUE(writer.kill()) << "the writer ended before it was killed";

        const std::optional<std::string> value = store.read(testing::killTestKey);
        ASSERT_TRUE(value.has_value()) << "the key vanished";
        const std::optional<std::uint64_t> index = testing::killTestValueIndex(*value);
        ASSERT_TRUE(index.has_value()) << "torn value of " << value->size() << " bytes";
        // Every reported write is there; at most the one in flight is newer.
        ASSERT_GE(*index, committed + static_cast<std::uint64_t>(waitFor));
        if (*index > committed)
            ++roundsWithNewValue;
        committed = *index;
    }

    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::vector<fs::path> leftovers;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != KeyValueStore::fileNameForKey(testing::killTestKey))
            leftovers.push_back(entry.path());
    }
    std::cout << "[ info     ] " << rounds << " kills in " << seconds << " s, " << committed
              << " values written, a new value after " << roundsWithNewValue << " kills, "
              << leftovers.size() << " temporary files left behind\n";

    // Temporary files left by killed writers go once they are old enough to
    // be no write in progress.
    for (const fs::path& leftover : leftovers)
        fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(store.write(testing::killTestKey, testing::killTestValue(committed + 1)));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velmora

#endif
