/*
 * Supplies the style sheet text for the zone list, the mask editor and the shape and mask choices.
 * The selectors match object names and the dynamic properties active, disabled and current, so a
 * widget takes a look here only if its object name matches and its property compares equal to
 * "true".
 */
#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

// Zone rows wear the zones' red on their left edge, as the output draws
// them: brighter for the active zone, faded for a switched-off one. The
// "current" choice of a group (shape kind, mask type, kept side) is in the
// accent, like every pressed setting.
QString zones() {
    // Between selectors of equal weight the later rule wins, so the order matters. A row both
    // active and disabled keeps the active background #1a0f0f but takes the faded left edge
    // #9a5a57, because the disabled rule comes after. In the active rule, border-left-color must
    // follow border-color, which sets all four sides. The focus rule names only the other three
    // sides, so the red edge survives focus. Transparent 1px borders hold the space, so a border
    // that gains a colour does not shift the contents. Everything between the delimiters is style
    // sheet text, C++ comments included.
    return QStringLiteral(R"(
#zone-list #scene-row {
    background: transparent; border: 1px solid transparent; border-left: 3px solid #b5423f; border-radius: 4px;
}
#zone-list #scene-row:hover { background: #111111; }
#zone-list #scene-row[active="true"] {
    background: #1a0f0f; border-color: #5a2826; border-left-color: #e05a56;
}
#zone-list #scene-row[disabled="true"] { border-left-color: #9a5a57; }
#zone-list #scene-row:focus { border-top-color: #d7e34d; border-right-color: #d7e34d; border-bottom-color: #d7e34d; }
#zone-list #scene-row__name { color: #d8d8d8; font-size: 12px; }
#zone-list #scene-row__name[disabled="true"] { color: #9a5a57; text-decoration: line-through; }
#zone-list #scene-row__meta { color: #858585; font-size: 11px; }
#zone-list #scene-row__meta[disabled="true"] { color: #9a5a57; }
#zone-list #scene-row QPushButton {
    background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 0;
    min-width: 22px; max-width: 22px; min-height: 22px; max-height: 22px;
}
#zone-list #scene-row QPushButton:hover { border-color: #4a4a4a; }
#zone-list #scene-row QPushButton:checked { background: #16160c; }
#zone-list #scene-row QPushButton[active="true"] { border-color: #6b6a2e; }
#zone-list #scene-row QPushButton:focus { border-color: #d7e34d; }
#zone-list #scene-row__name-input { font-size: 12px; }
#zone-list__footer QPushButton { padding: 6px 4px; font-size: 12px; }

#mask-editor { background: #111111; border: 1px solid #1c1c1c; border-radius: 6px; }
#mask-editor__title, #mask-panel__section { color: #8f8f8f; font-size: 11px; font-weight: 600; letter-spacing: 1px; }

#shape-kinds__button {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px; padding: 5px 1px 4px 1px;
    color: #8f8f8f; font-size: 11px;
}
#shape-kinds__button:hover { border-color: #4a4a4a; color: #d8d8d8; }
#mask-panel__type, #mask-panel__inside, #mask-panel__outside { padding: 5px 4px; font-size: 12px; color: #8f8f8f; }
#shape-kinds__button[current="true"], #mask-panel__type[current="true"],
#mask-panel__inside[current="true"], #mask-panel__outside[current="true"] {
    background: #16160c; border-color: #6b6a2e; color: #d7e34d;
}
#shape-kinds__button:focus, #mask-panel__type:focus, #mask-panel__inside:focus, #mask-panel__outside:focus {
    border-color: #d7e34d;
}
#shape-hint__text { color: #858585; font-size: 11px; }
#shape-hint__marker {
    color: #858585; border: 1px solid #2a2a2a; border-radius: 7px; font-size: 9px; font-weight: 600;
    min-width: 12px; max-width: 12px; min-height: 12px; max-height: 12px;
}
#mask-row__label { color: #d8d8d8; font-size: 12px; }
#mask-row__value { color: #8f8f8f; font-size: 12px; }
#mask-panel__file { background: #111111; border: 1px solid #1c1c1c; border-radius: 5px; min-height: 28px; }
#mask-panel__file-name { color: #d8d8d8; font-size: 12px; }
)");
}

} // namespace velmora::styles
