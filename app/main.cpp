// velmora: the desktop program.

#include "host/app_info.hpp"
#include "host/key_value_store.hpp"
#include "host/version_refresh.hpp"
#include "ui/app_session.hpp"
#include "render/output_surface_format.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/theme.hpp"
#include "ui/velmora_application.hpp"

#include <QSurfaceFormat>

#include <cstdio>
#include <exception>

namespace {

int run(int argc, char** argv) {
    using namespace velmora;

    // Caches of an older version go before anything could open them.
    refreshCachesOnVersionChange();

    useOutputSurfaceFormat();

    VelmoraApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(appInfo.productName.data(), appInfo.productName.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(appInfo.version.data(), appInfo.version.size()));
    app.setStyleSheet(theme::styleSheet());

    KeyValueStore storage;
    SystemFileDialogs dialogs;
    AppSession session(storage, dialogs, MainWindow::Options{});
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Velmora : l'application n'a pas pu démarrer (%s).\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Velmora : l'application n'a pas pu démarrer.\n");
    }
    return 1;
}
