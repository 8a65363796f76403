#include "noise_capture.h"

#include <cstdio>

Status measure_station(const RunConfig& /*config*/, const StationJob& /*job*/,
                       ServerSession& /*server*/, StationResult& /*result*/) {
    std::fprintf(stderr, "(!) measuring a station is not available in this build\n");
    return kStatusFailure;
}
