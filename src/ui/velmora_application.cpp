#include "ui/velmora_application.hpp"

#include "ui/region_guard.hpp"

#include <cstdio>
#include <exception>

namespace velmora {

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("erreur inconnue");
    }
    if (RegionGuard* guard = RegionGuard::of(receiver)) {
        guard->crash(message);
    } else {
        std::fprintf(stderr, "Velmora : erreur d'interface\n%s\n", message.toUtf8().constData());
    }
    return true;
}

} // namespace velmora
