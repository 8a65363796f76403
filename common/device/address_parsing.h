// IPv4 and MAC addresses from option arguments. Neither parser fails: each
// field is read as far as it goes and its low 8 bits are kept.
#pragma once

#include <cstdint>
#include <string>

#include "mac_address.h"

// "192.168.1.2": the four numbers in memory order (network byte order).
// Runs of dots count as one; bytes for which the text has no field are 0.
uint32_t parse_ip_address(const char* text);

// "00:1a:2b:3c:4d:5e" or with '-' (mixed freely; runs count as one), hex
// with an optional 0x. Writes as many bytes as the text has fields (at most
// six); the other bytes of mac keep what they held.
void parse_mac_address(const char* text, MacAddress& mac);

// Whether text gives a whole MAC address: six fields of one or two
// hexadecimal digits, each separated from the next by one ':' or '-'.
// Options that name one device to change or measure take only such a text.
bool is_whole_mac_address(const char* text);

// The first option of a command line whose text is not a whole MAC address.
struct MalformedMac {
    char option = 0;  // 0: none
    std::string text;
};

// Notes option and its text in first when the text is not a whole MAC
// address and no option was noted there before.
void note_malformed_mac(MalformedMac& first, char option, const char* text);

// The message that refuses such an option's text, on standard error.
void report_malformed_mac_address(const MalformedMac& first);
