// velmora: the desktop program.

#include "host/allocator_policy.hpp"
#include "host/app_info.hpp"
#include "host/data_folder.hpp"
#include "host/key_value_store.hpp"
#include "host/startup_trace.hpp"
#include "host/version_refresh.hpp"
#include "host/window_arguments.hpp"
#include "remote/remote_settings.hpp"
#include "ui/app_session.hpp"
#include "render/output_surface_format.hpp"
#include "render/program_binary_cache.hpp"
#include "ui/file_dialogs.hpp"
#include "ui/remote/remote_control.hpp"
#include "ui/theme.hpp"
#include "ui/velmora_application.hpp"

#include <QSurfaceFormat>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

namespace {

constexpr const char* kUsage =
    "Usage : velmora [--help] [--version] [--osc-port N] [PROJET.velmora]\n"
    "\n"
    "Ouvre la fenêtre de Velmora Lumivex Lab, plein écran, avec le dernier état\n"
    "enregistré automatiquement ; avec PROJET.velmora, ouvre ce projet comme le\n"
    "bouton « Charger » de l'onglet Projet. Les commandes sans fenêtre (vérifier\n"
    "un projet, dessiner une image de la sortie, analyser une bande-son) sont\n"
    "celles de velmora-cli (velmora-cli --help).\n"
    "\n"
    "Options :\n"
    "  --help         affiche cette aide\n"
    "  --version      affiche la version\n"
    "  --osc-port N   écoute la télécommande OSC sur le port N, pour ce lancement\n";

// --help and --version answer before any window or display is touched.
bool answeredFromCommandLine(int argc, char** argv, int& status) {
    // Looks at every argument after the program's name, and the first match wins: "--version
    // --help" prints the version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            status = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // The length is passed along with the text, so printing does not depend on a
            // terminating zero.
            std::printf("%.*s\n", static_cast<int>(velmora::appInfo.version.size()), velmora::appInfo.version.data());
            status = 0;
            return true;
        }
    }
    return false;
}

// Starts the window and stays in the event loop until it ends. The order is part of the work:
// caches are checked before anything uses them, the surface format and program cache are set
// before the application object, and the session comes last because it needs all of these. An
// exception from here reaches main().
int run(int argc, char** argv, std::optional<int> oscPort) {
    using namespace velmora;

    // Caches of an older version go before anything could open them.
    startupTrace::mark("main");
    refreshCachesOnVersionChange();
    startupTrace::mark("caches vérifiés");

    useOutputSurfaceFormat();
    if (auto folder = shaderCacheFolder(); !folder.empty())
        ProgramBinaryCache::install(std::make_shared<ProgramBinaryCache>(std::move(folder)));

    // Has to exist before the style sheet, the arguments and any window below, and as the first of
    // the local objects it is destroyed last.
    VelmoraApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(appInfo.productName.data(), appInfo.productName.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(appInfo.version.data(), appInfo.version.size()));
    // Lets the desktop match the window with its entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(appInfo.identifier.data(), appInfo.identifier.size()));
    app.setStyleSheet(theme::styleSheet());
    startupTrace::mark("application Qt prête");

    KeyValueStore storage;
    SystemFileDialogs dialogs;
    MainWindow::Options options;
    // Read from Qt and not from argv: by now QApplication has taken out the options it handles
    // itself, such as -platform, so their values are not mistaken for a project.
    options.startProject = projectToOpen(QCoreApplication::arguments());
    options.deferPanel = true;
    options.earlyGenerators = true;
    // Storage and dialogs are handed to the session and declared before it, so they outlive it
    // when run() returns.
    AppSession session(storage, dialogs, options);
    // Done once the session exists and before the event loop starts. Without --osc-port nothing is
    // called here.
    if (oscPort) session.remote().listenForThisRun(*oscPort);
    return app.exec();
}

} // namespace

// Status 0 after --help or --version, 2 for a wrong OSC port, 1 when an exception gets out of
// run(), otherwise what the event loop returned.
int main(int argc, char** argv) {
    if (int status = 0; answeredFromCommandLine(argc, argv, status)) return status;
    // Before any thread starts: hours of loads and video changes must not
    // leave freed pictures held in the threads' arenas.
    velmora::returnLargeBlocksToSystem();
    // Checked before the application object exists, so a wrong port ends on stderr without a
    // window opening.
    const velmora::OscPortOption osc = velmora::oscPortOption(argc, argv);
    if (osc.error) {
        std::fprintf(stderr, "%s\n", osc.error->c_str());
        return 2;
    }
    // Without these handlers an exception would end the process through std::terminate, with no
    // French message. Both fall through to the return of 1.
    try {
        return run(argc, argv, osc.port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Velmora : l'application n'a pas pu démarrer (%s).\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Velmora : l'application n'a pas pu démarrer.\n");
    }
    return 1;
}
