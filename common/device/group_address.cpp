/*
 * Parses IP address text strictly and maps multicast groups to the MAC address they travel under.
 * parse_group_address takes IPv4 when the text has no colon, otherwise parse_ipv6. parse_ipv6
 * splits at "::", gets each side's 16-bit groups from parse_ipv6_groups, pads the gap with zeros
 * and lays out 16 bytes. split and parse_ipv4 serve both forms.
 */
#include "group_address.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using Ipv4 = std::array<uint8_t, 4>;
using Ipv6 = std::array<uint8_t, 16>;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Empty parts are kept: "a..b" gives "a", "", "b" and "" gives one empty part, so callers can
// refuse empty fields.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::optional<Ipv4> parse_ipv4(std::string_view text) {
    const auto fields = split(text, '.');
    if (fields.size() != 4) {
        return std::nullopt;
    }
    Ipv4 bytes{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        // "0" passes but "01" is refused, and a size above 3 stops "1234" before any overflow.
        if (field.empty() || field.size() > 3 || (field.size() > 1 && field[0] == '0')) {
            return std::nullopt;
        }
        int value = 0;
        for (char c : field) {
            if (!is_digit(c)) {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        // Three digits can still reach 999.
        if (value > 255) {
            return std::nullopt;
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    return bytes;
}

// The 16-bit groups of one side of "::" (empty text: none), with a dotted
// IPv4 tail as two groups where allowed.
std::optional<std::vector<uint16_t>> parse_ipv6_groups(std::string_view text, bool tail_allowed) {
    std::vector<uint16_t> groups;
    if (text.empty()) {
        return groups;
    }
    const auto fields = split(text, ':');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        if (tail_allowed && i + 1 == fields.size() && field.find('.') != std::string_view::npos) {
            const auto v4 = parse_ipv4(field);
            if (!v4) {
                return std::nullopt;
            }
            groups.push_back(static_cast<uint16_t>((*v4)[0] << 8 | (*v4)[1]));
            groups.push_back(static_cast<uint16_t>((*v4)[2] << 8 | (*v4)[3]));
            continue;
        }
        // A stray colon shows up here: in "1:::2" the side after "::" is ":2", whose first field
        // is empty.
        if (field.empty() || field.size() > 4) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (char c : field) {
            const int digit = hex_value(c);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups.push_back(static_cast<uint16_t>(value));
    }
    return groups;
}

std::optional<Ipv6> parse_ipv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    std::optional<std::vector<uint16_t>> head;
    std::optional<std::vector<uint16_t>> tail;
    if (gap == std::string_view::npos) {
        head = parse_ipv6_groups(text, true);
        tail = std::vector<uint16_t>{};
        if (!head || head->size() != 8) {
            return std::nullopt;
        }
    } else {
        const std::string_view after = text.substr(gap + 2);
        // Only the first "::" is the gap, so a second one anywhere after it makes the text
        // invalid.
        if (after.find("::") != std::string_view::npos) {
            return std::nullopt;
        }
        head = parse_ipv6_groups(text.substr(0, gap), false);
        tail = parse_ipv6_groups(after, true);
        // "::" stands for at least one group of zeros
        if (!head || !tail || head->size() + tail->size() > 7) {
            return std::nullopt;
        }
    }
    std::vector<uint16_t> groups = *head;
    // For "ff0e::1:3": head {ff0e}, tail {1, 3}; the resize to 6 adds five zeros, then the tail
    // follows, giving eight groups.
    groups.resize(8 - tail->size(), 0);
    groups.insert(groups.end(), tail->begin(), tail->end());
    Ipv6 bytes{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Each group is stored high byte first.
        bytes[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(groups[i] & 0xFF);
    }
    return bytes;
}

}  // namespace

GroupAddress parse_group_address(std::string_view text) {
    GroupAddress group;
    // Empty or overlong text stays kNotAnIpAddress.
    if (text.empty() || text.size() > kMaxIpAddressText) {
        return group;
    }
    if (text.find(':') == std::string_view::npos) {
        const auto v4 = parse_ipv4(text);
        if (!v4) {
            return group;
        }
        // A high nibble of 1110 is 224 to 239.
        if (((*v4)[0] & 0xF0) != 0xE0) {
            group.kind = GroupAddressKind::kNotMulticast;
            return group;
        }
        group.kind = GroupAddressKind::kIpv4Group;
        group.mac = {0x01, 0x00, 0x5E, static_cast<uint8_t>((*v4)[1] & 0x7F), (*v4)[2], (*v4)[3]};
        return group;
    }
    const auto v6 = parse_ipv6(text);
    if (!v6) {
        return group;
    }
    if ((*v6)[0] != 0xFF) {
        group.kind = GroupAddressKind::kNotMulticast;
        return group;
    }
    group.kind = GroupAddressKind::kIpv6Group;
    // The last four address bytes follow 33:33.
    group.mac = {0x33, 0x33, (*v6)[12], (*v6)[13], (*v6)[14], (*v6)[15]};
    return group;
}
