#pragma once

// Writes JSON text exactly as a browser's JSON.stringify does: member order as
// written, numbers in the shortest form that reads back to the same double
// (exponent from 1e21 up and below 1e-6), non-finite numbers as null, and
// either compact or indented output.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The JavaScript text of a finite number ("1", "0.1", "1e+21", "1.5e-7").
std::string formatNumber(double value);

class JsonWriter {
public:
    explicit JsonWriter(int indent = 0) : indent_(indent) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void value(double number);
    void value(int number) { value(static_cast<double>(number)); }
    void value(bool flag);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(const std::optional<std::string>& text);
    void null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void beforeValue();
    void newline();
    void writeString(std::string_view text);

    struct Level {
        bool empty = true;
    };
    std::string out_;
    std::vector<Level> levels_;
    int indent_ = 0;
    bool afterKey_ = false;
};

} // namespace velmora
