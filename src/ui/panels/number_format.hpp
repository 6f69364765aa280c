#pragma once

// The number formats every panel shows its values with: decimal comma, and a
// no-break space before units. A value that is not a finite number shows as 0.

#include <QString>

namespace velmora::fmt {

// 0.5 -> "0,50"
QString decimal(double value, int decimals = 2);
// 1 -> "×1,00"
QString factor(double value, int decimals = 2);
// 25000 -> "2,5e+4"
QString scientific(double value, int decimals = 1);
// 42.4 -> "42 %" (no-break space)
QString percent(double value);

inline constexpr QChar kNoBreakSpace{0x00A0};

} // namespace velmora::fmt
