// Names of the measurement files.
#pragma once

#include <string>

#include "mac_address.h"

// The name up to, not including, the last "." of its last component (a
// dot in a directory part is not an extension's); the whole name when that
// component holds none.
std::string file_base_name(const std::string& name);

// "<base>_00-1A-2B-3C-4D-5E": a network run's file of one station.
std::string station_file_name(const std::string& base_name, const MacAddress& mac);
