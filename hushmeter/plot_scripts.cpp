#include "plot_scripts.h"

#include <cstdio>

Status write_station_plot_scripts(const RunConfig& /*config*/, MeasurementState& /*state*/,
                                  const StationResult& /*station*/) {
    std::fprintf(stderr, "(!) drawing graphs is not available in this build\n");
    return kStatusFailure;
}

Status write_network_plot_scripts(const RunConfig& /*config*/, MeasurementState& /*state*/,
                                  const StationResult& /*last_station*/,
                                  const std::vector<MacAddress>& /*stations*/) {
    std::fprintf(stderr, "(!) drawing graphs is not available in this build\n");
    return kStatusFailure;
}

Status run_gnuplot(const RunConfig& /*config*/) {
    std::fprintf(stderr, "(!) running gnuplot is not available in this build\n");
    return kStatusFailure;
}
