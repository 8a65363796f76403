// Measuring one station: connection, profile, noise-measurement mode,
// registration check and the capture of its blocks.
#pragma once

#include <cstdint>
#include <string>

#include "linkapi.h"
#include "mac_address.h"
#include "run_config.h"
#include "server_session.h"
#include "status.h"

// What one station's measurement needs besides the run configuration.
struct StationJob {
    uint32_t interface_address = 0;
    MacAddress server{};
    MacAddress local_device{};
    std::string samples_file;
    std::string spectrum_file;
};

// What the plots need of the station measured last.
struct StationResult {
    linkapi_version version{};
    int32_t hw_cfg = 0;
    std::string role;
    std::string mac_text;
    bool clipped = false;
};

Status measure_station(const RunConfig& config, const StationJob& job, ServerSession& server,
                       StationResult& result);
