// hushmeter's command line: the option scan and the usage text.
#pragma once

#include <string>
#include <vector>

#include "address_parsing.h"
#include "mac_address.h"
#include "options.h"
#include "run_config.h"

struct CommandLine {
    ScanOutcome outcome = ScanOutcome::kRun;
    RunConfig config;
    // The first -l or -s whose text is not a whole MAC address.
    MalformedMac malformed_mac;
    // What the scan took otherwise than the text may have meant, one line
    // each for standard error; the run goes on (-R 64x is read as 64, a
    // samples file named like a spectrum file).
    std::vector<std::string> notes;
};

CommandLine scan_command_line(int argc, const char* const argv[]);

void print_usage(const char* program);
