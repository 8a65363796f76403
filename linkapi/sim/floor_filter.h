// The filter that colours a station's floor: white noise through it takes
// the floor's slope and the receiver's roll-off at the band edges.
#pragma once

#include <vector>

#include "network_model.h"

namespace linkapi_sim {

// The floor's amplitude gain at cable_mhz (a frequency on the cable, the
// files' axis) for a band plan whose axis starts at offset_mhz: 1 at the
// band's start with no roll-off, the slope in dB per 10 MHz above it, and
// second-order roll-offs (-3 dB at the corner, 12 dB per octave beyond).
double floor_gain(const FloorShape& shape, double offset_mhz, double cable_mhz);

// The taps of a linear-phase FIR filter (an odd number) whose response
// follows floor_gain over the converter's band, for a converter sampling
// at rate_hz.
std::vector<double> floor_filter(const FloorShape& shape, double offset_mhz, double rate_hz);

}  // namespace linkapi_sim
