#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

// The generator panel wears the image-settings panel's rows (effect-row…);
// here are only its own pieces. The chosen palette and the edited layer are
// in the accent, like every pressed setting; the boxes draw their own
// chevron, so the sheet's arrow is left empty.
QString fractal() {
    return QStringLiteral(R"(
#fractal-panel QComboBox {
    background: #111111; border: 1px solid #2a2a2a; border-radius: 5px; padding: 4px 0 4px 8px;
    color: #d8d8d8; font-size: 12px; min-height: 18px;
}
#fractal-panel QComboBox:hover { border-color: #4a4a4a; }
#fractal-panel QComboBox:focus { border-color: #d7e34d; }
#fractal-panel QComboBox:disabled { color: #4a4a4a; border-color: #1c1c1c; background: #0a0a0a; }
#fractal-panel QComboBox::drop-down { border: none; width: 22px; }
#fractal-panel QComboBox::down-arrow { image: none; }
#fractal-panel QComboBox QAbstractItemView {
    background: #111111; border: 1px solid #2a2a2a; color: #d8d8d8; outline: none; font-size: 12px;
    selection-background-color: #16160c; selection-color: #d7e34d;
}
#fractal-panel__note { color: #858585; font-size: 11px; }
#fractal-panel__palette-name { color: #d8d8d8; font-size: 12px; }
#fractal-swatch { background: transparent; border: 1px solid #2a2a2a; border-radius: 5px; padding: 0; }
#fractal-swatch:hover { border-color: #4a4a4a; }
#fractal-swatch:focus { border-color: #8f8f8f; }
#fractal-swatch[active="true"] { border: 2px solid #d7e34d; }
#fractal-panel__layer { padding: 5px 4px; font-size: 12px; color: #8f8f8f; }
#fractal-panel__layer[current="true"] { background: #16160c; border-color: #6b6a2e; color: #d7e34d; }
#fractal-panel__layer:focus { border-color: #d7e34d; }
#fractal-panel__not-fractal-text { color: #858585; font-size: 12px; }
#fractal-panel__convert { font-size: 12px; padding: 6px 12px; }
)");
}

} // namespace velmora::styles
