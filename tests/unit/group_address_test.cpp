// Group addresses as text and the MAC address each one is carried under.
#include <gtest/gtest.h>

#include <string>

#include "group_address.h"
#include "mac_address.h"

namespace {

struct GroupCase {
    const char* text;
    GroupAddressKind kind;
    // Left empty for the other kinds, whose mac is never compared.
    const char* mac;  // for the two group kinds
};

TEST(GroupAddress, TextsAndTheirMacAddresses) {
    using K = GroupAddressKind;
    const GroupCase cases[] = {
        // IPv4: 01:00:5e and the low 23 bits (the top bit of the second byte goes)
        {"239.1.2.3", K::kIpv4Group, "01:00:5e:01:02:03"},
        {"224.0.0.0", K::kIpv4Group, "01:00:5e:00:00:00"},
        {"239.255.255.255", K::kIpv4Group, "01:00:5e:7f:ff:ff"},
        {"224.129.2.3", K::kIpv4Group, "01:00:5e:01:02:03"},
        {"232.0.0.251", K::kIpv4Group, "01:00:5e:00:00:fb"},
        // IPv6: 33:33 and the low 32 bits
        {"ff0e::1:3", K::kIpv6Group, "33:33:00:01:00:03"},
        {"ff02::1", K::kIpv6Group, "33:33:00:00:00:01"},
        {"FF05::1:3", K::kIpv6Group, "33:33:00:01:00:03"},
        {"ff02::1:ff12:3456", K::kIpv6Group, "33:33:ff:12:34:56"},
        {"ff0e:0:0:0:0:0:1234:5678", K::kIpv6Group, "33:33:12:34:56:78"},
        {"ff0e::239.1.2.3", K::kIpv6Group, "33:33:ef:01:02:03"},
        // well-formed, but no group
        {"223.255.255.255", K::kNotMulticast, ""},
        {"240.0.0.0", K::kNotMulticast, ""},
        {"192.168.1.2", K::kNotMulticast, ""},
        {"0.0.0.0", K::kNotMulticast, ""},
        {"fe80::1", K::kNotMulticast, ""},
        {"::", K::kNotMulticast, ""},
        {"::1", K::kNotMulticast, ""},
        {"::ffff:239.1.2.3", K::kNotMulticast, ""},  // IPv4-mapped: give 239.1.2.3
        {"2001:db8::1", K::kNotMulticast, ""},
        // not addresses: leading zeros, spaces, trailing garbage, wrong counts
        {"239.001.2.3", K::kNotAnIpAddress, ""},
        {"0239.1.2.3", K::kNotAnIpAddress, ""},
        {" 239.1.2.3", K::kNotAnIpAddress, ""},
        {"239.1.2.3 ", K::kNotAnIpAddress, ""},
        {"239.1.2. 3", K::kNotAnIpAddress, ""},
        {"239.1.2.3x", K::kNotAnIpAddress, ""},
        {"239.1.2.3.", K::kNotAnIpAddress, ""},
        {"239.1.2", K::kNotAnIpAddress, ""},
        {"239.1.2.3.4", K::kNotAnIpAddress, ""},
        {"239..2.3", K::kNotAnIpAddress, ""},
        {"239.1.2.256", K::kNotAnIpAddress, ""},
        {"239.1.2.+3", K::kNotAnIpAddress, ""},
        {"239.1.2.-3", K::kNotAnIpAddress, ""},
        {"", K::kNotAnIpAddress, ""},
        {"ff0e::1:3x", K::kNotAnIpAddress, ""},
        {"ff0e::1::3", K::kNotAnIpAddress, ""},
        {"ff0e:::1", K::kNotAnIpAddress, ""},
        {"ff0e::12345", K::kNotAnIpAddress, ""},
        {"ff0e:1:2:3:4:5:6:7:8", K::kNotAnIpAddress, ""},
        {"ff0e:1:2:3:4:5:6", K::kNotAnIpAddress, ""},
        {"ff0e:1:2:3::4:5:6:7", K::kNotAnIpAddress, ""},  // "::" must stand for a group
        {"ff0e::1 ", K::kNotAnIpAddress, ""},
        {"ff0e::1%eth0", K::kNotAnIpAddress, ""},
        {"ff0e::239.1.2", K::kNotAnIpAddress, ""},
        {"ff0e::239.1.2.3:1", K::kNotAnIpAddress, ""},
        {"239.1.2.3::", K::kNotAnIpAddress, ""},
        {":ff0e::1", K::kNotAnIpAddress, ""},
        {"ff0e::1:", K::kNotAnIpAddress, ""},
        {"01:00:5e:01:02:03", K::kNotAnIpAddress, ""},  // a MAC address is no IP address
    };
    for (const GroupCase& c : cases) {
        const GroupAddress group = parse_group_address(c.text);
        EXPECT_EQ(group.kind, c.kind) << '"' << c.text << '"';
        // Only the two group kinds carry a MAC, so the MAC text is checked only for them.
        if (c.kind == K::kIpv4Group || c.kind == K::kIpv6Group) {
            EXPECT_EQ(mac_text(group.mac), c.mac) << c.text;
        }
    }
}

TEST(GroupAddress, TooLongTextIsNoAddress) {
    // the longest form is 45 characters; one more is refused, however it reads
    const std::string longest = "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255";
    // The longest valid form is exactly kMaxIpAddressText characters long and must still parse as
    // a group.
    ASSERT_EQ(longest.size(), kMaxIpAddressText);
    EXPECT_EQ(parse_group_address(longest).kind, GroupAddressKind::kIpv6Group);
    // One more character, 46 in all, makes the text no address. The 10000 digits and the 100
    // colons below are refused the same way.
    EXPECT_EQ(parse_group_address("0" + longest).kind, GroupAddressKind::kNotAnIpAddress);
    EXPECT_EQ(parse_group_address(std::string(10000, '1')).kind, GroupAddressKind::kNotAnIpAddress);
    EXPECT_EQ(parse_group_address("ff0e" + std::string(100, ':') + "1").kind,
              GroupAddressKind::kNotAnIpAddress);
}

TEST(GroupAddress, EveryIpv4GroupMapsUnderTheIpv4Prefix) {
    // the first and last of each /8 of 224/4, and the neighbours outside it
    for (int first = 224; first <= 239; ++first) {
        // The 16 first bytes times three tails give 48 addresses. In ".128.0.1" the second byte
        // has its top bit set, so 0x80 must come out as 0x00.
        for (const char* rest : {".0.0.0", ".128.0.1", ".255.255.255"}) {
            const std::string text = std::to_string(first) + rest;
            const GroupAddress group = parse_group_address(text);
            ASSERT_EQ(group.kind, GroupAddressKind::kIpv4Group) << text;
            EXPECT_EQ(group.mac[0], 0x01);
            EXPECT_EQ(group.mac[1], 0x00);
            EXPECT_EQ(group.mac[2], 0x5E);
            // Dropping that top bit keeps the fourth MAC byte below 0x80 for every group.
            EXPECT_LT(group.mac[3], 0x80) << text;
        }
    }
    // The addresses just outside 224 to 239, on each side, are well formed but no group.
    EXPECT_EQ(parse_group_address("223.0.0.1").kind, GroupAddressKind::kNotMulticast);
    EXPECT_EQ(parse_group_address("240.0.0.1").kind, GroupAddressKind::kNotMulticast);
}

}  // namespace
