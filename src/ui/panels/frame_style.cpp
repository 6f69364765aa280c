/*
 * Supplies the style sheet text the tool panels have in common: their frame and head, the hint
 * toggles with their texts, and the sliders and scroll bars. frame() returns one fixed string and
 * keeps no state. The rules starting with # match object names, so a widget gets its look through
 * its objectName; the QSlider and QScrollBar rules name only a type and reach every such widget
 * under the sheet.
 */
#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

QString frame() {
    // Selectors such as [floating="false"] and [open="true"] read dynamic properties, which Qt
    // matches when a widget is polished: after such a property changes, the widget must be
    // unpolished and polished again to change its look. The slider handle's margin of -4px lets it
    // stand out from the 4px groove, 4 + 2 × 4 = 12px tall.
    return QStringLiteral(R"(
#effects-panel, #mask-panel, #fractal-panel {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 7px;
}
#effects-panel[floating="false"], #mask-panel[floating="false"], #fractal-panel[floating="false"] { border: none; border-radius: 0; }
#effects-panel__head { background: #111111; border-bottom: 1px solid #1c1c1c; border-top-left-radius: 7px; border-top-right-radius: 7px; }
#effects-panel__title { color: #d8d8d8; font-size: 12px; font-weight: 600; }
#effects-panel__head QPushButton {
    background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 0;
    min-width: 24px; max-width: 24px; min-height: 24px; max-height: 24px;
}
#effects-panel__head QPushButton:hover { border-color: #4a4a4a; }
#effects-panel__head QPushButton:focus { border-color: #d7e34d; }
#effects-panel__scroll, #effects-panel__body { background: transparent; }
#effects-panel__empty { color: #858585; font-size: 12px; }

#hint-toggle {
    background: transparent; border: 1px solid #2a2a2a; border-radius: 8px; padding: 0;
    min-width: 16px; max-width: 16px; min-height: 16px; max-height: 16px;
    color: #858585; font-size: 10px; font-weight: 600;
}
#hint-toggle:hover { color: #d8d8d8; border-color: #4a4a4a; }
#hint-toggle:focus { border-color: #d7e34d; }
#hint-toggle[open="true"] { color: #050505; background: #d7e34d; border-color: #d7e34d; }
#hint-text { color: #8f8f8f; font-size: 11px; background: #111111; border-left: 2px solid #6b6a2e; padding: 4px 8px; }
#scene-row__name-input { background: #111111; border: 1px solid #d7e34d; border-radius: 3px; padding: 1px 4px; color: #d8d8d8; }

QSlider { min-height: 18px; }
QSlider::groove:horizontal { height: 4px; background: #2a2a2a; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #d7e34d; border-radius: 2px; }
QSlider::sub-page:horizontal:disabled { background: #4a4a4a; }
QSlider::handle:horizontal { background: #d8d8d8; width: 10px; margin: -4px 0; border-radius: 5px; }
QSlider::handle:horizontal:focus { background: #d7e34d; }
QSlider:focus { outline: none; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: #2a2a2a; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)");
}

} // namespace velmora::styles
