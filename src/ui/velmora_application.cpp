#include "ui/velmora_application.hpp"

#include "ui/main_window.hpp"
#include "ui/region_guard.hpp"
#include "ui/theme.hpp"

#include <QLibraryInfo>
#include <QLocale>

#include <cstdio>
#include <exception>

namespace velmora {

namespace {

MainWindow* windowOf(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* window = qobject_cast<MainWindow*>(o)) return window;
        if (o->isWidgetType()) {
            if (auto* window = qobject_cast<MainWindow*>(static_cast<QWidget*>(o)->window())) return window;
        }
    }
    return nullptr;
}

} // namespace

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The interface is French whatever the system's language: Qt's own
    // texts ("Ouvrir", "Nom de fichier", "Annuler") come from its French
    // translations when they are installed.
    if (qtTexts_.load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTexts_);
    setPalette(theme::palette());
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        message = currentFailureMessage();
    }
    if (RegionGuard* guard = RegionGuard::of(receiver)) {
        guard->crash(message);
    } else if (MainWindow* window = windowOf(receiver)) {
        // Outside every region: the window's own handlers (keys, saving,
        // placing files). The whole window is the region then.
        window->crashWhole(message);
    } else {
        std::fprintf(stderr, "Velmora : erreur d'interface\n%s\n", message.toUtf8().constData());
    }
    return true;
}

} // namespace velmora
