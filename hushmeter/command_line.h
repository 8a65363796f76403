// hushmeter's command line: the option scan and the usage text.
#pragma once

#include "address_parsing.h"
#include "mac_address.h"
#include "options.h"
#include "run_config.h"

struct CommandLine {
    ScanOutcome outcome = ScanOutcome::kRun;
    RunConfig config;
    // The first -l or -s whose text is not a whole MAC address.
    MalformedMac malformed_mac;
};

CommandLine scan_command_line(int argc, const char* const argv[]);

void print_usage(const char* program);
