#pragma once

// A local file read so that no read waits for ever: pipes, FIFOs and devices
// are opened without blocking and waited on in short steps; regular files are
// read as usual, with the wait recorded in the guard so that a read stuck in
// the system shows as stalled. Internal to src/media.
//
// Threading: a GuardedFile belongs to the thread that reads it; its guard may
// be interrupted from any thread.

#include "media/input_guard.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class GuardedFile {
public:
    // Opens `path` for reading; check isOpen() (and openError()).
    GuardedFile(const std::string& path, InputGuard& guard);
    ~GuardedFile();
    GuardedFile(const GuardedFile&) = delete;
    GuardedFile& operator=(const GuardedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int openError() const { return openError_; } // an errno value
    // A regular file: sized and seekable.
    bool regular() const { return regular_; }
    std::optional<std::int64_t> size() const;

    // Bytes read (> 0), 0 at the end, or a negative errno: -EINTR once the
    // guard is interrupted, -ETIMEDOUT when nothing came for the guard's
    // stall time.
    long read(void* buffer, std::size_t size);
    // The new position, or a negative errno (-ESPIPE on a pipe).
    std::int64_t seek(std::int64_t offset, int whence);

private:
    InputGuard& guard_;
    int fd_ = -1;
    int openError_ = 0;
    bool regular_ = false;
    bool gotBytes_ = false;
};

// The whole file in memory, or nothing when it cannot be opened or read, is
// larger than `limitBytes`, or the guard stops it (see InputGuard).
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, InputGuard& guard, std::int64_t limitBytes);

} // namespace velmora
