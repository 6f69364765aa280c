/*
 * Scans the device folder for videoN character devices, pairs each with its number and its
 * driver's name, and returns them sorted by that number.
 */
#include "media/live_devices.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace velmora {

std::vector<LiveDevice> listLiveDevices(const std::string& devFolder, const std::string& sysFolder) {
    namespace fs = std::filesystem;
    std::vector<std::pair<long, LiveDevice>> found;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(devFolder, error)) {
        const std::string file = entry.path().filename().string();
        // Leaves one to seven digits after "video", which std::stol below can always hold.
        if (!file.starts_with("video") || file.size() == 5 || file.size() > 12) continue;
        const std::string digits = file.substr(5);
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) continue;
        LiveDevice device{"/dev/" + file, {}};
        std::ifstream name(fs::path(sysFolder) / file / "name");
        // If the name file cannot be read, the name stays empty and the device is still listed.
        std::getline(name, device.name);
        found.emplace_back(std::stol(digits), std::move(device));
    }
    // Compared as numbers, video2 comes before video10.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LiveDevice> devices;
    for (auto& [number, device] : found) devices.push_back(std::move(device));
    return devices;
}

} // namespace velmora
