// The local noise floor under a line, as the interferers are measured
// against it: a low quantile of the levels within about 1 MHz either side,
// lifted by how far that quantile lies below the median on noise, on each
// side of the line. A comb,
// a group of close lines or a hump fills most of a window and lifts its
// median; its low quantile stays on the floor between them. On noise
// alone the lifted quantile stands where the median does.
#pragma once

#include <cstddef>
#include <vector>

#include "measurement_records.h"

constexpr double kLocalFloorHalfWidthMhz = 1.0;
// the quantile taken (of the window's levels)
constexpr double kLocalFloorQuantile = 0.2;

struct LocalFloorWindow {
    std::size_t first = 0;  // the lowest line a window may hold
    std::size_t last = 0;   // the highest (half the sampling rate)
    // quantile_lift_db for the window's dof and every size a window may
    // have (by size)
    std::vector<double> lift_db;
};

// The window for lines first to last at dof degrees of freedom.
LocalFloorWindow local_floor_window(std::size_t first, std::size_t last, double dof);

// How far the quantile of n levels lies below their median on noise of
// dof degrees of freedom, in dB (0 for an infinite dof).
double quantile_lift_db(double dof, std::size_t n);

// The share of records of noise alone in which a line may be named an
// interferer by chance.
constexpr double kFalseInterfererShare = 1e-4;

// The height over its local floor (dB) that one of lines lines of noise
// alone, of line_dof degrees of freedom, reaches by chance in no more than
// kFalseInterfererShare of the records, where the floor is the lifted
// quantile of a side's levels of floor_dof (a side of a window: the floor
// itself strays, most at few blocks). 0 where chance stays far under any
// threshold (from 8 blocks). At one block of 2,048 samples: 12.1 dB, the
// middle line 13.8 dB.
double chance_height_db(double floor_dof, double line_dof, int lines);

// The local floor of line u (dBm/Hz), from the levels of the lines within
// kLocalFloorHalfWidthMhz of it that lie in [window.first, window.last]:
// the lifted quantile of each side (with u), the higher of the two, so
// that the edge of a raised floor is no peak; a side of fewer than half
// its lines (at the window's ends) is not taken.
double local_floor_at(const std::vector<SpectrumPoint>& points, std::size_t u,
                      const LocalFloorWindow& window);
