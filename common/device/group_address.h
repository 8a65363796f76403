// Multicast group addresses as IPTV people write them (239.1.2.3,
// ff0e::1:3) and the group MAC address each one is carried under:
// 01:00:5e and the low 23 bits of an IPv4 group, 33:33 and the low 32
// bits of an IPv6 group.
#pragma once

#include <cstddef>
#include <string_view>

#include "mac_address.h"

enum class GroupAddressKind {
    kNotAnIpAddress,  // neither dotted IPv4 nor IPv6 text
    kIpv4Group,       // 224.0.0.0 to 239.255.255.255
    kIpv6Group,       // ff00::/8
    kNotMulticast,    // a well-formed IP address outside both ranges
};

struct GroupAddress {
    GroupAddressKind kind = GroupAddressKind::kNotAnIpAddress;
    MacAddress mac{};  // the group MAC address, for the two group kinds
};

// Texts longer than this are not addresses (the longest IPv6 text with an
// IPv4 tail is 45 characters).
constexpr std::size_t kMaxIpAddressText = 45;

// Reads text as a whole IP address: IPv4 as four decimal numbers 0 to 255
// without leading zeros ("239.001.2.3" is refused: some read it as octal),
// IPv6 as up to eight groups of one to four hexadecimal digits with at most
// one "::" and an optional dotted IPv4 tail. Nothing may come before or
// after it, spaces included. An IPv4-mapped IPv6 address (::ffff:239.1.2.3)
// is an IPv6 address outside ff00::/8, so not a group.
GroupAddress parse_group_address(std::string_view text);
