// Wide regions over the mask: where the floor itself, not a line, stands
// over it for 1 MHz or more, and over the band's floor (a broadcast band,
// power-line or DSL equipment: a hump, not the floor everywhere). The
// level there is the running median over +-0.25 MHz, which a line or a
// comb of lines half a MHz apart does not lift.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "measurement_records.h"
#include "record_report.h"

constexpr double kWidebandLeastMhz = 1.0;
constexpr double kWidebandMedianHalfWidthMhz = 0.25;
// how far a region stands over the band's floor (its median level)
constexpr double kWidebandOverFloorDb = 3;

// The wide regions of lines (in order, each frequency once) over mask
// and kWidebandOverFloorDb over floor (dBm/Hz).
std::vector<WidebandRegion> find_wideband_regions(const std::vector<SpectrumPoint>& points,
                                                  const std::vector<std::size_t>& lines,
                                                  double mask, double floor);

// "wideband 20.0000-24.0000 MHz over the mask: broadcast radio, power-line
// or DSL equipment?"
std::string wideband_hint_text(const WidebandRegion& region);

// A hint for each of the report's wide regions.
void add_wideband_hints(RecordReport& report);
