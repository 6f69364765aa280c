// velmora: the desktop program.

#include "host/allocator_policy.hpp"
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
#include <cstring>
#include <exception>

namespace {

constexpr const char* kUsage =
    "Usage : velmora [--help] [--version]\n"
    "\n"
    "Ouvre la fenêtre de Velmora Lumivex Lab, plein écran, avec le dernier état\n"
    "enregistré automatiquement. Les commandes sans fenêtre (vérifier un projet,\n"
    "dessiner une image de la sortie, analyser une bande-son) sont celles de\n"
    "velmora-cli (velmora-cli --help).\n"
    "\n"
    "Options :\n"
    "  --help      affiche cette aide\n"
    "  --version   affiche la version\n";

// --help and --version answer before any window or display is touched.
bool answeredFromCommandLine(int argc, char** argv, int& status) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            status = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%.*s\n", static_cast<int>(velmora::appInfo.version.size()), velmora::appInfo.version.data());
            status = 0;
            return true;
        }
    }
    return false;
}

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
    if (int status = 0; answeredFromCommandLine(argc, argv, status)) return status;
    // Before any thread starts: hours of loads and video changes must not
    // leave freed pictures held in the threads' arenas.
    velmora::returnLargeBlocksToSystem();
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Velmora : l'application n'a pas pu démarrer (%s).\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Velmora : l'application n'a pas pu démarrer.\n");
    }
    return 1;
}
