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

// The GIF picture drawn from a plotted name (a file name, or a network
// run's base name): "<GIF directory>/<base name>.gif". A picture always lies
// where it can be made: a base name with a directory part is taken as it is
// when the GIF directory is the current one (the picture lies beside its
// data), and by its last component in any other GIF directory.
std::string picture_name(const std::string& gif_directory, const std::string& plotted_name);
