#pragma once
// The V4L2 video inputs of the machine (cameras, capture cards, loopback
// devices that other programs feed): the character devices /dev/videoN, with
// the name the driver gives them. No FFmpeg, no Qt.

#include <string>
#include <vector>

namespace velmora {

struct LiveDevice {
    std::string path; // /dev/videoN
    std::string name; // the driver's name; empty when it gives none
};

// In the order of their numbers. The folders are parameters for tests.
std::vector<LiveDevice> listLiveDevices(const std::string& devFolder = "/dev",
                                        const std::string& sysFolder = "/sys/class/video4linux");

} // namespace velmora
