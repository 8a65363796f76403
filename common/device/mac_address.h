// MAC addresses: 6 bytes in the order they are printed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

using MacAddress = std::array<uint8_t, 6>;

// "00:1a:2b:3c:4d:5e"
std::string mac_text(const MacAddress& mac);
