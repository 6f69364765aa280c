#pragma once

// The one thread where every Qt audio object of the program lives: the
// output's sink and the microphone's source.
//
// Qt 6.4's PulseAudio back-end keeps a single connection to the sound server,
// owned by the thread of the first audio object made. When the server goes
// away, it tells the streams, then frees the connection at once. A stream on
// that thread closes before the connection goes; a stream on another thread
// hears of it later and may still be closing its stream while the connection
// is freed under it, which aborts the whole program inside libpulse. So the
// sink and the source share this thread, and the mixer (made first) puts the
// connection on it. Opening a source blocks its thread until the server has
// set the stream up, which would hold the sink's refills back: the
// microphone opens its source on a thread of its own and moves it here once
// open (mic_capture.hpp).
//
// Threading: soundThread() from any thread but the sound thread. The thread
// runs while anyone holds it; the last holder to let go waits for it to end,
// so it must not be the sound thread itself. An object moved onto it is
// moved back to its owner's thread (from the sound thread) before the owner
// deletes it.

#include <QThread>

#include <memory>

namespace velmora {

// The running sound thread, started when nobody holds one.
std::shared_ptr<QThread> soundThread();

} // namespace velmora
