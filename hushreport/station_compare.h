// Two visits side by side: the stations of both, matched by MAC text (the
// last record of each station on each side).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record_report.h"

// An interferer that stayed but whose level moved by this much is named.
constexpr double kInterfererChangeDb = 6;

struct InterfererChange {
    Interferer before;
    Interferer after;
};

struct StationComparison {
    std::string mac;
    const RecordReport* before = nullptr;  // null: not measured on that visit
    const RecordReport* after = nullptr;
    std::vector<Interferer> gone;  // before's interferers that after does not have
    std::vector<Interferer> appeared;
    std::vector<InterfererChange> changed;  // stayed, but grew or shrank by 6 dB or more
    // why the two records cannot be compared (the band or hw_cfg changed);
    // empty when they can
    std::string not_comparable;
    // both records judged and comparable: their changes are shown
    bool compared = false;
};

// Stations in the order they first appear (before's, then after's new ones).
std::vector<StationComparison> compare_stations(const std::vector<RecordReport>& before,
                                                const std::vector<RecordReport>& after);
