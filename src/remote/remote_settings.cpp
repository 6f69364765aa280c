/*
 * Reads and writes the OSC settings as JSON, and finds a port override among the program's
 * arguments. Both inputs go through the same port range check but fail differently: bad JSON
 * quietly leaves defaults, while a bad argument yields an error text.
 */
#include "remote/remote_settings.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>

namespace velmora {

namespace {

bool validPort(long long p) { return p >= kMinOscPort && p <= kMaxOscPort; }

std::optional<int> portOf(std::string_view text) {
    long long p = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, p);
    // Parsing must consume the whole text: "9000x" stops at the x and is refused, and a number too
    // long for the type sets the error code.
    if (text.empty() || error != std::errc{} || at != end || !validPort(p)) return std::nullopt;
    return static_cast<int>(p);
}

} // namespace

OscSettings readOscSettings(std::string_view json) {
    OscSettings s;
    // With exceptions off, broken text gives a discarded value, which is not an object and so
    // returns the defaults.
    const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (!j.is_object()) return s;
    if (const auto it = j.find("enabled"); it != j.end() && it->is_boolean()) s.enabled = it->get<bool>();
    if (const auto it = j.find("localNetwork"); it != j.end() && it->is_boolean()) s.localNetwork = it->get<bool>();
    // A port written as 9000.0 is a floating-point number in JSON and leaves the default.
    if (const auto it = j.find("port"); it != j.end() && it->is_number_integer() && validPort(it->get<long long>()))
        s.port = static_cast<int>(it->get<long long>());
    return s;
}

std::string writeOscSettings(const OscSettings& s) {
    return nlohmann::json{{"enabled", s.enabled}, {"port", s.port}, {"localNetwork", s.localNetwork}}.dump();
}

OscPortOption oscPortOption(int argc, const char* const* argv) {
    static constexpr std::string_view kName = "--osc-port";
    OscPortOption option;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--") break; // file names only from here on
        std::optional<std::string_view> value;
        if (arg == kName) {
            // Takes the next argument whatever it is, even "--"; with none left, the empty text
            // fails in portOf().
            if (i + 1 < argc && argv[i + 1]) value = std::string_view(argv[++i]);
            else value = std::string_view();
        } else if (arg.size() > kName.size() && arg.substr(0, kName.size()) == kName && arg[kName.size()] == '=') {
            value = arg.substr(kName.size() + 1);
        }
        if (!value) continue;
        // A later valid option replaces an earlier one, while an invalid one ends the search.
        option.port = portOf(*value);
        if (!option.port) {
            option.error = "Velmora : --osc-port attend un numéro de port entre 1 et 65535.";
            return option;
        }
    }
    return option;
}

} // namespace velmora
