#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

QString surfaceList() {
    return QStringLiteral(R"(
)");
}

} // namespace velmora::styles
