/*
 * Returns the Qt style sheet for the surface rows, their source menu with its colour picker, and
 * the two button bars. The rules find widgets by object names, such as those given in
 * surface_list.cpp and surface_row.cpp, and by dynamic properties such as active, lit and missing,
 * which the row switches as its state changes. A name or property changed on one side has to
 * change on the other, because a selector that matches nothing is ignored without an error. The
 * states of the row frame change colours only, so a row keeps its size when it is hovered, focused
 * or chosen.
 */
#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

// Scoped to the surfaces section: the zones section shares the element names.
QString surfaceList() {
    // The order of the rules matters where selectors weigh the same, since the later one then
    // wins: a row that is both lit and active takes the active background #131309 over #111111.
    // Inside the active rule border-left-color follows border-color for the same reason, as the
    // latter sets all four sides and would wipe the accent. Action buttons have a transparent
    // one-pixel border at rest, so a state only has to colour it and nothing shifts. A selected
    // swatch that gets the focus keeps its two-pixel border and takes the focus colour.
    return QStringLiteral(R"(
#scene-list[section="surfaces"] #scene-list__scroll,
#scene-list[section="surfaces"] #scene-list__rows { background: transparent; }

#scene-list[section="surfaces"] #scene-row {
    background: #0d0d0d; border: 1px solid #1c1c1c; border-left: 3px solid #1c1c1c; border-radius: 6px;
}
#scene-list[section="surfaces"] #scene-row[lit="true"] { background: #111111; border-color: #2a2a2a; }
#scene-list[section="surfaces"] #scene-row:focus { border-color: #6b6a2e; }
#scene-list[section="surfaces"] #scene-row[active="true"] {
    background: #131309; border-color: #6b6a2e; border-left-color: #d7e34d;
}
#scene-list[section="surfaces"] #scene-row[active="true"]:focus { border-color: #d7e34d; }

#scene-list[section="surfaces"] #scene-row__icon {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px; padding: 0;
}
#scene-list[section="surfaces"] #scene-row__icon:hover { border-color: #4a4a4a; }
#scene-list[section="surfaces"] #scene-row__icon:focus { border-color: #d7e34d; }
#scene-list[section="surfaces"] #scene-row__name { color: #d8d8d8; font-size: 13px; }
#scene-list[section="surfaces"] #scene-row[active="true"] #scene-row__name { font-weight: 600; }
#scene-list[section="surfaces"] #scene-row__source { color: #8f8f8f; font-size: 11px; }
#scene-list[section="surfaces"] #scene-row__failure { color: #ff8a80; font-size: 11px; }
#scene-list[section="surfaces"] #scene-row__choose-source {
    background: transparent; border: none; padding: 0; color: #d7e34d; font-size: 11px; text-decoration: underline;
}
#scene-list[section="surfaces"] #scene-row__choose-source:focus { color: #e4ee6a; }
#scene-list[section="surfaces"] #scene-row[missing="true"] #scene-row__source { color: #e8a35a; }
#scene-list[section="surfaces"] #scene-row__locate {
    background: transparent; border: none; padding: 0; color: #d7e34d; font-size: 11px; text-decoration: underline;
}
#scene-list[section="surfaces"] #scene-row__locate:focus { color: #e4ee6a; }
#scene-list[section="surfaces"] #scene-row__opacity-value { color: #8f8f8f; font-size: 11px; }

#scene-list[section="surfaces"] #scene-row__actions QPushButton {
    background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 0;
    min-width: 26px; max-width: 26px; min-height: 24px; max-height: 24px;
}
#scene-list[section="surfaces"] #scene-row[lit="true"] #scene-row__actions QPushButton { border-color: #1c1c1c; }
#scene-list[section="surfaces"] #scene-row__actions QPushButton:hover { border-color: #4a4a4a; }
#scene-list[section="surfaces"] #scene-row__actions QPushButton:focus { border-color: #d7e34d; }
#scene-list[section="surfaces"] #scene-row__actions QPushButton[highlighted="true"] { background: #16160c; }
#scene-list[section="surfaces"] #scene-row[lit="true"] #scene-row__actions QPushButton[highlighted="true"] { border-color: #6b6a2e; }
#scene-list[section="surfaces"] #scene-row__actions QPushButton:disabled { background: transparent; border-color: transparent; }

#scene-list[section="surfaces"] #source-menu {
    background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 5px;
}
#scene-list[section="surfaces"] #source-menu QPushButton { padding: 5px 4px; font-size: 12px; }
#scene-list[section="surfaces"] #source-menu QPushButton:checked { color: #d7e34d; border-color: #6b6a2e; background: #16160c; }
#scene-list[section="surfaces"] #source-menu QPushButton:focus { border-color: #d7e34d; }
#scene-list[section="surfaces"] #source-menu__color[open="true"] { border-bottom-color: #d7e34d; }
#scene-list[section="surfaces"] #source-menu__current { color: #858585; font-size: 11px; }

#scene-list[section="surfaces"] #color-picker__swatch {
    background: #111111; border: 1px solid #2a2a2a; border-radius: 4px; padding: 0; min-height: 24px;
}
#scene-list[section="surfaces"] #color-picker__swatch:hover { border-color: #8f8f8f; }
#scene-list[section="surfaces"] #color-picker__swatch[selected="true"] { border: 2px solid #d7e34d; }
#scene-list[section="surfaces"] #color-picker__swatch:focus { border-color: #d8d8d8; }
#scene-list[section="surfaces"] #color-picker__hex {
    background: #111111; border: 1px solid #2a2a2a; border-radius: 4px; padding: 3px 6px; color: #d8d8d8;
}
#scene-list[section="surfaces"] #color-picker__hex:focus { border-color: #d7e34d; }

#scene-list[section="surfaces"] #toolbar QPushButton,
#scene-list[section="surfaces"] #scene-list__footer QPushButton { padding: 5px 6px; font-size: 12px; }
)");
}

} // namespace velmora::styles
