/*
 * Supplies the help dialog's look as one Qt style sheet, returned as text. Its rules match widgets
 * by object name, so a name changed on one side only silently loses its styling. Where two rules
 * tie in weight the later one wins, which is why each `:focus` rule stands after the `:hover` rule
 * for the same widget.
 */
#include "ui/panels/panel_styles.hpp"

namespace velmora::styles {

// The raw string lets `selected="true"` stand unescaped, but a closing parenthesis followed by a
// double quote would end it. Tabs keep a 2px transparent bottom border at rest, so selecting one
// recolours it without moving the text: 7px padding plus 2px border balances the 9px on top. A tab
// both selected and focused gets the focus text colour and keeps its underline.
QString help() {
    return QStringLiteral(R"(
#help-overlay { background: rgba(0, 0, 0, 170); }
#help-panel { background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 8px; }
#help-panel__head { background: transparent; border-bottom: 1px solid #1c1c1c; }
#help-panel__title { color: #d8d8d8; font-size: 15px; font-weight: 600; }
#help-panel__close {
    background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 0;
    min-width: 26px; max-width: 26px; min-height: 26px; max-height: 26px;
}
#help-panel__close:hover { border-color: #4a4a4a; }
#help-panel__close:focus { border-color: #d7e34d; }
#help-panel__tabs { border-bottom: 1px solid #1c1c1c; }
#help-panel__tabs QPushButton {
    background: transparent; border: none; border-bottom: 2px solid transparent; border-radius: 0;
    color: #8f8f8f; padding: 9px 6px 7px 6px; font-size: 12px;
}
#help-panel__tabs QPushButton:hover { color: #d8d8d8; }
#help-panel__tabs QPushButton[selected="true"] { color: #d8d8d8; border-bottom: 2px solid #d7e34d; }
#help-panel__tabs QPushButton:focus { color: #d7e34d; }
#help-panel__pages, #help-guide, #help-shortcuts, #help-guide__body, #help-panel__rows { background: transparent; }
#help-guide > QWidget, #help-shortcuts > QWidget { background: transparent; }

#help-toc QPushButton {
    background: #111111; border: 1px solid #2a2a2a; border-radius: 4px;
    color: #8f8f8f; padding: 3px 9px; font-size: 11px;
}
#help-toc QPushButton:hover { color: #d8d8d8; border-color: #4a4a4a; }
#help-toc QPushButton:focus { color: #d8d8d8; border-color: #d7e34d; }
#help-section__title { color: #d7e34d; font-size: 15px; font-weight: 600; letter-spacing: 1px; }
#help-paragraph, #help-list { color: #d8d8d8; font-size: 13px; }
#help-chip {
    background: #161616; border: 1px solid #2a2a2a; border-bottom-color: #4a4a4a; border-radius: 4px;
    padding: 0px 5px;
}
#help-chip__text { color: #d8d8d8; font-size: 12px; background: transparent; }
#help-icon { background: transparent; }

#help-panel__key {
    background: #111111; border: 1px solid #2a2a2a; border-bottom: 2px solid #4a4a4a; border-radius: 4px;
    color: #d8d8d8; font-size: 12px; padding: 2px 3px;
}
#help-panel__action { color: #d8d8d8; font-size: 12px; padding-top: 3px; }
#help-panel__note { color: #858585; font-size: 11px; border-top: 1px solid #1c1c1c; padding: 8px 16px; }
)");
}

} // namespace velmora::styles
