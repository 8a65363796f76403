/*
 * Parses IPv4 and MAC address text into bytes, and checks whether a MAC text is whole so that the
 * first malformed one on a command line can be noted and then reported. note_malformed_mac keeps
 * only the first offender, and report_malformed_mac_address prints it.
 */
#include "address_parsing.h"

#include <cctype>
#include <cstdio>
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

bool is_whole_mac_address(const char* text) {
    const char* p = text;
    for (int field = 0; field < 6; ++field) {
        if (field > 0) {
            if (*p != ':' && *p != '-') {
                return false;
            }
            ++p;
        }
        int digits = 0;
        // Counting up to three digits lets a field that is too long be caught below, so "0e5" is
        // refused instead of being read as two fields.
        while (digits < 3 && std::isxdigit(static_cast<unsigned char>(*p)) != 0) {
            ++digits;
            ++p;
        }
        // An empty field, as in "00::0e:5c:00:00:10", fails here.
        if (digits == 0 || digits > 2) {
            return false;
        }
    }
    // Anything after the sixth field, such as a seventh field or a trailing ':', makes the text
    // not whole.
    return *p == '\0';
}

void note_malformed_mac(MalformedMac& first, char option, const char* text) {
    // Testing option first means that once a text is noted, later texts are neither checked nor
    // allowed to replace it.
    if (first.option == 0 && !is_whole_mac_address(text)) {
        first.option = option;
        first.text = text;
    }
}

void report_malformed_mac_address(const MalformedMac& first) {
    std::fprintf(stderr,
                 "(!) -%c %s: not a whole MAC address; give six hexadecimal bytes, such as "
                 "00:0e:5c:00:00:10\n",
                 first.option, first.text.c_str());
}
