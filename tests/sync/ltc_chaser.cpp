// One instance of the program's chase in a process of its own, for the
// two-instance test: the timecode input on a capture device, the chase, and
// a video player kept on it, as the window does. Prints "seconds index"
// (steady clock, the picture shown) every 20 ms for the given seconds.
//   ltc_chaser DEVICE CLIP SECONDS

#include "audio/io/audio_output_mixer.hpp"
#include "media/player_follow.hpp"
#include "media/video_player.hpp"
#include "sync/io/ltc_input.hpp"
#include "sync/ltc_chase.hpp"
#include "video_fixtures.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

double steadyNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    QCoreApplication app(argc, argv);
    AudioOutputMixer mixer; // the program's output first, as in the window
    LtcInput input;
    LtcChase chase;
    VideoPlayer player(argv[2], nullptr);
    player.setLoop(true);
    QObject::connect(&input, &LtcInput::frameRead,
                     [&](const LtcReading& r, double at) { chase.frameRead(r.timecode, r.rate, at); });
    input.start(QString::fromUtf8(argv[1]));
    const double end = steadyNow() + std::atof(argv[3]);
    double last = steadyNow();
    double lastPrint = 0.0;
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    QObject::connect(&step, &QTimer::timeout, [&] {
        const double now = steadyNow();
        if (now > end) app.quit();
        const LtcChase::State s = chase.step(now);
        if (s.position && s.playing) {
            player.setPlaying(true);
            followPosition(player, *s.position, s.jumped, true, framesPerSecond(*s.rate), now - last);
        } else if (!s.playing) {
            player.setPlaying(false);
        }
        last = now;
        player.update();
        if (now - lastPrint >= 0.02 && player.currentFrame() && s.playing) {
            lastPrint = now;
            std::printf("%.6f %d\n", now, testmedia::frameIndex(*player.currentFrame()));
            std::fflush(stdout);
        }
    });
    step.start(4);
    return app.exec();
}
