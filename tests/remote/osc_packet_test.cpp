/*
 * Feeds raw datagrams to unpackOscPacket and checks the messages it finds and its count of
 * malformed parts. Well-formed packets are serialised by liblo or framed by oscBundle, then cut,
 * overwritten or nested to make the bad ones. A bad part does not discard the good messages read
 * before it. The last test runs random and damaged bytes through the same call.
 */
#include "remote/osc_packet.hpp"

#include "osc_wire.hpp"

#include <gtest/gtest.h>

#include <random>

namespace velmora {
namespace {

using testing::Bytes;
using testing::oscBundle;
using testing::oscFloat;
using testing::oscMessage;

OscPacket unpack(const Bytes& b) { return unpackOscPacket(b.data(), b.size()); }

TEST(OscPacket, ReadsEachNumberTypeOfAMessage) {
    const Bytes bytes = oscMessage("/velmora/x", [](lo_message m) {
        lo_message_add_int32(m, -7);
        lo_message_add_float(m, 0.25f);
        lo_message_add_double(m, 2.5);
        // Too large for 32 bits but exact in a double, the type every number is read into.
        lo_message_add_int64(m, 1LL << 40);
        lo_message_add_true(m);
        lo_message_add_false(m);
        lo_message_add_string(m, "texte");
    });
    const OscPacket p = unpack(bytes);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.malformed, 0);
    const OscMessage& m = p.messages[0];
    EXPECT_EQ(m.path, "/velmora/x");
    ASSERT_EQ(m.arguments.size(), 7u);
    const std::string types = {m.arguments[0].type, m.arguments[1].type, m.arguments[2].type, m.arguments[3].type,
                               m.arguments[4].type, m.arguments[5].type, m.arguments[6].type};
    // The type letters are kept as sent. T and F carry no argument bytes, yet they read as 1 and 0
    // below.
    EXPECT_EQ(types, "ifdhTFs");
    EXPECT_EQ(m.arguments[0].number, -7.0);
    EXPECT_EQ(m.arguments[1].number, 0.25);
    EXPECT_EQ(m.arguments[2].number, 2.5);
    EXPECT_EQ(m.arguments[3].number, static_cast<double>(1LL << 40));
    EXPECT_EQ(m.arguments[4].number, 1.0);
    EXPECT_EQ(m.arguments[5].number, 0.0);
    // The string stays in the list so that positions hold, but it does not count as a number.
    EXPECT_FALSE(m.arguments[6].isNumber());
}

TEST(OscPacket, OpensNestedBundlesInOrder) {
    // A serialised bundle is an element like any other, so it nests without special handling.
    const Bytes inner = oscBundle({oscFloat("/b", 2.0f), oscFloat("/c", 3.0f)});
    const OscPacket p = unpack(oscBundle({oscFloat("/a", 1.0f), inner, oscFloat("/d", 4.0f)}));
    ASSERT_EQ(p.messages.size(), 4u);
    EXPECT_EQ(p.malformed, 0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(p.messages[i].path, std::string(1, '/') + static_cast<char>('a' + i));
}

TEST(OscPacket, CountsWhatCannotBeRead) {
    Bytes tooDeep = oscFloat("/deep", 1.0f);
    // The <= wraps the message kMaxBundleDepth + 1 times, one level more than allowed.
    for (int i = 0; i <= kMaxBundleDepth; ++i) tooDeep = oscBundle({tooDeep});
    Bytes lyingLength = oscBundle({oscFloat("/a", 1.0f)});
    // The bundle header takes 16 bytes and the big-endian element size follows in bytes 16 to 19.
    // The last byte makes it 127, while the element holds 12.
    lyingLength[19] = 0x7f; // the element claims more bytes than the datagram holds
    Bytes noTypeTag = {'/', 'a', 0, 0};
    Bytes cutArgument = oscFloat("/a", 1.0f);
    // Removes the four bytes of the float, while the type tag still announces it.
    cutArgument.resize(cutArgument.size() - 4);
    Bytes unterminatedPath = {'/', 'a', 'b', 'c'};
    const struct {
        const char* name;
        Bytes bytes;
        int malformed;
        std::size_t messages;
    } cases[] = {
        {"empty", {}, 1, 0},
        {"not a path", {'a', 'b', 'c', 0}, 1, 0},
        {"unaligned", {'/', 'a', 0}, 1, 0},
        {"no type tag", noTypeTag, 1, 0},
        {"argument cut short", cutArgument, 1, 0},
        {"unterminated path", unterminatedPath, 1, 0},
        {"bundle header cut", {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0}, 1, 0},
        {"bundle element longer than the datagram", lyingLength, 1, 0},
        {"bundles nested too deep", tooDeep, 1, 0},
        {"bad element after a good one", oscBundle({oscFloat("/a", 1.0f), Bytes{'x', 0, 0, 0}}), 1, 1},
        {"empty bundle", oscBundle({}), 0, 0},
    };
    for (const auto& c : cases) {
        const OscPacket p = unpack(c.bytes);
        EXPECT_EQ(p.malformed, c.malformed) << c.name;
        EXPECT_EQ(p.messages.size(), c.messages) << c.name;
    }
    // A null pointer counts as malformed even when the size says there is data.
    EXPECT_EQ(unpackOscPacket(nullptr, 4).malformed, 1);
}

// Noise, and valid packets with bytes flipped, cut or grown: never a crash,
// never an out-of-bounds read (the sanitizer run watches).
TEST(OscPacket, SurvivesNoiseAndDamagedPackets) {
    // The fixed seed gives the same packets on every run, so a failure can be repeated.
    std::mt19937 random(23);
    const Bytes valid = oscBundle({oscFloat("/velmora/surface/1/opacity", 0.5f),
                                   oscMessage("/velmora/play", [](lo_message m) { lo_message_add_int32(m, 1); })});
    for (int i = 0; i < 10000; ++i) {
        Bytes b;
        if (i % 2 == 0) {
            b.resize(random() % 96);
            for (auto& byte : b) byte = static_cast<unsigned char>(random());
            // Half of the noise starts like an address, so it is not turned away at the first
            // byte.
            if (!b.empty() && i % 4 == 0) b[0] = '/';
        } else {
            b = valid;
            for (int k = 0; k < 3; ++k) b[random() % b.size()] = static_cast<unsigned char>(random());
            // The new size runs from 0 to seven bytes more than before; added bytes are zero.
            b.resize(random() % (b.size() + 8));
        }
        const OscPacket p = unpackOscPacket(b.data(), b.size());
        // Noise must leave a trace, as a message or as a malformed part. A damaged bundle may
        // leave none: cut right after its 16-byte header, it is a valid empty bundle.
        EXPECT_GE(p.malformed + static_cast<int>(p.messages.size()), i % 2 == 0 ? 1 : 0);
    }
}

} // namespace
} // namespace velmora
