#include "radio_bands.h"

#include <iterator>

namespace {

// The amateur and broadcasting allocations of the ITU Radio Regulations,
// Article 5 (Table of Frequency Allocations, edition of 2020), from 0 to
// 72 MHz, the span of the band plans (frequencies on the cable): medium-wave
// broadcasting (526.5-1606.5 kHz in Regions 1 and 3; Region 2's 525-1705
// kHz is taken as far as it reaches), the standard-frequency and
// time-signal allocations (2.5, 5 and 10 MHz +-5 kHz; 15, 20 and 25 MHz
// +-10 kHz), the
// 11 m citizens' band (26.965-27.405 MHz, CEPT and FCC channels 1-40),
// and the rest: each band as wide as the three
// Regions together give it (the 80 m amateur band, for one, is
// 3.5-3.8 MHz in Region 1, 3.5-4.0 in Region 2 and 3.5-3.9 in Region 3).
// Band I television is broadcasting in Region 1 (47-68 MHz) and in part
// of Region 2 (54-68 MHz).
constexpr RadioBand kRadioBands[] = {
    {"medium-wave broadcast", 0.5265, 1.7050},
    {"160 m amateur", 1.800, 2.000},
    {"120 m broadcast", 2.300, 2.495},
    {"2.5 MHz standard-frequency and time-signal", 2.495, 2.505},
    {"90 m broadcast", 3.200, 3.400},
    {"80 m amateur", 3.500, 4.000},
    {"75 m broadcast", 3.900, 4.000},
    {"60 m broadcast", 4.750, 5.060},
    {"5 MHz standard-frequency and time-signal", 4.995, 5.005},
    {"60 m amateur", 5.3515, 5.3665},
    {"49 m broadcast", 5.900, 6.200},
    {"40 m amateur", 7.000, 7.300},
    {"41 m broadcast", 7.200, 7.450},
    {"31 m broadcast", 9.400, 9.900},
    {"10 MHz standard-frequency and time-signal", 9.995, 10.005},
    {"30 m amateur", 10.100, 10.150},
    {"25 m broadcast", 11.600, 12.100},
    {"22 m broadcast", 13.570, 13.870},
    {"20 m amateur", 14.000, 14.350},
    {"15 MHz standard-frequency and time-signal", 14.990, 15.010},
    {"19 m broadcast", 15.100, 15.800},
    {"16 m broadcast", 17.480, 17.900},
    {"17 m amateur", 18.068, 18.168},
    {"15 m broadcast", 18.900, 19.020},
    {"20 MHz standard-frequency and time-signal", 19.990, 20.010},
    {"15 m amateur", 21.000, 21.450},
    {"13 m broadcast", 21.450, 21.850},
    {"12 m amateur", 24.890, 24.990},
    {"25 MHz standard-frequency and time-signal", 24.990, 25.010},
    {"11 m broadcast", 25.670, 26.100},
    {"11 m CB", 26.965, 27.405},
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
