// How fast the window answers a person while its output is costly to draw.
// The demonstration scene (three generator surfaces) in the real window at
// 1920 × 1080, against the same scene made of still pictures, in one run:
//   key:  a digit key pressed (posted from another thread at a random
//         moment, as the X server would deliver it) to the window's first
//         finished frame (frameSwapped) showing the new selection;
//   move: a pointer move of a corner drag to the first finished frame with
//         the corner moved.
// Median and worst over the tries, the ratios demonstration / still
// pictures, and the generators' frames per second with nobody touching
// anything. The demonstration is also run the old way, generators drawn on
// the interface thread, for the figures before the render thread.
// Run under Xvfb: bench/interaction_latency.sh [--tries N] [--before-tries N] [--rounds N]

#include "window_bench_support.hpp"
#include "render/output_surface_format.hpp"
#include "scene/scene_factories.hpp"
#include "scene/scene_store.hpp"
#include "ui/canvas_overlay.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/main_window.hpp"
#include "ui/output_view.hpp"
#include "ui/theme.hpp"
#include "ui/velmora_application.hpp"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

enum class Variant { Demonstration, DemonstrationBefore, StillPictures };

const char* nameOf(Variant v) {
    switch (v) {
    case Variant::Demonstration: return "demonstration, render thread";
    case Variant::DemonstrationBefore: return "demonstration, interface thread (before)";
    case Variant::StillPictures: return "still pictures";
    }
    return "";
}

// The demonstration scene with each generator replaced by a still picture of
// its render size.
Scene stillScene(const QString& folder) {
    Scene scene = demoScene();
    int i = 0;
    for (auto& s : scene.surfaces) {
        const int w = static_cast<int>(s->source->params.renderWidth);
        const int h = static_cast<int>(s->source->params.renderHeight);
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, (i * 90) % 256));
        }
        const QString path = folder + QStringLiteral("/still-%1.png").arg(i++);
        image.save(path);
        Surface copy = *s;
        copy.source = std::make_shared<const SurfaceSource>(imageSource(path.toStdString()));
        s = std::make_shared<const Surface>(copy);
    }
    return scene;
}

void runFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool runUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

struct Figures {
    double median = 0.0;
    double worst = 0.0;
    int timeouts = 0;
};

Figures summarise(std::vector<double> ms, int timeouts) {
    Figures f;
    f.timeouts = timeouts;
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2.0;
    f.worst = ms.back();
    return f;
}

struct Result {
    std::vector<double> keys, moves; // milliseconds
    int keyTimeouts = 0, moveTimeouts = 0;
    std::vector<double> generatorFps; // per generator surface, one figure per round
    std::vector<double> outputFps;    // finished frames of the window
    void add(const Result& r) {
        keys.insert(keys.end(), r.keys.begin(), r.keys.end());
        moves.insert(moves.end(), r.moves.begin(), r.moves.end());
        keyTimeouts += r.keyTimeouts;
        moveTimeouts += r.moveTimeouts;
        generatorFps.insert(generatorFps.end(), r.generatorFps.begin(), r.generatorFps.end());
        outputFps.insert(outputFps.end(), r.outputFps.begin(), r.outputFps.end());
    }
    Figures key() const { return summarise(keys, keyTimeouts); }
    Figures move() const { return summarise(moves, moveTimeouts); }
    double fps() const { return summarise(generatorFps, 0).median; }
    double windowFps() const { return summarise(outputFps, 0).median; }
};

// One input posted from another thread after a random pause; the time from
// the post to the first finished frame after `changed()` became true.
class Prober {
public:
    Prober(OutputView& output, std::uint32_t seed) : rng_(seed) {
        QObject::connect(&output, &OutputView::frameDrawn, &output, [this] {
            ++swaps_;
            if (armed_ && !done_ && changed_ && changed_()) {
                done_ = true;
                elapsedMs_ = std::chrono::duration<double, std::milli>(Clock::now() - posted_.load()).count();
            }
        });
    }
    long swaps() const { return swaps_; }

    // `post` runs on the other thread and must only call postEvent.
    std::optional<double> probe(std::function<void()> post, std::function<bool()> changed) {
        changed_ = std::move(changed);
        done_ = false;
        // Armed before the post: nothing has changed before it.
        armed_ = true;
        const int pauseMs = std::uniform_int_distribution<int>(40, 260)(rng_);
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            posted_.store(Clock::now());
            post();
        });
        // The interface runs as usual meanwhile.
        const bool ok = runUntil([&] { return done_; }, 5'000 + pauseMs);
        poster.join();
        armed_ = false;
        if (!ok) return std::nullopt;
        return elapsedMs_;
    }

private:
    std::mt19937 rng_;
    std::function<bool()> changed_;
    std::atomic<Clock::time_point> posted_{};
    bool armed_ = false;
    bool done_ = false;
    double elapsedMs_ = 0.0;
    long swaps_ = 0;
};

Result measure(Variant variant, int tries, const QString& folder) {
    NoDialogs dialogs;
    SceneStore store(variant == Variant::StillPictures ? stillScene(folder) : demoScene());
    MainWindow::Options options{false, false};
    options.generatorsOnInterfaceThread = variant == Variant::DemonstrationBefore;
    // As the program starts: the generators in a context of their own from the start.
    options.earlyGenerators = !options.generatorsOnInterfaceThread;
    MainWindow window(store, dialogs, options);
    window.resize(1920, 1080);
    window.outputView().offerGeneratorContext();
    window.show();
    OutputView& output = window.outputView();
    auto* overlay = window.findChild<CanvasOverlay*>(QStringLiteral("canvas-overlay"));
    Result result;
    const bool ready = runUntil([&] {
        const auto stats = output.compositorStats();
        if (!stats || !overlay || !overlay->isVisible()) return false;
        return variant == Variant::StillPictures ? stats->bySourceType.image == 3 : stats->bySourceType.video == 3;
    }, 30'000);
    if (!ready) {
        std::fprintf(stderr, "%s: the output never showed its three surfaces\n", nameOf(variant));
        return result;
    }
    runFor(1000); // past the first frames' programs being built

    Prober prober(output, 7);
    // Nobody touches anything: how fast the pictures move.
    {
        const long frames0 = output.generatorFramesDrawn();
        const long swaps0 = prober.swaps();
        QElapsedTimer t;
        t.start();
        runFor(4000);
        const double seconds = static_cast<double>(t.elapsed()) / 1000.0;
        result.generatorFps.push_back(static_cast<double>(output.generatorFramesDrawn() - frames0) / 3.0 / seconds);
        result.outputFps.push_back(static_cast<double>(prober.swaps() - swaps0) / seconds);
    }

    // Digit keys: rows 1, 2, 3 in turn, each a different surface.
    std::vector<double>& keys = result.keys;
    int& keyTimeouts = result.keyTimeouts;
    for (int i = 0; i < tries; ++i) {
        const auto before = store.scene()->activeSurfaceId;
        const int key = Qt::Key_1 + (i % 3);
        const auto ms = prober.probe(
            [&window, key] {
                QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                                   QString(QChar('1' + (key - Qt::Key_1)))));
                QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier,
                                                                   QString(QChar('1' + (key - Qt::Key_1)))));
            },
            [&] { return store.scene()->activeSurfaceId != before; });
        if (ms) {
            keys.push_back(*ms);
        } else {
            ++keyTimeouts;
        }
    }

    // A corner drag: the bottom right corner of the right surface, clear of
    // the floating panel, back and forth by 24 px.
    const std::string right = store.scene()->surfaces.back()->id;
    store.dispatch(action::SetActiveSurface{right});
    runFor(300);
    const Point p2 = store.scene()->surfaces.back()->points.p2;
    const QPointF start(p2.x * overlay->width(), p2.y * overlay->height());
    QMouseEvent press(QEvent::MouseButtonPress, start, overlay->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &press);
    std::vector<double>& moves = result.moves;
    int& moveTimeouts = result.moveTimeouts;
    for (int i = 0; i < tries; ++i) {
        const Point before = store.scene()->surfaces.back()->points.p2;
        const QPointF at = start + QPointF(i % 2 ? 0.0 : -24.0, i % 2 ? 0.0 : -12.0);
        const QPointF global = overlay->mapToGlobal(at);
        const auto ms = prober.probe(
            [overlay, at, global] {
                QCoreApplication::postEvent(overlay, new QMouseEvent(QEvent::MouseMove, at, global, Qt::NoButton,
                                                                     Qt::LeftButton, Qt::NoModifier));
            },
            [&] {
                const Point now = store.scene()->surfaces.back()->points.p2;
                return now.x != before.x || now.y != before.y;
            });
        if (ms) {
            moves.push_back(*ms);
        } else {
            ++moveTimeouts;
        }
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, overlay->mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &release);
    return result;
}

void print(Variant v, const Result& r) {
    const Figures key = r.key(), move = r.move();
    std::printf("%-42s tries %3zu | key median %7.1f ms worst %7.1f ms | move median %7.1f ms worst %7.1f ms | "
                "generators %5.2f frames/s each, window %5.1f frames/s",
                nameOf(v), r.keys.size() + static_cast<std::size_t>(r.keyTimeouts), key.median, key.worst, move.median,
                move.worst, r.fps(), r.windowFps());
    if (key.timeouts || move.timeouts) std::printf(" | %d key and %d move tries unanswered after 5 s", key.timeouts, move.timeouts);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    int tries = 50;
    int beforeTries = 12;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--tries") == 0) tries = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--before-tries") == 0) beforeTries = std::max(0, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    velmora::useOutputSurfaceFormat();
    VelmoraApplication app(argc, argv);
    app.setStyleSheet(theme::styleSheet());
    QTemporaryDir folder;

    // The variants take turns, a share of the tries each round, so that a
    // change in the machine's load meanwhile weighs on all of them alike.
    Result still, demo, before;
    const auto share = [rounds](int total, int round) { return total / rounds + (round < total % rounds ? 1 : 0); };
    for (int round = 0; round < rounds; ++round) {
        still.add(measure(Variant::StillPictures, share(tries, round), folder.path()));
        demo.add(measure(Variant::Demonstration, share(tries, round), folder.path()));
        if (share(beforeTries, round) > 0) before.add(measure(Variant::DemonstrationBefore, share(beforeTries, round), folder.path()));
    }
    print(Variant::StillPictures, still);
    print(Variant::Demonstration, demo);
    if (beforeTries > 0) print(Variant::DemonstrationBefore, before);

    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nratio demonstration / still pictures (median): key %.2f, move %.2f (goal <= 1.5, and median < 100 ms)\n",
                ratio(demo.key().median, still.key().median), ratio(demo.move().median, still.move().median));
    std::printf("ratio demonstration / still pictures (worst):  key %.2f, move %.2f\n",
                ratio(demo.key().worst, still.key().worst), ratio(demo.move().worst, still.move().worst));
    if (beforeTries > 0) {
        std::printf("generator frames per second, before -> after: %.2f -> %.2f (x%.2f)\n", before.fps(), demo.fps(),
                    ratio(demo.fps(), before.fps()));
        std::printf("key median, before -> after: %.0f ms -> %.0f ms\n", before.key().median, demo.key().median);
    }
    return 0;
}
