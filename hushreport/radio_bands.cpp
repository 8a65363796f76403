#include "radio_bands.h"

#include <iterator>

namespace {

// The amateur and broadcasting allocations of the ITU Radio Regulations,
// Article 5 (Table of Frequency Allocations, edition of 2020), from 1.8 to
// 72 MHz, the span of the band plans: each band as wide as the three
// Regions together give it (the 80 m amateur band, for one, is
// 3.5-3.8 MHz in Region 1, 3.5-4.0 in Region 2 and 3.5-3.9 in Region 3).
// Band I television is broadcasting in Region 1 (47-68 MHz) and in part
// of Region 2 (54-68 MHz).
constexpr RadioBand kRadioBands[] = {
    {"160 m amateur", 1.800, 2.000},
    {"120 m broadcast", 2.300, 2.495},
    {"90 m broadcast", 3.200, 3.400},
    {"80 m amateur", 3.500, 4.000},
    {"75 m broadcast", 3.900, 4.000},
    {"60 m broadcast", 4.750, 5.060},
    {"60 m amateur", 5.3515, 5.3665},
    {"49 m broadcast", 5.900, 6.200},
    {"40 m amateur", 7.000, 7.300},
    {"41 m broadcast", 7.200, 7.450},
    {"31 m broadcast", 9.400, 9.900},
    {"30 m amateur", 10.100, 10.150},
    {"25 m broadcast", 11.600, 12.100},
    {"22 m broadcast", 13.570, 13.870},
    {"20 m amateur", 14.000, 14.350},
    {"19 m broadcast", 15.100, 15.800},
    {"16 m broadcast", 17.480, 17.900},
    {"17 m amateur", 18.068, 18.168},
    {"15 m broadcast", 18.900, 19.020},
    {"15 m amateur", 21.000, 21.450},
    {"13 m broadcast", 21.450, 21.850},
    {"12 m amateur", 24.890, 24.990},
    {"11 m broadcast", 25.670, 26.100},
    {"10 m amateur", 28.000, 29.700},
    {"Band I television broadcast", 47.000, 68.000},
    {"6 m amateur", 50.000, 54.000},
};

}  // namespace

std::string radio_bands_at(double mhz) {
    std::string names;
    for (const RadioBand& band : kRadioBands) {
        // a band's upper edge belongs to the next one where they meet
        if (mhz >= band.from_mhz && mhz < band.to_mhz) {
            names += (names.empty() ? "" : " and ") + std::string(band.name);
        }
    }
    return names;
}
