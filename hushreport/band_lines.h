// Which lines of an estimate a band covers, each frequency once.
#pragma once

#include <cstddef>
#include <vector>

#include "hw_tables.h"

// The line spacing of every estimate: the sampling rate over half the
// sample count (64 MHz / 1024, 80 MHz / 1280).
constexpr double kLineSpacingMhz = 0.0625;

struct BandLines {
    // the band's lines, first and last, as line numbers (may lie beyond
    // the estimate's lines)
    double first_line = 0;
    double last_line = 0;
    // the lines judged, in order: line j and line P - j carry the same
    // frequency for real samples, and the lower one stands for both
    std::vector<std::size_t> judged;
};

// The lines of an estimate of `lines` lines (P) that band covers; band
// start and end are taken from the estimate's first line.
BandLines band_lines(const Band& band, std::size_t lines);
