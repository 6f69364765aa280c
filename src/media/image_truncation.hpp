#pragma once

// Files cut short. Some decoders show what they got of a cut file and fill
// the rest (grey for JPEG, transparent or black for GIF and BMP); a file that
// ends before its first picture does is reported as undecodable instead. PNG,
// WebP and AVIF decoders already refuse such files, so they are never cut
// short here.
//
// Threading: any thread; reads only the device it is given.

#include "media/image_decoder.hpp"

class QIODevice;

namespace velmora {

// True when the JPEG, GIF or bitmap in `file` (read from its current
// position, which moves) ends before its first picture does.
bool endsBeforeFirstPicture(QIODevice& file, ImageFileFormat format);

} // namespace velmora
