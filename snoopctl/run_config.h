// What one snoopctl run is asked to do, filled by the option scan.
#pragma once

#include <cstdint>

#include "mac_address.h"

struct SnoopConfig {
    uint32_t interface_address = 0;  // 0: chosen from the PC's adapters
    // -m overwrites only the bytes its text gives
    MacAddress device{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bool discover_device = true;  // cleared by -m
    bool add = false;
    MacAddress add_mac{};  // bytes that -a does not give stay 00
    bool remove = false;
    MacAddress remove_mac{};  // bytes that -d does not give stay 00
    uint8_t age = 0;          // 0: automatic, 255: ageless, 1..254: an age
    bool age_given = false;
    bool json = false;  // -j: the table as JSON
};
