/*
 * Builds JSON text piece by piece. beforeValue runs ahead of every key and value and places commas
 * and line breaks from a stack with one entry per open object or array. Each begin call therefore
 * needs its matching end call, and each key exactly one value after it.
 */
#include "scene/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmora {

std::string formatNumber(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0.0) return "0"; // −0 included
    // Shortest round-trip digits, then laid out by the JavaScript rules.
    char buf[64];
    // The digits and the exponent are taken apart here: 1234.5 comes as 1.2345e+03, which gives
    // digits 12345, k = 5 and n = 4.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.') digits.push_back(c);
    }
    const int exp10 = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1; // value = 0.digits × 10^n

    // A whole number, padded with zeros: 1200 has digits 12 and n = 4, so two zeros follow.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12345 with n = 4 becomes 1234.5.
        out += digits.substr(0, static_cast<std::size_t>(n));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions: 0.05 has digit 5 and n = -1, so one zero goes between the point and the
        // digit.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // Everything else gets an exponent: 1.5e-7 has n = -6 and 1e+21 has n = 22, both just
        // outside the ranges above.
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

// An indent of 0 or less gives compact text on one line.
void JsonWriter::newline() {
    if (indent_ <= 0) return;
    out_.push_back('\n');
    out_.append(levels_.size() * static_cast<std::size_t>(indent_), ' ');
}

// A value right after its key needs no comma or new line, since the key has already placed them.
// At the top level there is nothing to separate.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    if (!levels_.back().empty) out_.push_back(',');
    levels_.back().empty = false;
    newline();
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    writeString(name);
    out_.push_back(':');
    if (indent_ > 0) out_.push_back(' ');
    afterKey_ = true;
}

void JsonWriter::beginObject() {
    beforeValue();
    out_.push_back('{');
    levels_.push_back({});
}

void JsonWriter::endObject() {
    const bool empty = levels_.back().empty;
    // The level is removed before the line break so that the brace lines up with the parent; an
    // empty object stays {}.
    levels_.pop_back();
    if (!empty) newline();
    out_.push_back('}');
}

void JsonWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    levels_.push_back({});
}

void JsonWriter::endArray() {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) newline();
    out_.push_back(']');
}

void JsonWriter::value(double number) {
    beforeValue();
    out_ += formatNumber(number);
}

void JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    writeString(text);
}

void JsonWriter::value(const std::optional<std::string>& text) {
    if (text) {
        value(std::string_view(*text));
    } else {
        null();
    }
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

void JsonWriter::writeString(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out_.push_back('"');
    for (const char ch : text) {
        // As a signed char, bytes of 0x80 and above would be negative and pass for control
        // characters. Unsigned, they are copied as they are, which keeps UTF-8 text intact.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (c < 0x20) {
                out_ += "\\u00";
                out_.push_back(hex[c >> 4]);
                out_.push_back(hex[c & 0xF]);
            } else {
                out_.push_back(ch);
            }
        }
    }
    out_.push_back('"');
}

} // namespace velmora
