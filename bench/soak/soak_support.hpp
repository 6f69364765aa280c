#pragma once

// What both soak programs share: the private data folder, the resident
// memory read-out, and reading the stored autosave back the way a start
// does.

#include "host/key_value_store.hpp"
#include "scene/scene_file.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <string>

namespace velmora::soak {

// Resident memory of this process in KiB, from /proc/self/statm (its second
// field counts pages).
inline long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) return 0;
    return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

// Threads of this process, from /proc/self/status.
inline int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

// Bytes the allocator holds from the system (every arena and the mapped
// blocks), in KiB: in use or free.
inline long heapHeldKb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.arena + info.hblkhd) / 1024);
}

// Bytes handed out by malloc and not freed yet, in KiB, every arena and the
// mapped blocks included: what a leak grows, where the resident figure also
// holds freed memory the allocator keeps.
inline long heapInUseKb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Resident KiB by kind of mapping, from /proc/self/smaps: "heap" (the main
// arena), "anonymous" (thread arenas, large blocks, driver buffers),
// "files" (libraries and mapped files), "other" (stacks, shared memory...).
inline std::map<std::string, long> residentByMapping() {
    std::map<std::string, long> out;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::string kind = "other";
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        const bool header = std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
                            line.find(':') > line.find(' ');
        if (header) {
            // address perms offset dev inode [path]
            std::istringstream fields(line);
            std::string address, perms, offset, dev, inode, path;
            fields >> address >> perms >> offset >> dev >> inode;
            std::getline(fields >> std::ws, path);
            if (path.empty()) kind = "anonymous";
            else if (path == "[heap]") kind = "heap";
            else if (path[0] == '/') kind = "files";
            else kind = "other";
        } else if (line.rfind("Rss:", 0) == 0) {
            out[kind] += std::atol(line.c_str() + 4);
        }
    }
    return out;
}

// A fresh folder under the system's temporary folder.
inline std::filesystem::path makeTempFolder(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return pattern;
}

// The per-user data folder of every Velmora started from here (this process
// and its children): `root`/data. The user's own autosave stays untouched.
inline std::filesystem::path usePrivateDataFolder(const std::filesystem::path& root) {
    const auto data = root / "data";
    std::filesystem::create_directories(data);
    setenv("LOCALAPPDATA", data.c_str(), 1);
    return data;
}

struct AutosaveCheck {
    bool present = false;
    std::optional<Scene> scene; // set when the text reads back as a project
    std::string text;
};

// The stored autosave, read as the next start reads it.
inline AutosaveCheck readAutosave(const KeyValueStore& storage) {
    AutosaveCheck check;
    if (auto text = storage.read(kAutosaveKey)) {
        check.present = true;
        check.text = std::move(*text);
        check.scene = readSceneText(check.text);
    }
    return check;
}

inline const char* yesNo(bool b) { return b ? "yes" : "no"; }

} // namespace velmora::soak
