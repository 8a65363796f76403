// IPv4 addresses held as one 32-bit value whose bytes, in memory order, are
// the dotted numbers in the order written.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

inline std::array<uint8_t, 4> ip_bytes(uint32_t address) {
    std::array<uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address, bytes.size());
    return bytes;
}

inline bool is_loopback(uint32_t address) {
    const auto bytes = ip_bytes(address);
    return bytes[0] == 127 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1;
}

// "192.168.1.2"
inline std::string ip_text(uint32_t address) {
    const auto b = ip_bytes(address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
