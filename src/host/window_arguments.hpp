#pragma once

#include <QStringList>

#include <optional>

namespace velmora {

// The project file named on the window program's command line (the desktop
// entry passes the file that was double-clicked): the first argument that is
// not an option, or a local file: URL, made absolute so that saving in place
// does not depend on the folder the program was started from. Everything
// after "--" counts as a file name; the value after "--osc-port" does not. Qt's own options (-platform, -display)
// are not seen here: QApplication has taken them out already.
//
// `arguments` starts with the program, as QCoreApplication::arguments().
std::optional<QString> projectToOpen(const QStringList& arguments);

} // namespace velmora
