#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

// The camera aid wears the settings panels' frame; its picture box draws
// itself (marks and letterbox) and only its hint is styled here.
QString camera() {
    return QStringLiteral(R"(
#camera-panel { background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 7px; }
#camera-panel__label { color: #d8d8d8; font-size: 12px; }
#camera-panel__device {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px; padding: 4px 8px; color: #d8d8d8; font-size: 12px;
}
#camera-panel__device:hover { border-color: #4a4a4a; }
#camera-panel__device:focus { border-color: #d7e34d; }
#camera-panel__device:disabled { color: #858585; border-color: #1c1c1c; }
#camera-panel__device::drop-down { border: none; width: 22px; }
#camera-panel__device::down-arrow { image: none; }
#camera-panel QComboBox QAbstractItemView {
    background: #111111; border: 1px solid #2a2a2a; color: #d8d8d8; outline: none;
    selection-background-color: #16160c; selection-color: #d7e34d;
}
#camera-panel__hint {
    background: rgba(0, 0, 0, 180); color: #d8d8d8; font-size: 11px; border-radius: 4px; padding: 3px 8px;
}
#camera-panel__error { color: #d99a9a; font-size: 12px; }
#camera-panel__calibrate { font-size: 12px; padding: 5px 12px; }
#camera-panel__help { color: #8f8f8f; font-size: 11px; }
)");
}

} // namespace velmora::styles
