// snoopctl's command line: the option scan and the usage text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "address_parsing.h"
#include "options.h"
#include "run_config.h"

struct SnoopCommandLine {
    ScanOutcome outcome = ScanOutcome::kRun;  // kRefused: an age (-g) out of range
    SnoopConfig config;
    int32_t invalid_age = 0;  // the value of -g that was refused
    // The line that refuses the first -a or -d whose text is neither a whole
    // MAC address nor a group address (-m may give only the first bytes; the
    // others stay FF); empty when none was refused.
    std::string refused_address;
    // The group addresses given to -a and -d and the MAC address each one
    // stands for ("239.1.2.3 -> 01:00:5e:01:02:03"), each once.
    std::vector<std::string> mappings;
};

// Scans the options in order; the scan ends at the first one that ends the
// run (usage, an unknown switch, an age out of range).
SnoopCommandLine scan_snoopctl_command_line(int argc, const char* const argv[]);

// -g as the tool reads it: strtoul in base 10 (a text without digits gives
// 0, nothing after the digits is checked), taken as a signed 32-bit number.
int32_t age_value(const char* text);

void print_usage();
