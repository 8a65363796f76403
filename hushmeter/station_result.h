// What the plots need of the station measured last.
#pragma once

#include <string>

#include "hw_profile.h"

struct StationResult {
    HwProfile profile;
    std::string mac_text;
    bool clipped = false;
};
