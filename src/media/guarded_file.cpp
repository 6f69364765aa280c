/*
 * Opens a path without blocking and reads it in a loop that alternates read attempts with short
 * waits, until bytes, the end, an error, an interruption or the stall limit ends it. The guard is
 * told of the start and end of each wait. readWholeFile() repeats such reads up to a size limit.
 */
#include "media/guarded_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace velmora {

namespace {

// One step of a wait for bytes: short enough that a stop is heard at once.
constexpr int kWaitStepMs = 20;

} // namespace

GuardedFile::GuardedFile(const std::string& path, InputGuard& guard) : guard_(guard) {
    // Without O_NONBLOCK, opening a FIFO waits until a writer opens it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        openError_ = errno;
        return;
    }
    struct stat info {};
    // If fstat() fails the file counts as not regular, so it has no size and refuses seeks.
    if (::fstat(fd_, &info) == 0) regular_ = S_ISREG(info.st_mode);
}

GuardedFile::~GuardedFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::int64_t> GuardedFile::size() const {
    struct stat info {};
    if (!regular_ || ::fstat(fd_, &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

long GuardedFile::read(void* buffer, std::size_t size) {
    using Clock = InputGuard::Clock;
    // Taken once per call, so the stall time covers the whole wait for the next bytes and starts
    // afresh after a read that delivers.
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (guard_.interrupted()) return -EINTR;
        guard_.beginWait(start);
        const ssize_t got = ::read(fd_, buffer, size);
        // Saved before endWait(), which could change errno.
        const int error = errno;
        guard_.endWait();
        if (got > 0) {
            gotBytes_ = true;
            return static_cast<long>(got);
        }
        // A pipe nobody has written to yet reads as ended; one that has
        // given bytes and lost its writer has really ended.
        if (got == 0 && (regular_ || gotBytes_)) return 0;
        if (got < 0 && error == EINTR) continue;
        if (got < 0 && error != EAGAIN && error != EWOULDBLOCK) return -error;
        const std::chrono::duration<double> waited = Clock::now() - start;
        if (waited.count() >= guard_.stallSeconds()) {
            guard_.markTimedOut();
            return -ETIMEDOUT;
        }
        // The same start is passed again, so the pause counts as part of one continuing wait.
        guard_.beginWait(start);
        if (got == 0) {
            ::poll(nullptr, 0, kWaitStepMs); // no writer: poll() would not wait
        } else {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, kWaitStepMs);
        }
        guard_.endWait();
    }
}

std::int64_t GuardedFile::seek(std::int64_t offset, int whence) {
    if (!regular_) return -ESPIPE;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return at < 0 ? -errno : static_cast<std::int64_t>(at);
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, InputGuard& guard, std::int64_t limitBytes) {
    GuardedFile file(path, guard);
    if (!file.isOpen()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (const auto size = file.size()) {
        // A regular file that is too large is refused before any of it is read.
        if (*size > limitBytes) return std::nullopt;
        bytes.reserve(static_cast<std::size_t>(*size));
    }
    std::vector<std::uint8_t> chunk(256 * 1024);
    for (;;) {
        const long got = file.read(chunk.data(), chunk.size());
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        // Checked again because a pipe has no size and a file may grow. With a limit of 1000 and
        // 900 bytes held, 100 more are accepted and 101 refused.
        if (static_cast<std::int64_t>(bytes.size()) + got > limitBytes) return std::nullopt;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    bytes.shrink_to_fit();
    return bytes;
}

} // namespace velmora
