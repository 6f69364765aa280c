#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

QString help() {
    return QStringLiteral(R"(
)");
}

} // namespace velmora::styles
