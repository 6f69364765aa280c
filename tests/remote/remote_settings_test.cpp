/*
 * Checks that stored OSC settings survive a write and a read, that unusable text falls back to
 * defaults, and that the port option is picked out of a command line.
 */
#include "remote/remote_settings.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(RemoteSettings, RoundTripAndDefaults) {
    const OscSettings s{true, 8000, true};
    EXPECT_EQ(readOscSettings(writeOscSettings(s)), s);
    EXPECT_EQ(readOscSettings(""), OscSettings{});
    // Valid JSON, but an array instead of an object, also yields the defaults.
    EXPECT_EQ(readOscSettings("[1,2]"), OscSettings{});
    // Fields fall back one by one: the string and the port above 65535 are replaced, while the
    // valid localNetwork is kept.
    const OscSettings fallback = readOscSettings(R"({"enabled":"yes","port":70000,"localNetwork":true})");
    EXPECT_FALSE(fallback.enabled);
    EXPECT_EQ(fallback.port, kDefaultOscPort);
    EXPECT_TRUE(fallback.localNetwork);
}

TEST(RemoteSettings, PortOption) {
    const struct {
        std::vector<const char*> args;
        std::optional<int> port;
        bool error;
    } cases[] = {
        {{"velmora"}, std::nullopt, false},
        {{"velmora", "--osc-port", "9001"}, 9001, false},
        {{"velmora", "--osc-port=8000", "projet.velmora"}, 8000, false},
        {{"velmora", "projet.velmora", "--osc-port", "65535"}, 65535, false},
        {{"velmora", "--osc-port"}, std::nullopt, true},
        {{"velmora", "--osc-port", "0"}, std::nullopt, true},
        {{"velmora", "--osc-port", "65536"}, std::nullopt, true},
        {{"velmora", "--osc-port=90a"}, std::nullopt, true},
        {{"velmora", "--osc-portx", "1"}, std::nullopt, false},
        {{"velmora", "--", "--osc-port"}, std::nullopt, false}, // a project file of that name
    };
    for (const auto& c : cases) {
        // The program name stays at index 0, as in main; an absent option gives neither a port nor
        // an error.
        const OscPortOption o = oscPortOption(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(o.port, c.port) << c.args.back();
        EXPECT_EQ(o.error.has_value(), c.error) << c.args.back();
    }
}

} // namespace
} // namespace velmora
