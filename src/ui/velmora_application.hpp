#pragma once

// The application object: catches an exception thrown while an event is
// handled and hands it to the region of the interface it came from, so one
// failing panel never takes the projection down. It also gives Qt's own
// widgets (file dialogs) their French texts, dates and sizes whatever the
// system's language, and the dark palette.

#include <QApplication>
#include <QTranslator>

namespace velmora {

class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator qtTexts_;
};

} // namespace velmora
