/*
 * Records start-up moments in the trace from two sources: the main window's native handle for its
 * first exposure, and the output view's frameDrawn signal for the frames. The constructor counts
 * the surfaces that have something to show, and onFrameDrawn() compares the drawn surfaces with
 * that count, deleting the probe once it is reached.
 */
#include "ui/startup_probe.hpp"

#include "host/startup_trace.hpp"
#include "render/program_binary_cache.hpp"
#include "ui/main_window.hpp"
#include "ui/output_view.hpp"

#include <QEvent>

#include <string>

namespace velmora {

StartupProbe::StartupProbe(MainWindow& window, const Scene& scene) : QObject(&window), window_(window) {
    for (const auto& s : scene.surfaces) {
        if (s->visible && s->source->kind != SourceKind::None) ++expectedSurfaces_;
    }
    handle_ = window.windowHandle();
    if (handle_) handle_->installEventFilter(this);
    connect(&window.outputView(), &OutputView::frameDrawn, this, &StartupProbe::onFrameDrawn);
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event) {
    if (!exposed_ && watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed()) {
        exposed_ = true;
        startupTrace::mark("fenêtre visible");
        handle_->removeEventFilter(this);
    }
    return QObject::eventFilter(watched, event);
}

void StartupProbe::onFrameDrawn() {
    if (!firstFrame_) {
        firstFrame_ = true;
        startupTrace::mark("première image dessinée");
    }
    const auto stats = window_.outputView().compositorStats();
    // The count dates from construction. With none expected, the first frame that has statistics
    // is enough.
    if (!stats || stats->surfacesDrawn < expectedSurfaces_) return;
    startupTrace::mark("première image de la scène (" + std::to_string(stats->surfacesDrawn) + " surfaces)");
    if (const auto cache = ProgramBinaryCache::installed()) {
        const auto c = cache->stats();
        startupTrace::mark("programmes OpenGL : " + std::to_string(c.loaded) + " repris du cache, " +
                           std::to_string(c.stored) + " écrits dans le cache, " + std::to_string(c.dropped) + " écartés");
    }
    // deleteLater() acts only once control is back in the event loop; disconnecting first keeps a
    // frame drawn before then from writing the marks again.
    disconnect(&window_.outputView(), nullptr, this, nullptr);
    deleteLater();
}

} // namespace velmora
