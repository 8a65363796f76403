// The multicast address check and the reading of -g.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "snoopctl/command_line.h"
#include "snoopctl/igmp_table.h"

namespace {

struct MacCase {
    MacAddress mac;
    bool accepted;
};

class CheckMulticastMac : public ::testing::TestWithParam<MacCase> {};

// check_multicast_mac writes its complaint to standard output, so the output is captured around
// the call. An accepted address must print nothing at all. A refused one must print the whole
// message, which opens with a newline and names the address as mac_text writes it.
TEST_P(CheckMulticastMac, AcceptsTheMulticastPrefixesOnly) {
    const MacAddress& mac = GetParam().mac;
    ::testing::internal::CaptureStdout();
    const Status status = check_multicast_mac(mac);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (GetParam().accepted) {
        EXPECT_EQ(status, kStatusOk) << mac_text(mac);
        EXPECT_EQ(out, "") << mac_text(mac);
    } else {
        EXPECT_EQ(status, kStatusFailure) << mac_text(mac);
        EXPECT_EQ(out, "\nIllegal MAC " + mac_text(mac) +
                           "\nPlease use Multicast mask  01:00:5E:XX:XX:XX  for ipv4 or "
                           "33:33:XX:XX:XX:XX  for ipv6 \n");
    }
}

// Only the leading bytes decide: the three of 01:00:5E for IPv4 and the two of 33:33 for IPv6. The
// accepted cases vary every later byte, the fourth from 0x00 to 0xFF, and each near miss changes a
// single prefix byte.
INSTANTIATE_TEST_SUITE_P(Cases, CheckMulticastMac,
                         ::testing::Values(
                             // IPv4: 01:00:5e, whatever the fourth byte holds
                             MacCase{{0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB}, true},
                             MacCase{{0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFA}, true},
                             MacCase{{0x01, 0x00, 0x5E, 0xFF, 0x00, 0x01}, true},
                             MacCase{{0x01, 0x00, 0x5E, 0x80, 0x12, 0x34}, true},
                             // IPv6: 33:33 and anything after it
                             MacCase{{0x33, 0x33, 0x00, 0x00, 0x00, 0x01}, true},
                             MacCase{{0x33, 0x33, 0xFF, 0xFF, 0xFF, 0xFF}, true},
                             // one byte off a prefix
                             MacCase{{0x01, 0x00, 0x5F, 0x01, 0x02, 0x03}, false},
                             MacCase{{0x01, 0x01, 0x5E, 0x01, 0x02, 0x03}, false},
                             MacCase{{0x00, 0x00, 0x5E, 0x01, 0x02, 0x03}, false},
                             MacCase{{0x33, 0x34, 0x00, 0x00, 0x00, 0x01}, false},
                             MacCase{{0x32, 0x33, 0x00, 0x00, 0x00, 0x01}, false},
                             // unicast and broadcast
                             MacCase{{0x00, 0x0E, 0x5C, 0x00, 0x00, 0x01}, false},
                             MacCase{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false}),
                         named_by([](const MacCase& c) {
                             return mac_text(c.mac) + (c.accepted ? " taken" : " refused");
                         }));

struct AgeCase {
    const char* text;
    int32_t value;
};

class AgeValue : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeValue, ReadsLikeStrtoulTakenAsSigned32Bits) {
    EXPECT_EQ(age_value(GetParam().text), GetParam().value) << GetParam().text;
}

// The results follow strtoul in base 10, cut to 32 bits and read as signed. Leading blanks and a
// plus are taken, and reading stops at the first non-digit: " +7" gives 7, "12abc" gives 12,
// "0x10" gives 0, and "abc" or an empty text give 0. "-1" negates to all ones, so -1. 2147483648
// is 0x80000000, so INT32_MIN. An overflowing number saturates to all ones, so -1 again.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgeValue,
    ::testing::Values(AgeCase{"30", 30}, AgeCase{"0", 0}, AgeCase{"255", 255}, AgeCase{"256", 256},
                      AgeCase{"300", 300}, AgeCase{"-1", -1}, AgeCase{"-255", -255},
                      AgeCase{"abc", 0}, AgeCase{"", 0}, AgeCase{"12abc", 12}, AgeCase{" +7", 7},
                      AgeCase{"0x10", 0}, AgeCase{"2147483648", INT32_MIN},
                      AgeCase{"4294967295", -1}, AgeCase{"99999999999999999999999", -1}),
    named_by([](const AgeCase& c) { return c.text; }));

}  // namespace
