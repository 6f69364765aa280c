#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

QString zones() {
    return QStringLiteral(R"(
)");
}

} // namespace velmora::styles
