#pragma once
// Decodes a soundtrack file and runs the offline analysis on it, streaming:
// only the current packet and the analyser's window are held in memory,
// whatever the length of the track.
//
// Threading: runs entirely on the calling thread (a worker thread in the
// program); `progress` is called on that thread.

#include "audio/soundtrack_analysis.hpp"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace velmora {

// Null when `stop` was requested before the end. Throws AudioDecodeError when
// the file has no decodable audio, including a stream that decodes to nothing.
std::shared_ptr<const SoundtrackAnalysis> analyseAudioFile(const std::string& path,
                                                           double frameRate = kSoundtrackFrameRate,
                                                           std::stop_token stop = {},
                                                           const std::function<void(double)>& progress = {});

} // namespace velmora
