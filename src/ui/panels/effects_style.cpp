#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

QString effects() {
    return QStringLiteral(R"(
)");
}

} // namespace velmora::styles
