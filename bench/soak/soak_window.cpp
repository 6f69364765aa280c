// The real window, started as the velmora program starts it (autosave
// restored from a private data folder), driven for minutes by Qt events
// drawn at random: corner, surface and zone drags on the editing overlay,
// the keyboard shortcuts, drops of real and broken media files, undo and
// redo, saving and loading project files (a corrupted one among them).
// Prints what it sent, the resident memory after one minute and at the end,
// and whether the autosave reads back as the scene the window holds.
// Needs an X display (Xvfb) and the ffmpeg command (to make the media).
//
//   soak_window [--minutes N] [--seed S] [--max-growth PERCENT] [--only KIND] [--no-teardown]
//
// --only keeps one kind of action (keys, drags, drops, undo, loads, renames,
// clicks), to find which one a memory growth comes with. --no-teardown ends
// the process right after the report, the window still standing: a heap
// profiler attached after the first minute (heaptrack -p) then lists as
// leaked what the run added and still holds.
//
// Exit code: 0 when the run got to the end with no crash screen and an
// autosave that reads back; 1 otherwise, or when --max-growth is given and
// the resident memory grew by more than that between the first minute and
// the end.

#include "soak_keys.hpp"
#include "soak_media.hpp"
#include "soak_support.hpp"

#include "host/allocator_policy.hpp"
#include "host/version_refresh.hpp"
#include "render/output_surface_format.hpp"
#include "geometry/shape_geometry.hpp"
#include "ui/app_session.hpp"
#include "ui/canvas_overlay.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/region_guard.hpp"
#include "ui/theme.hpp"
#include "ui/velmora_application.hpp"

#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::soak;
namespace fs = std::filesystem;

namespace {

struct Options {
    double minutes = 10.0;
    std::uint32_t seed = std::random_device{}();
    std::optional<double> maxGrowthPercent;
    std::string only; // one kind of action: keys, drags, drops, undo, loads, renames, clicks
    bool noTeardown = false;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--minutes" && hasValue) o.minutes = std::atof(argv[++i]);
        else if (a == "--seed" && hasValue) o.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--max-growth" && hasValue) o.maxGrowthPercent = std::atof(argv[++i]);
        else if (a == "--only" && hasValue) o.only = argv[++i];
        else if (a == "--no-teardown") o.noTeardown = true;
        else return std::nullopt;
    }
    if (o.minutes <= 0) return std::nullopt;
    return o;
}

// File dialogs answered by the soak: the answer is chosen when the dialog
// would open.
class SoakDialogs final : public FileDialogs {
public:
    std::function<std::optional<QString>(const QString& title, const FileFilter&)> answerOne;
    std::function<QStringList(const QString& title, const FileFilter&)> answerMany;

    std::optional<QString> savePath(QWidget*, const QString& title, const QString&, const FileFilter& f) override { return answerOne(title, f); }
    std::optional<QString> openPath(QWidget*, const QString& title, const FileFilter& f) override { return answerOne(title, f); }
    QStringList openPaths(QWidget*, const QString& title, const FileFilter& f) override { return answerMany(title, f); }
};

// The main loop's heartbeat; a watchdog thread ends the run when it stops.
std::atomic<long> heartbeat{0};
std::atomic<const char*> lastAction{"start"};

class Soak {
public:
    Soak(AppSession& session, KeyValueStore& storage, SoakDialogs& dialogs, const MediaFiles& media, fs::path projects, std::uint32_t seed,
         std::string only)
        : session_(session), storage_(storage), media_(media), projects_(std::move(projects)), rng_(seed), only_(std::move(only)) {
        dialogs.answerOne = [this](const QString& title, const FileFilter& f) { return answerOne(title, f); };
        dialogs.answerMany = [this](const QString& title, const FileFilter& f) { return answerMany(title, f); };
        for (const Key& k : keyTable()) keyWeights_.push_back(k.weight);
    }

    void run(double minutes);
    int report(double minutes, std::optional<double> maxGrowthPercent);

private:
    MainWindow& window() { return session_.window(); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    bool chance(double p) { return uniform(0, 1) < p; }
    void count(const std::string& kind, int n = 1) { actions_[kind] += n; }
    void wait(int ms) { QTest::qWait(ms); }

    void step();
    void pressKey(const Key& key);
    void rename();
    void undoBurst();
    void drag();
    void drop();
    void load(bool forced = false);
    void answerConfirm();
    void noteCrashes();
    void sampleMemory(double elapsedS);
    void settle();
    void markFirstMinute();
    void reloadFirstMinute();

    std::optional<QString> answerOne(const QString& title, const FileFilter& f);
    QStringList answerMany(const QString& title, const FileFilter& f);
    QStringList someFiles(int n, const char* kind);

    // Points of the output where a press is worth making, in normalised
    // coordinates: a corner of a surface, the inside of a surface, a zone.
    std::pair<Point, const char*> dragStart();
    QWidget* overlayTargetAt(QPoint inWindow);

    AppSession& session_;
    KeyValueStore& storage_;
    const MediaFiles& media_;
    fs::path projects_;
    std::mt19937 rng_;
    std::string only_;
    std::vector<int> keyWeights_;
    QStringList savedProjects_;
    int saveCounter_ = 0;

    std::map<std::string, long> actions_;
    std::map<std::string, long> keys_;
    long droppedReal_ = 0;
    long droppedBroken_ = 0;
    long openedReal_ = 0;
    long openedBroken_ = 0;
    long loadsValid_ = 0;
    long loadsCorrupt_ = 0;
    long loadsCancelled_ = 0;
    long saves_ = 0;
    std::map<QString, long> banners_;
    std::vector<QString> crashes_;
    long residentOneMinuteKb_ = 0;
    long heapOneMinuteKb_ = 0;
    long residentEndOwnSceneKb_ = 0;
    long heapEndOwnSceneKb_ = 0;
    long heapEndKb_ = 0;
    long residentTrimmedKb_ = 0;
    // Threads alive at both measures: each playing video's decoder brings
    // its frame threads and their memory, so a decoder still ending at one
    // measure and not at the other shows here.
    int threadsOneMinute_ = 0;
    int threadsEnd_ = 0;
    std::map<std::string, long> mappingsOneMinute_;
    std::map<std::string, long> mappingsEnd_;
    bool playingAtOneMinute_ = false;
    std::string referenceText_;
    std::optional<QString> reference_;
    std::optional<QString> forcedProject_;
    bool referenceReloaded_ = false;
    long residentEndKb_ = 0;
    long residentMaxKb_ = 0;
    std::vector<std::pair<double, long>> samples_;
};

std::optional<QString> Soak::answerOne(const QString& title, const FileFilter& f) {
    if (forcedProject_) return forcedProject_;
    if (chance(0.1)) return std::nullopt; // cancelled
    if (f.extensions.contains(QStringLiteral("velmora"))) {
        if (title.startsWith(QStringLiteral("Enregistrer"))) {
            ++saves_;
            return QString::fromStdString((projects_ / ("projet-" + std::to_string(++saveCounter_ % 12) + ".velmora")).string());
        }
        if (!savedProjects_.isEmpty() && chance(0.75)) {
            ++loadsValid_;
            return savedProjects_[pick(static_cast<int>(savedProjects_.size()))];
        }
        ++loadsCorrupt_;
        return media_.corruptProject;
    }
    const QStringList one = someFiles(1, "open");
    return one.first();
}

QStringList Soak::answerMany(const QString&, const FileFilter&) {
    if (chance(0.1)) return {};
    return someFiles(1 + pick(3), "open");
}

QStringList Soak::someFiles(int n, const char* kind) {
    const bool dropping = std::strcmp(kind, "drop") == 0;
    QStringList out;
    for (int i = 0; i < n; ++i) {
        const bool real = chance(0.55);
        const QStringList& from = real ? media_.real : media_.broken;
        out << from[pick(static_cast<int>(from.size()))];
        long& counter = dropping ? (real ? droppedReal_ : droppedBroken_) : (real ? openedReal_ : openedBroken_);
        ++counter;
    }
    return out;
}

void Soak::pressKey(const Key& key) {
    ++keys_[key.name];
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus && focus->window() == &window() ? focus : &window();
    sendKey(target, key.key, key.mods);
    // What a saved project file is: the S and Shift+S answers that went
    // through become loadable.
    if (key.key == Qt::Key_S) {
        if (const auto path = window().projectPath(); path && !savedProjects_.contains(*path) && QFileInfo::exists(*path))
            savedProjects_ << *path;
    }
}

void Soak::rename() {
    count("rename");
    sendKey(&window(), Qt::Key_F2);
    wait(30);
    QWidget* field = QApplication::focusWidget();
    if (!field || field->window() != &window()) return;
    typeText(field, QStringLiteral("Mur é%1").arg(pick(100)));
    QWidget* now = QApplication::focusWidget();
    if (now && now->window() == &window()) sendKey(now, chance(0.7) ? Qt::Key_Return : Qt::Key_Escape);
}

void Soak::undoBurst() {
    count("undo/redo burst");
    const int undos = 1 + pick(12);
    for (int i = 0; i < undos; ++i) pressKey({"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, 0});
    const int redos = pick(undos + 1);
    for (int i = 0; i < redos; ++i) pressKey({"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, 0});
}

std::pair<Point, const char*> Soak::dragStart() {
    const Scene& scene = *session_.store().scene();
    const int roll = pick(10);
    if (roll < 5 && !scene.surfaces.empty()) {
        // The active surface most of the time: its corners lie on top.
        SurfacePtr s = session_.store().activeSurface();
        if (!s || chance(0.3)) s = scene.surfaces[pick(static_cast<int>(scene.surfaces.size()))];
        return {cornerOf(s->points, pick(4)), "corner"};
    }
    if (roll < 8 && !scene.surfaces.empty()) {
        const SurfacePtr s = scene.surfaces[pick(static_cast<int>(scene.surfaces.size()))];
        const SurfacePoints& p = s->points;
        const double a = uniform(0.2, 0.8);
        const double b = uniform(0.2, 0.8);
        const Point top{p.p0.x + (p.p1.x - p.p0.x) * a, p.p0.y + (p.p1.y - p.p0.y) * a};
        const Point bottom{p.p3.x + (p.p2.x - p.p3.x) * a, p.p3.y + (p.p2.y - p.p3.y) * a};
        return {{top.x + (bottom.x - top.x) * b, top.y + (bottom.y - top.y) * b}, "surface"};
    }
    if (roll < 9 && !scene.masks.empty()) {
        const ZonePtr z = scene.masks[pick(static_cast<int>(scene.masks.size()))];
        const auto outline = flattenShape(z->shape);
        if (!outline.empty() && chance(0.5)) return {outline[static_cast<std::size_t>(pick(static_cast<int>(outline.size())))], "zone"};
        if (const auto c = shapeCentre(z->shape)) return {*c, "zone"};
    }
    return {{uniform(0, 1), uniform(0, 1)}, "anywhere"};
}

// The overlay, or the handle proxy on it, that a press at this window point
// would reach; nothing when a panel, a button or the welcome card lies over
// the overlay there.
QWidget* Soak::overlayTargetAt(QPoint inWindow) {
    QWidget* overlay = &window().canvasOverlay();
    if (!overlay->isVisible()) return nullptr;
    QWidget* hit = window().childAt(inWindow);
    for (QWidget* w = hit; w; w = w->parentWidget()) {
        if (w == overlay) return hit;
    }
    return nullptr;
}

void Soak::drag() {
    MainWindow& w = window();
    const QSize size = w.canvasOverlay().size();
    if (size.isEmpty()) return;
    auto [start, what] = dragStart();
    const QPoint from(static_cast<int>(start.x * size.width()), static_cast<int>(start.y * size.height()));
    QWidget* target = overlayTargetAt(w.canvasOverlay().mapTo(&w, from));
    if (!target) {
        count("drag skipped (covered)");
        return;
    }
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    if (chance(std::strcmp(what, "surface") == 0 ? 0.6 : 0.15)) mods |= Qt::AltModifier;
    if (chance(0.1)) mods |= Qt::ShiftModifier;
    if (chance(0.08)) {
        count(std::string("double-click ") + what);
        const QPoint at = target->mapFrom(&w.canvasOverlay(), from);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
        return;
    }
    count(std::string("drag ") + what + (mods & Qt::AltModifier ? " (Alt)" : ""));
    QPointer<QWidget> guard(target);
    const QPoint origin = target->mapFrom(&w.canvasOverlay(), QPoint(0, 0));
    QTest::mousePress(target, Qt::LeftButton, mods, from + origin);
    const QPoint to(static_cast<int>(uniform(-0.05, 1.05) * size.width()), static_cast<int>(uniform(-0.05, 1.05) * size.height()));
    const int moves = 1 + pick(12);
    QPoint at = from;
    for (int i = 1; i <= moves && guard; ++i) {
        at = from + (to - from) * i / moves;
        QTest::mouseMove(target, at + origin);
        if (chance(0.3)) wait(16);
    }
    if (guard) QTest::mouseRelease(target, Qt::LeftButton, mods, at + origin);
}

void Soak::drop() {
    MainWindow& w = window();
    const QStringList files = someFiles(1 + (chance(0.2) ? pick(3) : 0), "drop");
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    const QPoint at(pick(w.width()), pick(w.height()));
    count("drop");
    // As Qt delivers a drop: the enter must be accepted for the drop to come.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    if (!enter.isAccepted()) {
        count("drop refused (show mode)");
        return;
    }
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    if (chance(0.05)) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&w, &leave);
        count("drop abandoned");
        return;
    }
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &dropEvent);
}

// "Charger" in the project tab, reached as the user reaches it: panel shown,
// third tab.
void Soak::load(bool forced) {
    MainWindow& w = window();
    if (!w.isEditMode()) pressKey({"Escape", Qt::Key_Escape, Qt::NoModifier, 0});
    if (w.panelCollapsed()) pressKey({"U", Qt::Key_U, Qt::NoModifier, 0});
    QAbstractButton* tab = nullptr;
    for (auto* b : w.findChildren<QAbstractButton*>(QStringLiteral("tabs__tab"))) {
        if (b->accessibleName() == QStringLiteral("Projet")) tab = b;
    }
    if (tab && tab->isVisible()) QTest::mouseClick(tab, Qt::LeftButton);
    auto* button = w.findChild<QAbstractButton*>(QStringLiteral("settings-tab__load"));
    if (!button || !button->isVisible()) {
        if (!forced) count("load skipped (button hidden)");
        return;
    }
    if (!forced) count("load");
    const long before = loadsValid_ + loadsCorrupt_;
    QTest::mouseClick(button, Qt::LeftButton);
    // A scene with changes asks first.
    if (window().confirmDialog().isPending()) {
        if (forced || chance(0.8)) {
            if (auto* yes = window().confirmDialog().findChild<QAbstractButton*>(QStringLiteral("confirm-dialog__confirm"))) QTest::mouseClick(yes, Qt::LeftButton);
            if (!forced) count("confirm: yes");
        } else {
            answerConfirm();
        }
    }
    if (!forced && loadsValid_ + loadsCorrupt_ == before) ++loadsCancelled_;
}

void Soak::answerConfirm() {
    ConfirmDialog& confirm = window().confirmDialog();
    if (!confirm.isPending()) return;
    const bool yes = chance(0.6);
    count(yes ? "confirm: yes" : "confirm: no");
    if (chance(0.5)) {
        const char* name = yes ? "confirm-dialog__confirm" : "confirm-dialog__cancel";
        if (auto* b = confirm.findChild<QAbstractButton*>(QString::fromLatin1(name))) QTest::mouseClick(b, Qt::LeftButton);
    } else {
        QWidget* focus = QApplication::focusWidget();
        sendKey(focus && focus->window() == &window() ? focus : &window(), yes ? Qt::Key_Return : Qt::Key_Escape);
    }
}

// A region that gave way shows its crash screen: noted, then "Relancer
// l'interface" as the user would.
void Soak::noteCrashes() {
    for (auto* guard : window().findChildren<RegionGuard*>()) {
        if (!guard->hasCrashed()) continue;
        QString detail;
        if (auto* label = guard->findChild<QLabel*>(QStringLiteral("crash-screen__detail"))) detail = label->text();
        crashes_.push_back((guard->label().isEmpty() ? QStringLiteral("fenêtre") : guard->label()) + QStringLiteral(" : ") + detail);
        std::fprintf(stderr, "soak_window: crash screen after \"%s\": %s\n", lastAction.load(), crashes_.back().toUtf8().constData());
        if (auto* reload = guard->findChild<QAbstractButton*>(QStringLiteral("crash-screen__reload"))) {
            QTest::mouseClick(reload, Qt::LeftButton);
            wait(100);
        }
        return; // the window was rebuilt
    }
}

void Soak::step() {
    // The share of each kind of action, in percent; --only keeps one.
    static const std::vector<std::pair<std::string, int>> kinds = {
        {"keys", 40}, {"drags", 28}, {"drops", 12}, {"undo", 7}, {"loads", 5}, {"renames", 3}, {"clicks", 5}};
    int roll = pick(100);
    if (!only_.empty()) {
        int from = 0;
        for (const auto& [kind, share] : kinds) {
            if (kind == only_) roll = from + pick(share);
            from += share;
        }
    }
    if (roll < 40) {
        std::discrete_distribution<int> which(keyWeights_.begin(), keyWeights_.end());
        const Key& k = keyTable()[static_cast<std::size_t>(which(rng_))];
        lastAction = k.name;
        count("key");
        pressKey(k);
    } else if (roll < 68) {
        lastAction = "drag";
        drag();
    } else if (roll < 80) {
        lastAction = "drop";
        drop();
    } else if (roll < 87) {
        lastAction = "undo/redo";
        undoBurst();
    } else if (roll < 92) {
        lastAction = "load";
        load();
    } else if (roll < 95) {
        lastAction = "rename";
        rename();
    } else {
        lastAction = "click";
        count("click");
        MainWindow& w = window();
        const QPoint at(pick(w.width()), pick(w.height()));
        if (QWidget* target = overlayTargetAt(at)) QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&w, at));
    }
    // A dialog that opened is answered now or after a few more events.
    if (window().confirmDialog().isPending() && chance(0.7)) answerConfirm();
    const QString banner = window().errorMessage();
    if (!banner.isEmpty()) ++banners_[banner];
}

void Soak::sampleMemory(double elapsedS) {
    const long kb = residentKb();
    samples_.emplace_back(elapsedS, kb);
    residentMaxKb_ = std::max(residentMaxKb_, kb);
}

void Soak::settle() {
    for (int i = 0; i < 3 && window().confirmDialog().isPending(); ++i) answerConfirm();
    wait(2000);
}

// The memory is compared on the same scene: the one of the first minute is
// kept, and loaded again at the end as a project.
void Soak::markFirstMinute() {
    lastAction = "1-minute mark";
    settle();
    residentOneMinuteKb_ = residentKb();
    heapOneMinuteKb_ = heapInUseKb();
    threadsOneMinute_ = threadCount();
    mappingsOneMinute_ = residentByMapping();
    playingAtOneMinute_ = session_.store().state().isPlayingGlobal;
    referenceText_ = sceneToText(*session_.store().scene(), true);
    reference_ = QString::fromStdString((projects_ / "scene-1-min.velmora").string());
    std::ofstream(reference_->toStdString(), std::ios::binary) << referenceText_;
}

void Soak::reloadFirstMinute() {
    lastAction = "reload of the 1-minute scene";
    const std::string wanted = sceneToText(*readSceneText(referenceText_), false);
    for (int attempt = 0; attempt < 5 && sceneToText(*session_.store().scene(), false) != wanted; ++attempt) {
        settle();
        forcedProject_ = reference_;
        load(true);
        forcedProject_.reset();
    }
    referenceReloaded_ = sceneToText(*session_.store().scene(), false) == wanted;
    if (session_.store().state().isPlayingGlobal != playingAtOneMinute_) pressKey({"Space", Qt::Key_Space, Qt::NoModifier, 0});
    settle();
}

void Soak::run(double minutes) {
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    double nextSample = 0.0;
    double nextLine = 60.0;
    while (elapsed() < minutes * 60.0) {
        ++heartbeat;
        step();
        wait(10 + pick(120));
        noteCrashes();
        if (!reference_ && elapsed() >= 60.0) markFirstMinute();
        if (elapsed() >= nextSample) {
            sampleMemory(elapsed());
            nextSample += 5.0;
        }
        if (elapsed() >= nextLine) {
            std::printf("  %4.1f min: resident %ld MB, malloc %ld MB in use of %ld MB, %d threads, %zu surfaces, %zu zones, %zu undo steps\n", elapsed() / 60.0,
                        residentKb() / 1024, heapInUseKb() / 1024, heapHeldKb() / 1024, threadCount(), session_.store().scene()->surfaces.size(), session_.store().scene()->masks.size(),
                        session_.store().state().history.past.size());
            std::fflush(stdout);
            nextLine += 60.0;
        }
    }
    if (!reference_) markFirstMinute(); // a run shorter than a minute
    lastAction = "end";
    settle();
    residentEndOwnSceneKb_ = residentKb();
    heapEndOwnSceneKb_ = heapInUseKb();
    reloadFirstMinute();
    residentEndKb_ = residentKb();
    heapEndKb_ = heapInUseKb();
    threadsEnd_ = threadCount();
    mappingsEnd_ = residentByMapping();
    // What of the growth is freed memory the allocator kept.
    malloc_trim(0);
    residentTrimmedKb_ = residentKb();
    lastAction = "report";
}

int Soak::report(double minutes, std::optional<double> maxGrowthPercent) {
    long total = 0;
    for (const auto& [kind, n] : actions_) total += n;
    std::printf("\nactions sent by kind (%ld):\n", total);
    for (const auto& [kind, n] : actions_) std::printf("  %-28s %ld\n", kind.c_str(), n);
    std::printf("keys:\n ");
    for (const auto& [name, n] : keys_) std::printf(" %s=%ld", name.c_str(), n);
    std::printf("\nfiles dropped: %ld real, %ld broken; opened through O and other dialogs: %ld real, %ld broken\n", droppedReal_,
                droppedBroken_, openedReal_, openedBroken_);
    std::printf("project files: %ld saved (%lld distinct), loads %ld valid, %ld corrupted, %ld cancelled or refused\n", saves_,
                static_cast<long long>(savedProjects_.size()), loadsValid_, loadsCorrupt_, loadsCancelled_);
    std::printf("banner messages seen after an action:\n");
    for (const auto& [text, n] : banners_) std::printf("  %5ld  %s\n", n, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().constData());

    const double ratio = residentOneMinuteKb_ > 0 ? static_cast<double>(residentEndKb_) / residentOneMinuteKb_ : 0.0;
    std::printf("resident memory on the scene of the first minute: %.1f MB after 1 min, %.1f MB after %.1f min (scene reloaded: %s), "
                "ratio %.3f (goal <= 1.10)\n",
                residentOneMinuteKb_ / 1024.0, residentEndKb_ / 1024.0, minutes, yesNo(referenceReloaded_), ratio);
    std::printf("  malloc in use: %.1f MB after 1 min, %.1f MB at the end; on the end's own scene: resident %.1f MB, malloc %.1f MB; "
                "peak resident %.1f MB; threads %d after 1 min, %d at the end\n",
                heapOneMinuteKb_ / 1024.0, heapEndKb_ / 1024.0, residentEndOwnSceneKb_ / 1024.0, heapEndOwnSceneKb_ / 1024.0,
                residentMaxKb_ / 1024.0, threadsOneMinute_, threadsEnd_);
    std::printf("  resident by mapping, 1 min -> end (MB):");
    for (const auto& [kind, kb] : mappingsEnd_) {
        const auto before = mappingsOneMinute_.find(kind);
        std::printf(" %s %.1f -> %.1f", kind.c_str(), before == mappingsOneMinute_.end() ? 0.0 : before->second / 1024.0, kb / 1024.0);
    }
    std::printf("; after malloc_trim at the end: %.1f MB\n", residentTrimmedKb_ / 1024.0);
    std::printf("memory samples (min: MB):");
    for (std::size_t i = 0; i < samples_.size(); i += 12) std::printf(" %.0f:%.0f", samples_[i].first / 60.0, samples_[i].second / 1024.0);
    std::printf("\n");

    const AutosaveCheck autosave = readAutosave(storage_);
    const std::string current = sceneToText(*session_.store().scene(), false);
    const bool same = autosave.scene && sceneToText(*autosave.scene, false) == current;
    std::printf("autosave: present %s, reads back as a project %s, equals the window's scene %s (%zu surfaces, %zu zones)\n",
                yesNo(autosave.present), yesNo(autosave.scene.has_value()), yesNo(same),
                autosave.scene ? autosave.scene->surfaces.size() : 0, autosave.scene ? autosave.scene->masks.size() : 0);
    std::printf("crash screens: %zu\n", crashes_.size());
    for (const QString& c : crashes_) std::printf("  %s\n", c.toUtf8().constData());
    std::printf("process alive at the end: yes\n");

    bool ok = autosave.scene.has_value() && same && crashes_.empty();
    if (maxGrowthPercent && ratio > 1.0 + *maxGrowthPercent / 100.0) {
        std::printf("resident memory grew by more than %.1f %%\n", *maxGrowthPercent);
        ok = false;
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: soak_window [--minutes N] [--seed S] [--max-growth PERCENT] [--only keys|drags|drops|undo|loads|renames|clicks] [--no-teardown]\n");
        return 2;
    }
    returnLargeBlocksToSystem(); // as app/main.cpp does, before any thread
    const fs::path root = makeTempFolder("velmora-soak-window");
    usePrivateDataFolder(root);
    std::mt19937 fileRng(options->seed);
    const MediaFiles media = makeMedia(root / "media", fileRng);
    fs::create_directories(root / "projects");
    std::printf("soak_window: %.1f min, seed %u, folder %s\n", options->minutes, options->seed, root.c_str());
    std::fflush(stdout);

    // A stuck interface thread ends the run with the action it was on.
    std::thread([] {
        long seen = -1;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(60));
            const long now = heartbeat.load();
            if (now == seen) {
                std::fprintf(stderr, "soak_window: the interface has not come back for 60 s (last action: %s)\n", lastAction.load());
                std::abort();
            }
            seen = now;
        }
    }).detach();

    // As app/main.cpp starts the window.
    refreshCachesOnVersionChange();
    useOutputSurfaceFormat();
    VelmoraApplication app(argc, argv);
    app.setStyleSheet(theme::styleSheet());
    KeyValueStore storage;
    SoakDialogs dialogs;
    AppSession session(storage, dialogs, MainWindow::Options{});
    if (!QTest::qWaitForWindowExposed(&session.window())) {
        std::fprintf(stderr, "soak_window: the window did not show\n");
        return 1;
    }
    session.window().activateWindow();
    if (!QTest::qWaitForWindowActive(&session.window())) std::fprintf(stderr, "soak_window: the window is not active; keys go to it all the same\n");
    QTest::qWait(2500); // the splash

    Soak soak(session, storage, dialogs, media, root / "projects", options->seed, options->only);
    soak.run(options->minutes);
    const int status = soak.report(options->minutes, options->maxGrowthPercent);
    std::fflush(stdout);
    if (status == 0) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    } else {
        std::printf("kept for a look: %s\n", root.c_str());
    }
    std::fflush(stdout);
    if (options->noTeardown) _exit(status);
    return status;
}
