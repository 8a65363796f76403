// What the plots and the run's last line need of the station measured last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hw_profile.h"

struct StationResult {
    HwProfile profile;
    std::string mac_text;
    bool clipped = false;
    // Both files of the station written (what a later step may still fail
    // at, such as ending noise measurement, does not undo them).
    bool files_written = false;
    // For the visit log: the profile was read, and the station's calibration
    // with it; when the measurement began (wall_clock_ms) and each block's
    // capture after that (ms); the number each file's record has in it.
    bool profile_read = false;
    bool calibrated = false;
    int64_t started_ms = 0;
    std::vector<int64_t> block_offsets_ms;
    int samples_record = 0;
    int spectrum_record = 0;
};
