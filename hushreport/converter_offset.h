// The converter's own lines: its DC offset lands on the first line of every
// estimate, and the Hann window spreads it into the second. Those lines
// show the converter, not the line: no interferer, no verdict and no band
// figure comes of them; the offset they hold is estimated in converter
// steps (LSB) and named when it is unusually large.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "measurement_records.h"

// Lines 0 and 1 of an estimate hold the converter's offset.
constexpr std::size_t kConverterLines = 2;

// An offset of this many converter steps or more is worth a note: a
// converter fault. Every converter has an offset of a step or two.
constexpr double kLargeOffsetLsb = 16;

// The offset, in converter steps, that the first line's level shows over
// the floor beside it (the levels of lines 2 to 17), given the level the
// converter's rounding alone gives (quantisation_level, dBm/Hz) and the
// estimate's number of lines (half its samples). 0 when the first line
// does not stand over that floor or the levels are not numbers.
double converter_offset_lsb(const std::vector<SpectrumPoint>& points, double quantisation_level,
                            std::size_t lines);

// "converter offset 40.1 LSB (16 or more): a converter fault? its lines
// are left out of the figures"
std::string large_offset_text(double offset_lsb);
