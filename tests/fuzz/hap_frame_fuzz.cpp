// One HAP frame read for a picture whose size the first two bytes choose
// (1 to 256 pixels a side), the rest being the packet. Every block byte a
// frame claims to hold is read, as the texture upload would.

#include "fuzz_input.hpp"

#include "media/hap_frame.hpp"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int width = 1 + data[0];
    const int height = 1 + data[1];
    HapFrame frame;
    if (readHapFrame(fuzz::bytesOf(data + 2, size - 2), width, height, frame) != HapFrameError::None) {
        if (!frame.blocks.empty()) fuzz::finding("a refused frame left blocks behind");
        return 0;
    }
    if (frame.blocks.size() != hapTextureBytes(frame.format, width, height))
        fuzz::finding("the blocks do not cover the picture");
    fuzz::touchRows(frame.blocks.data(), 0, 1, frame.blocks.size());
    return 0;
}
