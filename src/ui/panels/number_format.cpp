#include "ui/panels/number_format.hpp"

#include <cmath>
#include <cstdio>

namespace velmora::fmt {

namespace {

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

QString withComma(QString text) { return text.replace(QLatin1Char('.'), QLatin1Char(',')); }

} // namespace

QString decimal(double value, int decimals) { return withComma(QString::number(finite(value), 'f', decimals)); }

QString factor(double value, int decimals) { return QStringLiteral("×") + decimal(value, decimals); }

QString scientific(double value, int decimals) {
    // printf pads the exponent to two digits ("2.5e+04"); the short form
    // drops the padding.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", decimals, finite(value));
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0 && e + 2 < text.size()) {
        const QChar sign = text.at(e + 1);
        QString digits = text.mid(e + 2);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
        text = text.left(e + 1) + sign + digits;
    }
    return withComma(text);
}

QString percent(double value) {
    const double rounded = std::floor(finite(value) + 0.5); // halves go up, as everywhere in the interface
    // -0 would print as "-0".
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 0) + kNoBreakSpace + QLatin1Char('%');
}

} // namespace velmora::fmt
