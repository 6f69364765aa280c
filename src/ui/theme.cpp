/*
 * Supplies the look of the interface in two layers: a palette built mainly from the theme's colour
 * constants, and one style sheet that finds widgets by object name, type and dynamic property. The
 * sheet writes its colours out as literals, so a change to a constant such as kAccent (#d7e34d)
 * reaches the palette but not the sheet; the two have to be edited together. monospaceFamily()
 * serves widgets that set a font of their own.
 */
#include "ui/theme.hpp"

#include "ui/panels/panel_styles.hpp"

#include <QFontDatabase>

namespace velmora::theme {

// Starts from a default-constructed QPalette and overwrites roles in it, so a role not set here
// keeps what Qt gave it. The colour groups are filled separately because Qt looks a colour up by
// group and role together.
QPalette palette() {
    QPalette p;
    // Active and Inactive get the same colours, so widgets do not change their look when their
    // window loses the focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, kPanel);
        p.setColor(group, QPalette::WindowText, kText);
        p.setColor(group, QPalette::Base, kRaised);
        p.setColor(group, QPalette::AlternateBase, QColor("#161616"));
        p.setColor(group, QPalette::Text, kText);
        p.setColor(group, QPalette::PlaceholderText, kTextTertiary);
        p.setColor(group, QPalette::Button, kRaised);
        p.setColor(group, QPalette::ButtonText, kText);
        p.setColor(group, QPalette::Highlight, kAccent);
        // The accent is a bright yellow-green, so selected text takes the near-black kVoid; the
        // light kText (#d8d8d8) would hardly show on it.
        p.setColor(group, QPalette::HighlightedText, kVoid);
        p.setColor(group, QPalette::ToolTipBase, kRaised);
        p.setColor(group, QPalette::ToolTipText, kText);
        p.setColor(group, QPalette::Link, kAccent);
        // Styles shade frames and bevels with these roles. Light (#2a2a2a) and Midlight (#1c1c1c)
        // are brighter than Button (#111111), Dark and Shadow (#050505) darker, which keeps edges
        // visible on nearly black surfaces.
        p.setColor(group, QPalette::Light, kSubtle);
        p.setColor(group, QPalette::Midlight, kHairline);
        p.setColor(group, QPalette::Mid, kHairline);
        p.setColor(group, QPalette::Dark, kVoid);
        p.setColor(group, QPalette::Shadow, kVoid);
    }
    // Disabled text drops from #d8d8d8 to #4a4a4a, and further down Base and Button sink from
    // kRaised to kPanel, so a disabled field or button merges with the window around it.
    p.setColor(QPalette::Disabled, QPalette::WindowText, kIdleLine);
    p.setColor(QPalette::Disabled, QPalette::Text, kIdleLine);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, kIdleLine);
    p.setColor(QPalette::Disabled, QPalette::Window, kPanel);
    p.setColor(QPalette::Disabled, QPalette::Base, kPanel);
    p.setColor(QPalette::Disabled, QPalette::Button, kPanel);
    return p;
}

// Only the family is taken from the system's fixed font, so callers choose the size themselves.
// QFontDatabase needs a QGuiApplication to exist, so this must not run from a static initialiser.
QString monospaceFamily() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

// For selectors of equal weight the later rule wins, so the panel rules, appended last, override
// equal ones above them. A selector on a property such as [dirty="true"] is matched when the
// widget is polished: code that changes the property later has to unpolish and polish the widget.
QString styleSheet() {
    // An id outweighs a property, which outweighs a type. The volume slider's sub-page rule
    // carries two ids and would beat the general :disabled one, so it has a :disabled rule of its
    // own; the danger button likewise repeats :focus, since [danger="true"] ties with :focus and
    // comes later. The raw string ends at the first closing bracket followed by a double quote, so
    // the sheet must not contain that pair.
    return QStringLiteral(R"(
QWidget { color: #d8d8d8; font-size: 13px; }
QToolTip { background: #111111; color: #d8d8d8; border: 1px solid #2a2a2a; padding: 4px 6px; }

#app-root { background: #050505; }

#floating-panel {
    background: #0a0a0a; border: 1px solid #1c1c1c; border-radius: 7px;
}
#top-bar { border-bottom: 1px solid #1c1c1c; }
#top-bar__brand { font-size: 13px; letter-spacing: 2px; color: #d8d8d8; }
#tabs QPushButton {
    background: transparent; border: none; border-bottom: 2px solid transparent;
    color: #8f8f8f; padding: 8px 6px; font-size: 12px;
}
#tabs QPushButton:hover { color: #d8d8d8; }
#tabs QPushButton[selected="true"] { color: #d8d8d8; border-bottom: 2px solid #d7e34d; }
#tabs QPushButton:focus { outline: none; }
#tab-content { background: transparent; }
#transport { border-top: 1px solid #1c1c1c; }
#transport QPushButton {
    background: #111111; border: 1px solid #2a2a2a; border-radius: 5px; padding: 0;
    min-width: 30px; max-width: 30px; min-height: 26px; max-height: 26px;
}
#transport QPushButton:hover { border-color: #4a4a4a; }
#transport QPushButton:focus { border-color: #d7e34d; }
#transport QPushButton:disabled { background: #0a0a0a; border-color: #1c1c1c; }
#transport__loop[active="true"] { border-color: #6b6a2e; background: #16160c; }
#transport QSlider { min-height: 18px; }
#transport QSlider::groove:horizontal { height: 4px; background: #2a2a2a; border-radius: 2px; }
#transport QSlider::sub-page:horizontal { background: #d7e34d; border-radius: 2px; }
#transport QSlider::sub-page:horizontal:disabled { background: #4a4a4a; }
#transport QSlider#transport__volume::sub-page:horizontal { background: #8f8f8f; }
#transport QSlider#transport__volume::sub-page:horizontal:disabled { background: #4a4a4a; }
#transport QSlider::handle:horizontal { background: #d8d8d8; width: 10px; margin: -4px 0; border-radius: 5px; }
#transport QSlider::handle:horizontal:disabled { background: #4a4a4a; }
#transport QSlider:focus { outline: none; }
#transport QSlider::handle:horizontal:focus { background: #d7e34d; }
#timeline__current, #timeline__duration { color: #8f8f8f; font-size: 11px; }
#timeline__label { color: #858585; font-size: 12px; min-height: 18px; }
#status-bar { border-top: 1px solid #1c1c1c; color: #858585; font-size: 11px; }
#status-bar QLabel { color: #858585; font-size: 11px; }
#status-bar__project[dirty="true"] { color: #d7e34d; }
#status-bar__project[saved="true"] { color: #8f8f8f; }

QPushButton {
    background: #111111; border: 1px solid #2a2a2a; border-radius: 5px;
    color: #d8d8d8; padding: 6px 12px;
}
QPushButton:hover { border-color: #4a4a4a; }
QPushButton:pressed { background: #1c1c1c; }
QPushButton:focus { border-color: #d7e34d; outline: none; }
QPushButton:disabled { color: #4a4a4a; border-color: #1c1c1c; }
QPushButton[danger="true"] { background: #241010; color: #d99a9a; border-color: #5a2826; }
QPushButton[danger="true"]:focus { border-color: #d7e34d; }
QPushButton[primary="true"] { background: #d7e34d; color: #050505; border-color: #d7e34d; }

#icon-button {
    background: #0a0a0a; border: 1px solid #1c1c1c; border-radius: 6px; padding: 0; min-width: 32px; min-height: 32px;
}
#icon-button:hover { border-color: #4a4a4a; }

#corner-actions QPushButton { background: #0a0a0a; border: 1px solid #1c1c1c; border-radius: 6px; padding: 6px 10px; }
#corner-actions QPushButton:hover { border-color: #4a4a4a; }
#exclusion-status { color: #d8d8d8; }
#exclusion-status[warning="true"] { color: #e05a56; border-color: #b5423f; background: #241010; }
#corner-actions #project-button { color: #050505; background: #d7e34d; border-color: #d7e34d; font-weight: 600; padding: 6px 14px; }
#corner-actions #project-button:hover { background: #e4ee6a; }

#panel-rail { background: #0a0a0a; border: 1px solid #1c1c1c; border-radius: 6px; }

#banner-stack { background: transparent; }
#error-banner {
    background: #241010; border: 1px solid #5a2826; border-radius: 6px;
}
#error-banner QLabel { color: #d99a9a; }
#error-banner[zone="true"] { border-color: #b5423f; }
#error-banner QPushButton { background: transparent; border: none; color: #d99a9a; padding: 2px 6px; }
#error-banner QPushButton#error-banner__action { border: 1px solid #b5423f; border-radius: 4px; }

#drop-zone { background: transparent; border: 2px dashed transparent; border-radius: 10px; }
#drop-zone[hover="true"] { border-color: #d7e34d; background: rgba(215, 227, 77, 18); }
#welcome-card { background: #0a0a0a; border: 1px solid #1c1c1c; border-radius: 10px; }
#welcome-card__title { font-size: 22px; font-weight: 600; color: #d8d8d8; }
#welcome-card__lead { font-size: 14px; color: #8f8f8f; }
#welcome-card__step-number {
    color: #050505; background: #d7e34d; border-radius: 11px; font-weight: 700;
    min-width: 22px; max-width: 22px; min-height: 22px; max-height: 22px;
}
#welcome-card__step { color: #d8d8d8; font-size: 13px; }
#welcome-card__note { color: #858585; font-size: 12px; }

#confirm-overlay { background: rgba(0, 0, 0, 170); }
#confirm-dialog { background: #0a0a0a; border: 1px solid #2a2a2a; border-radius: 8px; }
#confirm-dialog__title { font-size: 16px; font-weight: 600; }
#confirm-dialog__safety-title { color: #e05a56; font-weight: 600; }
#confirm-dialog__safety { color: #d99a9a; }
#confirm-dialog__message { color: #8f8f8f; }

#splash-screen { background: #050505; }
#splash-screen__product { color: #d7e34d; font-size: 18px; letter-spacing: 4px; }
#splash-screen__version { color: #858585; font-size: 12px; }

#crash-screen { background: #0a0a0a; border: 1px solid #5a2826; border-radius: 7px; }
#crash-screen__title { color: #d99a9a; font-size: 15px; font-weight: 600; }
#crash-screen__detail { color: #8f8f8f; font-family: monospace; }
#crash-screen__hint { color: #858585; }

#tab-placeholder { color: #858585; font-size: 12px; }
#tab-list { color: #d8d8d8; font-size: 13px; }
)") + styles::panels();
}

} // namespace velmora::theme
