/*
 * Turns one packet into a frame of texture blocks by running readHapFrame into a scratch frame
 * kept between calls, then moving the blocks into a new picture. A refused packet yields null and
 * raises the counter, whose first step alone prints a message.
 */
#include "media/hap_block_reader.hpp"

extern "C" {
#include <libavcodec/packet.h>
}

#include <iostream>

namespace velmora {

namespace {

const char* describe(HapFrameError e) {
    switch (e) {
    case HapFrameError::Truncated: return "image tronquée";
    case HapFrameError::UnknownFormat: return "format de texture inconnu";
    case HapFrameError::BadChunkTable: return "table des morceaux incohérente";
    case HapFrameError::ChunkOutOfBounds: return "morceau hors de l'image";
    case HapFrameError::BadCompression: return "compression Snappy illisible";
    case HapFrameError::WrongSize: return "taille de texture fausse";
    case HapFrameError::None: break;
    }
    return "";
}

} // namespace

std::unique_ptr<VideoFrame> HapBlockReader::read(const AVPacket& packet) {
    // A packet without data becomes an empty span, which readHapFrame refuses as Truncated.
    const std::span<const std::uint8_t> bytes(packet.data, packet.data ? static_cast<std::size_t>(packet.size) : 0);
    const HapFrameError error = readHapFrame(bytes, width_, height_, scratch_);
    if (error != HapFrameError::None) {
        if (refused_++ == 0) std::cerr << "Vidéo HAP : image endommagée ignorée (" << describe(error) << ").\n";
        return nullptr;
    }
    BlockPicture picture;
    // YCoCg blocks share the DXT5 layout, so they travel as Dxt5 and the ycocg flag alone tells
    // the two apart.
    picture.format = scratch_.format == HapTextureFormat::Dxt1 ? BlockTextureFormat::Dxt1 : BlockTextureFormat::Dxt5;
    picture.ycocg = scratch_.format == HapTextureFormat::YCoCgDxt5;
    picture.width = width_;
    picture.height = height_;
    picture.bytes = std::move(scratch_.blocks);
    return std::make_unique<VideoFrame>(std::move(picture));
}

} // namespace velmora
