// hushmeter's command line: the option scan and the usage text.
#pragma once

#include <string>
#include <vector>

#include "address_parsing.h"
#include "mac_address.h"
#include "options.h"
#include "run_config.h"
#include "status.h"

struct CommandLine {
    ScanOutcome outcome = ScanOutcome::kRun;
    RunConfig config;
    // The first -l or -s whose text is not a whole MAC address.
    MalformedMac malformed_mac;
};

CommandLine scan_command_line(int argc, const char* const argv[]);

void print_usage(const char* program);

// Refuses combinations a run cannot carry out, with a message on standard
// error; answers kStatusOk or the status to exit with.
Status check_run_config(const RunConfig& config);

// Refuses a network run whose files of the stations given (each station's
// samples and spectrum file) would land in one file with each other, with
// another station's or with the scripts and pictures of the run (links and
// other spellings counted), with the message of check_run_config;
// answers kStatusOk or the status to exit with.
Status check_station_outputs_apart(const RunConfig& config,
                                   const std::vector<MacAddress>& stations);
