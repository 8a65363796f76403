// Two visits side by side: the stations of both, matched by MAC text (the
// newest record of each station on each side: station_records.h).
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
    std::vector<InterfererChange> stayed;   // stayed, and moved by less
    // why the two records cannot be compared (the band or hw_cfg changed);
    // empty when they can
    std::string not_comparable;
    // both records judged and comparable: their changes are shown
    bool compared = false;
};

// Stations in the order they first appear (before's, then after's new ones).
// FAIL, MARGINAL, PASS from worst to best (0 to 2); not judged: -1.
int verdict_rank(Verdict verdict);

std::vector<StationComparison> compare_stations(const std::vector<RecordReport>& before,
                                                const std::vector<RecordReport>& after);

// What a comparison comes to, for its last line.
struct ComparisonSummary {
    int stations_gone = 0;  // measured before only
    int stations_new = 0;   // measured after only
    int stations_both = 0;
    int verdicts_better = 0;  // a better verdict after (FAIL, MARGINAL, PASS)
    int verdicts_worse = 0;
    int interferers_gone = 0;
    int interferers_new = 0;
    int interferers_still = 0;   // stayed, whether or not they moved
    int interferers_better = 0;  // of those, shrank by kInterfererChangeDb or more
    int interferers_worse = 0;   // grew by it or more
};
ComparisonSummary summarise_comparison(const std::vector<StationComparison>& stations);
