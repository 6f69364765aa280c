#include "ui/velmora_application.hpp"

#include "ui/main_window.hpp"
#include "ui/region_guard.hpp"
#include "ui/theme.hpp"

#include <QLibraryInfo>
#include <QLocale>

#include <clocale>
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

// Qt's own widgets write dates, sizes and numbers with the system's locale
// (the file dialog's columns), which Qt and the C library read from the
// environment when the application starts: French for those, and for the
// language texts are looked up in, whatever the system's language. LC_ALL
// would override them, so its value moves to LANG (the character set stays
// the user's).
int& withFrenchSystemLocale(int& argc) {
    if (const QByteArray all = qgetenv("LC_ALL"); !all.isEmpty()) {
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    for (const char* category : {"LC_TIME", "LC_MESSAGES", "LC_NUMERIC"}) qputenv(category, "fr_FR.UTF-8");
    // The list of languages that texts are looked up in, before the others.
    qputenv("LANGUAGE", "fr_FR:fr");
    return argc;
}

} // namespace

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(withFrenchSystemLocale(argc), argv) {
    // The C library keeps reading and writing numbers with a point (shader
    // texts, console lines), as it did before the application started.
    std::setlocale(LC_NUMERIC, "C");
    // The interface is French whatever the system's language: what the
    // program and Qt's widgets format follows the default locale, and Qt's
    // own texts ("Ouvrir", "Nom de fichier", "Annuler") come from its French
    // translations when they are installed.
    const QLocale french(QLocale::French, QLocale::France);
    QLocale::setDefault(french);
    if (qtTexts_.load(french, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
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
