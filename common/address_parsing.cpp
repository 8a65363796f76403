/*
 * Turns dotted IPv4 text and ':'- or '-'-separated MAC text into bytes. fields_of splits the text
 * the way strtok does, and low_byte reads each field with strtoul and keeps its low 8 bits. The
 * two parsers then store those bytes in field order.
 */
#include "address_parsing.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The fields of text between separators, as strtok finds them: runs of
// separators count as one, and separators at either end are ignored.
std::vector<std::string> fields_of(const char* text, const char* separators, std::size_t limit) {
    std::vector<std::string> fields;
    const char* p = text;
    while (*p != '\0' && fields.size() < limit) {
        p += std::strspn(p, separators);
        const std::size_t length = std::strcspn(p, separators);
        if (length == 0) {
            break;
        }
        fields.emplace_back(p, length);
        p += length;
    }
    return fields;
}

uint8_t low_byte(const std::string& field, int base) {
    // strtoul stops at the first character it cannot read and accepts a 0x prefix in base 16, so a
    // field with no leading digits gives 0, and "300" gives 300 & 0xFF = 44.
    return static_cast<uint8_t>(std::strtoul(field.c_str(), nullptr, base) & 0xFFu);
}

}  // namespace

uint32_t parse_ip_address(const char* text) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    const auto fields = fields_of(text, ".", 4);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        bytes[i] = low_byte(fields[i], 10);
    }
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

void parse_mac_address(const char* text, MacAddress& mac) {
    const auto fields = fields_of(text, ":-", mac.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        mac[i] = low_byte(fields[i], 16);
    }
}
