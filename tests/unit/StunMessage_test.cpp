/*
 * Checks the binding request and the reading of its reply, down to single bytes. Small helpers
 * build replies from the inside out: a value is wrapped as an attribute, and the attributes are
 * placed behind a 20-byte header whose type, cookie, transaction and declared length can each be
 * made wrong. Each case changes one thing in a reply and states the endpoint expected, or none.
 * The parser is asked for the same transaction in all cases, so a reply carrying another one must
 * be refused.
 */
#include "Net/StunMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HDS::Client::StunMessage;

namespace {

const StunMessage::TransactionId Tx{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

using Bytes = std::vector<unsigned char>;

// High byte first, the byte order of the network, whatever the machine uses.
void Put16(Bytes& b, quint16 v) { b.push_back(v >> 8); b.push_back(v & 0xFF); }
void Put32(Bytes& b, quint32 v) { Put16(b, v >> 16); Put16(b, v & 0xFFFF); }

// The length field holds the size without padding, while the attribute fills up to a multiple of
// 4. A 5-byte value gives length 5 and 4 + 5 + 3 = 12 bytes in all. The filler is not zero, so a
// parser that reads it as the next attribute header would go astray.
Bytes Attribute(quint16 type, Bytes value, bool pad = true)
{
    Bytes a;
    Put16(a, type);
    Put16(a, static_cast<quint16>(value.size()));
    a.insert(a.end(), value.begin(), value.end());
    while (pad && a.size() % 4) a.push_back(0xEE);
    return a;
}

Bytes XorV4(quint32 address, quint16 port)
{
    Bytes v{0x00, 0x01};
    // The port is masked with the upper 16 bits of the cookie, the address with all 32.
    Put16(v, port ^ 0x2112);
    Put32(v, address ^ 0x2112A442);
    return v;
}

Bytes Message(const std::vector<Bytes>& attributes, quint16 type = 0x0101, quint32 cookie = 0x2112A442,
              StunMessage::TransactionId tx = Tx, int lengthDelta = 0)
{
    Bytes body;
    for (const auto& a : attributes) body.insert(body.end(), a.begin(), a.end());
    Bytes m;
    Put16(m, type);
    // lengthDelta changes the declared length alone; the bytes that follow stay complete.
    Put16(m, static_cast<quint16>(int(body.size()) + lengthDelta));
    Put32(m, cookie);
    m.insert(m.end(), tx.begin(), tx.end());
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

constexpr quint32 Public = 0xC6336407; // 198.51.100.7

} // namespace

TEST(StunMessage, BindingRequestIsTwentyBytesWithCookieAndTransaction)
{
    const auto r = StunMessage::BindingRequestFor(Tx);
    const Bytes expected{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Bytes(r.begin(), r.end()), expected);
    EXPECT_NE(StunMessage::NewTransactionId(), StunMessage::NewTransactionId());
}

struct ParseCase {
    std::string name;
    Bytes message;
    std::optional<StunMessage::Endpoint> expected;
};

class StunParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StunParse, ReadsOnlyAnIpv4XorMappedAddressOfTheSameTransaction)
{
    const auto& c = GetParam();
    const auto got = StunMessage::ParseBindingSuccess(c.message.data(), c.message.size(), Tx);
    // Must stop the test on a mismatch, because the next line reads both values.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) EXPECT_EQ(*got, *c.expected);
}

// Cuts the finished message, so its header still declares the full length.
static Bytes Truncated(Bytes b, size_t n) { b.resize(n); return b; }

// An address attribute takes 12 bytes. With a delta of -4 the header declares 8, so its 8-byte
// value runs past the end. With -12, 8 of 20 bytes are declared and the address lies beyond them.
// A cut at 22 leaves 2 bytes of the attribute header. The plain mapped address holds the right
// endpoint unmasked and is still not accepted.
INSTANTIATE_TEST_SUITE_P(Cases, StunParse, ::testing::Values(
    ParseCase{"XorMapped", Message({Attribute(0x0020, XorV4(Public, 50000))}), StunMessage::Endpoint{Public, 50000}},
    ParseCase{"MappedAddressOnly", Message({Attribute(0x0001, Bytes{0, 1, 0xC3, 0x50, 198, 51, 100, 7})}), std::nullopt},
    ParseCase{"Ipv6XorMappedOnly", Message({Attribute(0x0020, Bytes(20, 0x00))}), std::nullopt},
    ParseCase{"FamilyNotIpv4", Message({Attribute(0x0020, Bytes{0, 2, 0, 0, 0, 0, 0, 0})}), std::nullopt},
    ParseCase{"OddLengthAttributeSkippedByPaddedSize",
              Message({Attribute(0x8022, Bytes{'a', 'b', 'c', 'd', 'e'}), Attribute(0x0020, XorV4(Public, 3478))}),
              StunMessage::Endpoint{Public, 3478}},
    ParseCase{"AttributeRunsPastEnd", Message({Attribute(0x0020, XorV4(Public, 1))}, 0x0101, 0x2112A442, Tx, -4), std::nullopt},
    ParseCase{"AttributeBeyondDeclaredLengthIgnored",
              Message({Attribute(0x8022, Bytes{1, 2, 3, 4}), Attribute(0x0020, XorV4(Public, 1))}, 0x0101, 0x2112A442, Tx, -12),
              std::nullopt},
    ParseCase{"ErrorResponse", Message({Attribute(0x0020, XorV4(Public, 1))}, 0x0111), std::nullopt},
    ParseCase{"WrongCookie", Message({Attribute(0x0020, XorV4(Public, 1))}, 0x0101, 0x2112A443), std::nullopt},
    ParseCase{"OtherTransaction", Message({Attribute(0x0020, XorV4(Public, 1))}, 0x0101, 0x2112A442,
                                          StunMessage::TransactionId{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), std::nullopt},
    ParseCase{"ShorterThanHeader", Truncated(Message({}), 19), std::nullopt},
    ParseCase{"TruncatedAttributeHeader", Truncated(Message({Attribute(0x0020, XorV4(Public, 1))}), 22), std::nullopt}),
    [](const auto& info) { return info.param.name; });
