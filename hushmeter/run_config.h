// What one hushmeter run is asked to do, filled by the option scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mac_address.h"
#include "status.h"

// --list-stations: the network's stations listed, nothing measured.
enum class StationListing { kNone, kText, kJson };

struct RunConfig {
    uint32_t interface_address = 0;  // 0: chosen from the PC's adapters
    MacAddress local_device{};
    bool discover_local_device = true;  // cleared by -l
    MacAddress server{};
    bool read_station_table = true;  // cleared by -s
    std::string samples_file = "samples.txt";
    std::string spectrum_file = "spectrum.txt";
    int32_t repetitions = 32;
    bool plot = true;
    bool network_mode = false;
    bool endpoints_only = false;
    bool master_only = false;
    bool append = false;
    bool replot = false;
    std::string replot_directory;
    bool gif_output = false;
    std::string gif_directory = ".";
    StationListing listing = StationListing::kNone;
    std::optional<std::string> site;        // --site, for the visit log
    std::optional<std::string> technician;  // --technician
};

// Refuses options that cannot go together (-n with -s) and a number of
// blocks (-R) below 1, with a message on standard error; answers kStatusOk
// or the status to exit with. The names of the files are checked with the
// plan of the outputs (output_plan.h).
Status check_run_config(const RunConfig& config);
