#pragma once

// Values shared by kv_writer and the kill test: large, distinct for each
// index, of varying length, and recognisable from their own bytes, so a read
// can tell a complete value (and which one) from a torn or truncated one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::testing {

inline constexpr std::string_view killTestKey = "velmora:autosave";
inline constexpr std::string_view killTestHeader = "kill-test value ";

inline std::string killTestValue(std::uint64_t index)
{
    std::string value(killTestHeader);
    value += std::to_string(index);
    value += '\n';
    const std::size_t size = 200 * 1024 + static_cast<std::size_t>(index % 5) * 997;
    for (std::size_t position = value.size(); position < size; ++position)
        value.push_back(static_cast<char>('a' + (index * 7 + position) % 26));
    return value;
}

// The index of a complete value, or nothing for any other bytes.
inline std::optional<std::uint64_t> killTestValueIndex(std::string_view value)
{
    if (!value.starts_with(killTestHeader))
        return std::nullopt;
    const std::size_t end = value.find('\n');
    if (end == std::string_view::npos || end == killTestHeader.size() || end > killTestHeader.size() + 19)
        return std::nullopt;
    std::uint64_t index = 0;
    for (const char c : value.substr(killTestHeader.size(), end - killTestHeader.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value != killTestValue(index))
        return std::nullopt;
    return index;
}

}  // namespace velmora::testing
