// The reference of the start-up benchmark: a bare Qt full-screen OpenGL
// window with the output's context format (3.3 core, stencil), a widget
// window holding one QOpenGLWidget that clears to black. It prints the same
// start-up marks as velmora when VELMORA_TRACE_STARTUP=1: the window exposed,
// and its first frame drawn.

#include "host/startup_trace.hpp"
#include "render/output_surface_format.hpp"

#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

class BareView : public QOpenGLWidget {
protected:
    void paintGL() override {
        auto* f = context()->functions();
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
};

class ExposeMark : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            velmora::startupTrace::mark("fenêtre visible");
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    velmora::startupTrace::mark("main");
    velmora::useOutputSurfaceFormat();
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new BareView;
    layout->addWidget(view);
    bool drawn = false;
    QObject::connect(view, &QOpenGLWidget::frameSwapped, [&drawn] {
        if (drawn) return;
        drawn = true;
        velmora::startupTrace::mark("première image dessinée");
    });
    ExposeMark expose;
    if (QScreen* screen = app.primaryScreen()) window.setGeometry(screen->geometry());
    window.showFullScreen();
    if (window.windowHandle()) window.windowHandle()->installEventFilter(&expose);
    return app.exec();
}
