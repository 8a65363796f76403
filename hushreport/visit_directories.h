// Where the measurements are when a directory holds none itself: a site's
// directory often holds one directory per visit. The report names them
// instead of listing every other file it skipped.
#pragma once

#include <string>
#include <vector>

// The directories directly in directory, by name in sorted order, that
// hold a measurement file (one whose first line is a "# type" header
// line). Only regular files are opened; a bounded number of entries is
// looked at, so a large tree costs little.
std::vector<std::string> directories_with_measurements(const std::string& directory);
