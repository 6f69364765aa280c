#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

QString project() {
    return QStringLiteral(R"(
)");
}

} // namespace velmora::styles
