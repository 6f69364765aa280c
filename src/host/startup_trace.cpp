/*
 * Measures time from this library's static initialisation and prints marks to stderr. mark() first
 * asks enabled(), which reads the environment on its first call only, then formats its line under
 * a shared lock.
 */
#include "host/startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace velmora::startupTrace {

namespace {

// Static initialisation: as near to the launch as this program can see.
const auto loadedAt = std::chrono::steady_clock::now();

bool readFlag() {
    const char* value = std::getenv("VELMORA_TRACE_STARTUP");
    return value && std::strcmp(value, "1") == 0;
}

std::mutex& lineLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

bool enabled() {
    static const bool on = readFlag();
    return on;
}

double elapsedMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadedAt).count();
}

void mark(std::string_view what) {
    if (!enabled()) return;
    // The time is taken before the lock, so waiting for another thread's line is not counted.
    const double at = elapsedMs();
    const std::lock_guard<std::mutex> hold(lineLock());
    std::fprintf(stderr, "Velmora : démarrage %.1f ms : %.*s\n", at, static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
}

} // namespace velmora::startupTrace
