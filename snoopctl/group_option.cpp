/*
 * Reads the text of -a or -d into a group MAC address, or into a refusal line naming the accepted
 * forms. An IPv4 or IPv6 multicast group is mapped to its MAC address and recorded as a mapping
 * note, and note_mapping_once keeps those notes free of repeats.
 */
#include "group_option.h"

#include <algorithm>

#include "address_parsing.h"
#include "group_address.h"
#include "printable_text.h"

namespace {

constexpr const char* kGroupForms =
    "a group MAC address (01:00:5e:xx:xx:xx or 33:33:xx:xx:xx:xx) or a multicast group "
    "(224.0.0.0 to 239.255.255.255, or ff00::/8 such as ff0e::1:3)";

}  // namespace

GroupOptionRead read_group_option(char option, const char* text) {
    GroupOptionRead read;
    // A whole MAC address is taken before any IP parsing and yields no mapping, since nothing was
    // translated.
    if (is_whole_mac_address(text)) {
        parse_mac_address(text, read.mac);
        return read;
    }
    const std::string shown = std::string("(!) -") + option + " " + printable_text(text) + ": ";
    const GroupAddress group = parse_group_address(text);
    switch (group.kind) {
        case GroupAddressKind::kIpv4Group:
        case GroupAddressKind::kIpv6Group:
            read.mac = group.mac;
            read.mapping = std::string(text) + " -> " + mac_text(group.mac);
            break;
        case GroupAddressKind::kNotMulticast:
            read.refusal = shown + "not a multicast address; give " + kGroupForms + "\n";
            break;
        case GroupAddressKind::kNotAnIpAddress:
            read.refusal =
                shown + "neither a whole MAC address nor an IP address; give " + kGroupForms + "\n";
            break;
    }
    return read;
}

void note_mapping_once(std::vector<std::string>& notes, const std::string& mapping) {
    // An empty mapping, as from a plain MAC address, is never noted; duplicates are found by a
    // linear search over the notes so far.
    if (!mapping.empty() && std::find(notes.begin(), notes.end(), mapping) == notes.end()) {
        notes.push_back(mapping);
    }
}
