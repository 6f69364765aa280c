/*
 * Holds the look of the image-settings sections, their slider rows and the colour swatches as one
 * fixed style sheet. Each rule finds its widgets by object name, so a name set in C++ and its
 * selector here must change together. fractal_panel.cpp reuses two of these names, for its field
 * labels and its button that resets everything.
 */
#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

// The diagnostics read-out draws itself (its line height has no style-sheet
// property); its look lives in diagnostics_overlay.cpp.
QString effects() {
    // The rule with current="true" reads a property of the swatch; Qt applies a later change of it
    // once the widget is polished again.
    return QStringLiteral(R"(
#effects-section__head {
    background: transparent; border: 1px solid transparent; border-radius: 4px;
    padding: 4px 2px; text-align: left;
    color: #8f8f8f; font-size: 11px; font-weight: 600; letter-spacing: 1px;
}
#effects-section__head:hover { color: #d8d8d8; }
#effects-section__head:focus { border-color: #d7e34d; }
#effects-section__head:checked, #effects-section__head:pressed { background: transparent; }
#effects-section__active { color: #d7e34d; font-size: 10px; font-weight: 600; letter-spacing: 0; padding-right: 4px; }
#effect-row__label { color: #d8d8d8; font-size: 12px; }
#effect-row__value { color: #8f8f8f; font-size: 12px; }
#effect-row__reset {
    background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 0;
    min-width: 20px; max-width: 20px; min-height: 20px; max-height: 20px;
}
#effect-row__reset:hover { border-color: #4a4a4a; }
#effect-row__reset:focus { border-color: #d7e34d; }
#effects-swatch { background: transparent; border: 1px solid #2a2a2a; border-radius: 5px; padding: 0; }
#effects-swatch:hover { border-color: #4a4a4a; }
#effects-swatch:focus { border-color: #8f8f8f; }
#effects-swatch[current="true"] { border: 2px solid #d7e34d; }
#effects-panel__reset-all { font-size: 12px; padding: 5px 10px; }
)");
}

} // namespace velmora::styles
