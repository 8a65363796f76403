// The radio bands that the band plans' frequencies cross, where a line in
// the noise may be a transmitter coming in from outside.
#pragma once

#include <string>

struct RadioBand {
    const char* name;  // "40 m amateur"
    double from_mhz;
    double to_mhz;
};

// The bands a frequency lies in, joined with " and " ("40 m amateur and
// 41 m broadcast"); empty when none.
std::string radio_bands_at(double mhz);
