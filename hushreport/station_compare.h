// Two visits side by side: the stations of both, matched by MAC text (the
// last record of each station on each side).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record_analysis.h"

// Interferers of two visits are the same one within this distance.
constexpr double kSameInterfererMhz = 0.25;

struct StationComparison {
    std::string mac;
    const RecordReport* before = nullptr;  // null: not measured on that visit
    const RecordReport* after = nullptr;
    std::vector<Interferer> gone;  // before's interferers that after does not have
    std::vector<Interferer> appeared;
};

// Stations in the order they first appear (before's, then after's new ones).
std::vector<StationComparison> compare_stations(const std::vector<RecordReport>& before,
                                                const std::vector<RecordReport>& after);
