// The gnuplot scripts of a measurement run, and running gnuplot on them.
#pragma once

#include <vector>

#include "hw_profile.h"
#include "mac_address.h"
#include "noise_capture.h"
#include "run_config.h"
#include "status.h"

Status write_station_plot_scripts(const RunConfig& config, MeasurementState& state,
                                  const StationResult& station);
Status write_network_plot_scripts(const RunConfig& config, MeasurementState& state,
                                  const StationResult& last_station,
                                  const std::vector<MacAddress>& stations);
Status run_gnuplot(const RunConfig& config);
