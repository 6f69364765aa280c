#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace velmora::theme {

inline const QColor kVoid{"#050505"};
inline const QColor kPanel{"#0a0a0a"};
inline const QColor kRaised{"#111111"};
inline const QColor kHairline{"#1c1c1c"};
inline const QColor kSubtle{"#2a2a2a"};
inline const QColor kText{"#d8d8d8"};
inline const QColor kTextSecondary{"#8f8f8f"};
inline const QColor kTextTertiary{"#858585"};
inline const QColor kIdleLine{"#4a4a4a"};
inline const QColor kAccent{"#d7e34d"};
inline const QColor kAccentDim{"#6b6a2e"};
inline const QColor kZone{"#b5423f"};
inline const QColor kZoneActive{"#e05a56"};
inline const QColor kZoneDisabled{"#9a5a57"};
inline const QColor kDangerBackground{"#241010"};
inline const QColor kDangerText{"#d99a9a"};

inline constexpr int kPanelWidth = 304;
inline constexpr int kPanelMargin = 12;
inline constexpr int kPanelRadius = 7;

// The one style sheet of the interface. Element names are object names;
// modifiers are dynamic boolean properties (e.g. [dirty="true"]).
QString styleSheet();

// The dark palette under the style sheet: what the widgets the sheet does not
// style (file dialogs, their lists and fields) are drawn with, so their text
// is as readable as the rest of the interface.
QPalette palette();

// A monospace font for figures (sizes, times, coordinates).
QString monospaceFamily();

} // namespace velmora::theme
