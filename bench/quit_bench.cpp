// Quitting: from the confirmed "Quitter" to the end of the program's process
// (the window closed, the session with its autosave written, the players,
// the generators' render thread and the sound output gone), for the program
// on the demonstration scene with a video playing, against a bare Qt window
// with an OpenGL view closed and destroyed, in the same run. A
// private PulseAudio server stands for the machine's sound server (package
// pulseaudio); without one, Qt's sound output gives up at once and the
// figures miss its wait.
//   quit_bench [--rounds N] [--no-sound-server]   (under Xvfb)

#include "window_bench_support.hpp"
#include "host/key_value_store.hpp"
#include "private_sound_server.hpp"
#include "render/output_surface_format.hpp"
#include "scene/scene_factories.hpp"
#include "ui/app_session.hpp"
#include "ui/confirm_dialog.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"
#include "ui/velmora_application.hpp"
#include "video_fixtures.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Times {
    double closeMs = 0;    // close() itself, on the confirmed answer
    double teardownMs = 0; // then everything else, to the end of the process
    double total() const { return closeMs + teardownMs; }
};

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The program's quit, in a process of its own built as velmora's main()
// builds it: the demonstration scene (its generators) with a video surface
// playing, then "Quitter" answered yes; the process ends as main() returns.
// Prints the moment of the answer and of the end of the window's close.
int velmoraChild(int argc, char** argv, const std::string& video, const std::string& soundtrack) {
    useOutputSurfaceFormat();
    VelmoraApplication app(argc, argv);
    app.setStyleSheet(theme::styleSheet());
    KeyValueStore storage;
    NoDialogs dialogs;
    MainWindow::Options options;
    options.deferPanel = true;
    options.earlyGenerators = true;
    AppSession session(storage, dialogs, options);
    MainWindow& window = session.window();
    Surface s = newSurface("clip", "Clip", true, placementPoints(3));
    s.source = std::make_shared<const SurfaceSource>(videoSource(video));
    s.pristine = false;
    session.store().dispatch(action::AddSurface{s});
    if (soundtrack == "mic") {
        AudioPatch audio;
        audio.source = std::string("mic");
        session.store().dispatch(action::SetSceneAudio{audio});
    } else if (soundtrack != "-") {
        AudioPatch audio;
        audio.path = std::optional<std::string>(soundtrack);
        audio.name = std::optional<std::string>("bande-son.mp3");
        audio.source = std::string("file");
        session.store().dispatch(action::SetSceneAudio{audio});
    }
    session.store().dispatch(action::SetPlayingGlobal{true});
    QTimer::singleShot(3000, &window, [&window] {
        window.quit();
        std::printf("answer %.3f\n", nowMs());
        std::fflush(stdout);
        window.confirmDialog().answer(true);
        std::printf("closed %.3f\n", nowMs());
        std::fflush(stdout);
    });
    const int rc = app.exec();
    std::fprintf(stderr, "T exec returned %.3f\n", nowMs());
    return rc;
}

// Runs the child and takes the times from its answer to its close, and to
// its end.
Times quitVelmora(const char* self, const std::string& video, const std::string& soundtrack) {
    QTemporaryDir data;
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        setenv("LOCALAPPDATA", data.path().toUtf8().constData(), 1);
        execl(self, self, "--child", video.c_str(), soundtrack.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    const double ended = nowMs();
    close(fds[0]);
    double answer = 0, closed = 0;
    if (const auto a = out.find("answer "); a != std::string::npos) answer = std::atof(out.c_str() + a + 7);
    if (const auto c = out.find("closed "); c != std::string::npos) closed = std::atof(out.c_str() + c + 7);
    if (answer == 0 || closed == 0) {
        std::printf("the program did not quit as expected:\n%s\n", out.c_str());
        std::exit(1);
    }
    return {closed - answer, ended - closed};
}

// The reference: a plain window holding an OpenGL view, shown, closed and
// destroyed.
Times quitBare() {
    auto window = std::make_unique<QWidget>();
    auto* view = new QOpenGLWidget(window.get());
    view->resize(1280, 800);
    window->resize(1280, 800);
    window->show();
    runFor(2500);
    Times t;
    QElapsedTimer clock;
    clock.start();
    window->close();
    t.closeMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    window.reset();
    t.teardownMs = clock.nsecsElapsed() / 1e6;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return velmoraChild(argc, argv, argv[2], argv[3]);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    testaudio::PrivateSoundServer server;
    server.addPipeSource("micro"); // a capture device for the microphone case
    // --no-sound-server: as on a machine without one.
    const bool wantSound = !(argc > 1 && std::strcmp(argv[argc - 1], "--no-sound-server") == 0);
    const bool sound = wantSound && server.start();
    if (sound) {
        qputenv("PULSE_SERVER", QByteArray("unix:") + server.socketPath().c_str());
        qputenv("XDG_RUNTIME_DIR", server.runtimeFolder().c_str());
        qputenv("PULSE_RUNTIME_PATH", (server.runtimeFolder() + "/pulse").c_str());
    } else {
        std::printf("no private sound server (%s): Qt's sound output is not waited for\n", server.why().c_str());
    }
    useOutputSurfaceFormat();
    VelmoraApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    testmedia::TempFolder folder;
    const std::string video = folder.file("clip.mp4");
    if (!testmedia::makeIndexedVideo(folder, video, "-c:v libx264 -pix_fmt yuv420p -g 30", 300, 30, true)) {
        std::printf("could not make the video fixture (ffmpeg)\n");
        return 1;
    }

    // A 20-minute soundtrack: its analysis is still running when the program quits.
    const std::string soundtrack = folder.file("bande-son.mp3");
    if (!testmedia::ffmpeg("-f lavfi -i " + testmedia::quoted("sine=frequency=220:sample_rate=44100:duration=1200") +
                           " -c:a libmp3lame -b:a 64k " + testmedia::quoted(soundtrack))) {
        std::printf("could not make the soundtrack fixture (ffmpeg)\n");
        return 1;
    }
    const struct {
        const char* what;
        std::string soundtrack;
    } cases[] = {{"video playing", "-"}, {"video playing, soundtrack being analysed", soundtrack},
                 {"video playing, microphone listened to", "mic"}};
    for (const auto& c : cases) {
        std::vector<double> velmoraClose, velmoraTeardown, velmoraTotal, bareTotal;
        for (int r = 0; r < rounds; ++r) {
            const Times v = quitVelmora(argv[0], video, c.soundtrack);
            const Times b = quitBare();
            velmoraClose.push_back(v.closeMs);
            velmoraTeardown.push_back(v.teardownMs);
            velmoraTotal.push_back(v.total());
            bareTotal.push_back(b.total());
        }
        const double v = median(velmoraTotal);
        const double b = median(bareTotal);
        std::printf("quit (%s), median of %d: velmora %.1f ms (close %.1f, then to the end %.1f), bare window %.1f ms, "
                    "ratio %.1f\n",
                    c.what, rounds, v, median(velmoraClose), median(velmoraTeardown), b, b > 0 ? v / b : 0.0);
    }
    return 0;
}
