#include "station_selection.h"

#include <cstdio>

Status select_targets(linkapi_handle /*local_connection*/, const RunConfig& /*config*/,
                      Targets& /*targets*/) {
    std::fprintf(stderr, "(!) reading the station table is not available in this build\n");
    return kStatusFailure;
}
