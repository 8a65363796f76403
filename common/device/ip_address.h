// IPv4 addresses held as one 32-bit value whose bytes, in memory order, are
// the dotted numbers in the order written.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

inline std::array<uint8_t, 4> ip_bytes(uint32_t address) {
    std::array<uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address, bytes.size());
    return bytes;
}

inline bool is_loopback(uint32_t address) {
    const auto bytes = ip_bytes(address);
    return bytes[0] == 127 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1;
}
