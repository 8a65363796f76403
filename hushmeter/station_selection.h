// Reading the station table through the local device and choosing what to
// measure.
#pragma once

#include <vector>

#include "linkapi.h"
#include "mac_address.h"
#include "run_config.h"
#include "status.h"

struct Targets {
    MacAddress server{};                 // single-station mode
    std::vector<MacAddress> stations;    // network mode: the kept stations, in table order
    std::vector<linkapi_station> table;  // the station table as read
};

// kStatusOk when there is something to measure; otherwise the run ends with
// the status (after its message).
Status select_targets(linkapi_handle local_connection, const RunConfig& config, Targets& targets);
