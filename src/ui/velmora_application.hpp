#pragma once

// The application object: catches an exception thrown while an event is
// handled and hands it to the region of the interface it came from, so one
// failing panel never takes the projection down.

#include <QApplication>

namespace velmora {

class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace velmora
