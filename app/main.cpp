// velmora: the desktop program.

#include "host/app_info.hpp"
#include "host/data_folder.hpp"
#include "host/key_value_store.hpp"
#include "host/scene_persistence.hpp"
#include "host/version_refresh.hpp"
#include "scene/missing_files.hpp"
#include "scene/scene_store.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QSurfaceFormat>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

namespace {

QString describe(const velmora::Scene& scene) {
    QStringList names;
    for (const auto& s : scene.surfaces) names << QString::fromStdString(s->name);
    return QStringLiteral("%1 surface(s) : %2").arg(scene.surfaces.size()).arg(names.join(QStringLiteral(", ")));
}

int run(int argc, char** argv) {
    using namespace velmora;

    // Caches of an older version go before anything could open them.
    refreshCachesOnVersionChange();

    // The output renders with OpenGL 3.3 core; the format must be set before
    // the application object exists.
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(appInfo.productName.data(), appInfo.productName.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(appInfo.version.data(), appInfo.version.size()));

    KeyValueStore storage;
    SceneStore store(restoreAutosavedScene(storage));
    AutosaveBinding autosave(store, storage);

    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setWindowTitle(QString::fromUtf8(appInfo.mainWindowTitle.data(), appInfo.mainWindowTitle.size()));
    window.resize(appInfo.mainWindowWidth, appInfo.mainWindowHeight);
    window.setAcceptDrops(true);

    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(QStringLiteral("%1 %2").arg(QString::fromUtf8(appInfo.productName.data(), appInfo.productName.size()),
                                                         QString::fromUtf8(appInfo.version.data(), appInfo.version.size())),
                             central);
    auto* sceneLabel = new QLabel(describe(*store.scene()), central);
    auto* banner = new QLabel(central);
    banner->setObjectName(QStringLiteral("error-banner"));
    banner->setWordWrap(true);
    banner->hide();
    layout->addWidget(title);
    layout->addWidget(sceneLabel);
    layout->addWidget(banner);
    layout->addStretch(1);
    window.setCentralWidget(central);

    store.subscribe([sceneLabel](const AppState&, const AppState& after) { sceneLabel->setText(describe(*after.scene)); });

    // Files of the restored scene may have moved since the last run.
    if (sceneReferencesFiles(*store.scene())) {
        const auto message = checkMissingFiles(
            *store.scene(), [](const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); },
            [&store](const Action& a) { store.dispatch(a); });
        if (message) {
            banner->setText(QString::fromStdString(*message));
            banner->show();
        }
    }

    window.show();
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
