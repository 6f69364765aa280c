/*
 * Holds the project tab's share of the style sheet, which styles::panels() joins with the other
 * families. Rules reach their widgets by object name, so a name set in the panels' code and its
 * selector here must change together; a mismatch raises no error and just leaves the rule without
 * effect. States come as the dynamic properties current, primary, ready, error and open, compared
 * with the text "true". Qt does not re-evaluate such selectors by itself when a property changes:
 * the widget has to be polished again.
 */
#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

// A pressed choice (the sound source, the grid, the camera, a muted
// soundtrack) is in the accent, like every pressed setting. The meter's bar
// is in the secondary text colour until the level passes the threshold, whose
// mark is in the danger red.
QString project() {
    // Between selectors of equal weight the later rule wins, so order matters: a focused pressed
    // button takes its border from the :focus rule that follows the [current] one, and a status
    // marked both ready and error would show the error colour. The two-id selectors for the
    // soundtrack's mute and remove buttons outweigh the general one, so their padding is 6px 0,
    // not 6px 8px. #mic-panel is a QWidget subclass and paints its background because its
    // constructor sets WA_StyledBackground. A closing parenthesis followed by a quote would end
    // the raw string, so the sheet must not contain that pair.
    return QStringLiteral(R"(
#settings-tab, #settings-tab__scroll, #settings-tab__body { background: transparent; }
#settings-tab__group-label { color: #8f8f8f; font-size: 11px; font-weight: 600; letter-spacing: 1px; }
#settings-tab__project QPushButton, #settings-tab__sources QPushButton, #settings-tab__display QPushButton,
#soundtrack QPushButton { padding: 6px 8px; font-size: 12px; }
#settings-tab__sources QPushButton[current="true"], #settings-tab__display QPushButton[current="true"],
#soundtrack QPushButton[current="true"] { background: #16160c; border-color: #6b6a2e; color: #d7e34d; }
#settings-tab__sources QPushButton:focus, #settings-tab__display QPushButton:focus, #soundtrack QPushButton:focus {
    border-color: #d7e34d;
}
#settings-tab__project QPushButton[primary="true"] {
    background: #d7e34d; color: #050505; border-color: #d7e34d; font-weight: 600;
}
#settings-tab__project QPushButton[primary="true"]:hover { background: #e4ee6a; }
#settings-tab__project QPushButton[primary="true"]:focus { border-color: #d8d8d8; }
#settings-tab__label { color: #d8d8d8; font-size: 12px; }
#settings-tab__value { color: #8f8f8f; font-size: 12px; }

#mic-panel { background: #111111; border: 1px solid #1c1c1c; border-radius: 6px; }
#mic-panel__device {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px; padding: 4px 8px; color: #d8d8d8; font-size: 12px;
}
#mic-panel__device:hover { border-color: #4a4a4a; }
#mic-panel__device:focus { border-color: #d7e34d; }
#mic-panel__device::drop-down { border: none; width: 22px; }
#mic-panel__device::down-arrow { image: none; }
#mic-panel QComboBox QAbstractItemView {
    background: #111111; border: 1px solid #2a2a2a; color: #d8d8d8; outline: none;
    selection-background-color: #16160c; selection-color: #d7e34d;
}
#mic-meter { background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 0; }
#mic-meter__bar { background: #8f8f8f; }
#mic-meter__bar[open="true"] { background: #d7e34d; }
#mic-meter__mark { background: #e05a56; }
#mic-panel__status, #soundtrack__status { color: #8f8f8f; font-size: 11px; }
#mic-panel__status[ready="true"], #soundtrack__status[ready="true"] { color: #d7e34d; }
#mic-panel__status[error="true"], #soundtrack__status[error="true"] { color: #d99a9a; }
#mic-panel__warning {
    color: #d8d8d8; font-size: 11px; background: #16160c; border: 1px solid #6b6a2e; border-radius: 4px; padding: 5px 7px;
}

#remote__port, #output-screen__box, #midi__device {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px; padding: 4px 8px; color: #d8d8d8; font-size: 12px;
}
#remote__port:hover, #output-screen__box:hover, #midi__device:hover { border-color: #4a4a4a; }
#remote__port:focus, #output-screen__box:focus, #midi__device:focus { border-color: #d7e34d; }
#output-screen__box::drop-down, #midi__device::drop-down { border: none; width: 22px; }
#output-screen__box::down-arrow, #midi__device::down-arrow { image: none; }
#output-screen QComboBox QAbstractItemView, #midi QComboBox QAbstractItemView {
    background: #111111; border: 1px solid #2a2a2a; color: #d8d8d8; outline: none;
    selection-background-color: #16160c; selection-color: #d7e34d;
}
#remote__status, #midi__none, #midi__status, #midi__last, #midi__prompt, #midi__file-result { color: #8f8f8f; font-size: 11px; }
#midi__action {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px; padding: 4px 8px; color: #d8d8d8; font-size: 12px;
}
#midi__action::drop-down { border: none; width: 22px; }
#remote__status[ready="true"] { color: #d7e34d; }
#remote__status[error="true"] { color: #d99a9a; }
#settings-tab__sync QPushButton { padding: 6px 8px; font-size: 12px; }
#settings-tab__sync QPushButton[current="true"] { background: #16160c; border-color: #6b6a2e; color: #d7e34d; }
#settings-tab__sync QPushButton:focus { border-color: #d7e34d; }
#sync__ltc-device, #sync__ltc-offset {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px; padding: 4px 8px; color: #d8d8d8; font-size: 12px;
}
#sync__ltc-device:hover, #sync__ltc-offset:hover { border-color: #4a4a4a; }
#sync__ltc-device:focus, #sync__ltc-offset:focus { border-color: #d7e34d; }
#sync__ltc-device::drop-down { border: none; width: 22px; }
#sync__ltc-device::down-arrow { image: none; }
#sync__ltc-device:disabled { color: #5a5a5a; }
#sync QComboBox QAbstractItemView {
    background: #111111; border: 1px solid #2a2a2a; color: #d8d8d8; outline: none;
    selection-background-color: #16160c; selection-color: #d7e34d;
}
#sync__link-status, #sync__timecode { color: #8f8f8f; font-size: 12px; }
#sync__timecode[ready="true"] { color: #d7e34d; }
#sync__input { color: #d99a9a; font-size: 11px; }

#soundtrack QPushButton#soundtrack__mute, #soundtrack QPushButton#soundtrack__remove {
    padding: 6px 0; min-width: 32px; max-width: 32px;
}
#soundtrack__name { color: #d8d8d8; font-size: 12px; }
#soundtrack__progress { background: #2a2a2a; border: none; border-radius: 1px; }
#soundtrack__progress::chunk { background: #8f8f8f; border-radius: 1px; }
)");
}

} // namespace velmora::styles
