// What the plots and the run's last line need of the station measured last.
#pragma once

#include <string>

#include "hw_profile.h"

struct StationResult {
    HwProfile profile;
    std::string mac_text;
    bool clipped = false;
    // Both files of the station written (what a later step may still fail
    // at, such as ending noise measurement, does not undo them).
    bool files_written = false;
};
