// The address that -a or -d takes: a group MAC address, or an IPv4 or IPv6
// group address that stands for one (239.1.2.3 -> 01:00:5e:01:02:03).
#pragma once

#include <string>
#include <vector>

#include "mac_address.h"

struct GroupOptionRead {
    MacAddress mac{};
    // empty when the text was a MAC address; else "239.1.2.3 -> 01:00:5e:01:02:03"
    std::string mapping;
    // empty when the text is taken; else the line that refuses it
    std::string refusal;
};

// Reads the text of option (-a or -d). A whole MAC address is taken as it
// is (whether it is a group address is checked once the device is
// connected, as always); a group address is mapped to its MAC address;
// anything else is refused with a line that names the forms taken.
GroupOptionRead read_group_option(char option, const char* text);

// Adds mapping to notes unless it is there already: each mapping is said once.
void note_mapping_once(std::vector<std::string>& notes, const std::string& mapping);
