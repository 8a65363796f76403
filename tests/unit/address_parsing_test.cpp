/*
 * Table-driven tests of parse_ip_address and parse_mac_address on well-formed and malformed text,
 * each case naming the bytes it expects. IP cases compare ip_bytes of the parsed value with four
 * bytes. MAC cases parse into an address that already holds known bytes, so the expected result
 * also shows which bytes a short or empty text leaves untouched. Case names come from the text
 * through named_by.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "address_parsing.h"
#include "case_name.h"
#include "ip_address.h"

namespace {

struct IpCase {
    const char* text;
    std::array<uint8_t, 4> bytes;
};

class ParseIpTest : public ::testing::TestWithParam<IpCase> {};

TEST_P(ParseIpTest, Bytes) {
    EXPECT_EQ(ip_bytes(parse_ip_address(GetParam().text)), GetParam().bytes) << GetParam().text;
}

// Out-of-range parts keep their low byte: 300 is 256 + 44, so it gives 44, and -1 gives 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIpTest,
    ::testing::Values(IpCase{"192.168.1.2", {192, 168, 1, 2}},
                      IpCase{"192.168.1.300", {192, 168, 1, 44}}, IpCase{"10..0.1", {10, 0, 1, 0}},
                      IpCase{".10.0.0.1.", {10, 0, 0, 1}}, IpCase{"1.2.3.4.5", {1, 2, 3, 4}},
                      IpCase{"a.b.c.d", {0, 0, 0, 0}}, IpCase{" 7.+8.-1.9x", {7, 8, 255, 9}},
                      IpCase{"0.0.0.0", {0, 0, 0, 0}}, IpCase{"", {0, 0, 0, 0}},
                      IpCase{"127.0.0.1", {127, 0, 0, 1}},
                      IpCase{"99999999999999999999999.1.1.1", {255, 1, 1, 1}}),
    named_by([](const IpCase& c) { return c.text; }));

// The parsed value holds the bytes 7F 00 00 01 in text order in memory, so building the expected
// value with memcpy checks that order whatever the host's integer byte order.
TEST(ParseIp, LoopbackIsTheValueWithBytes7F000001) {
    EXPECT_TRUE(is_loopback(parse_ip_address("127.0.0.1")));
    EXPECT_FALSE(is_loopback(parse_ip_address("127.0.0.2")));
    uint32_t expected = 0;
    const uint8_t bytes[4] = {0x7F, 0, 0, 1};
    std::memcpy(&expected, bytes, 4);
    EXPECT_EQ(parse_ip_address("127.0.0.1"), expected);
}

struct MacCase {
    const char* text;
    MacAddress before;
    MacAddress after;
};

// Starting from all ones makes untouched bytes visible. "1:2:3" keeps its last three as 0xFF,
// while "" and "::--" leave all six.
constexpr MacAddress kOnes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr MacAddress kZeros{};

class ParseMacTest : public ::testing::TestWithParam<MacCase> {};

TEST_P(ParseMacTest, Bytes) {
    MacAddress mac = GetParam().before;
    parse_mac_address(GetParam().text, mac);
    EXPECT_EQ(mac, GetParam().after) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMacTest,
    ::testing::Values(MacCase{"01-00-5e-7f-00-01", kZeros, {0x01, 0x00, 0x5E, 0x7F, 0x00, 0x01}},
                      MacCase{"1:0:5E:7F:0:1", kZeros, {0x01, 0x00, 0x5E, 0x7F, 0x00, 0x01}},
                      MacCase{"1:2:3", kOnes, {0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF}},
                      MacCase{"00:11:22", kOnes, {0x00, 0x11, 0x22, 0xFF, 0xFF, 0xFF}},
                      MacCase{"1::-2", kZeros, {0x01, 0x02, 0, 0, 0, 0}},
                      MacCase{
                          "0x1a:0X2B:3c:4d:5e:6f:77", kZeros, {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F}},
                      MacCase{"123:zz:1g:-1:ab", kZeros, {0x23, 0x00, 0x01, 0x01, 0xAB, 0x00}},
                      MacCase{"", kOnes, kOnes}, MacCase{"::--", kOnes, kOnes}),
    named_by([](const MacCase& c) {
        // The suffix marks the cases that start from all ones.
        return std::string(c.text) + (c.before == kOnes ? " over ones" : "");
    }));

}  // namespace
