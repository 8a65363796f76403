/*
 * Compares two visits station by station: each MAC's last report in the before set is paired with
 * its last report in the after set. A pair is compared only when the hardware configuration, band
 * and mask match and both verdicts are judged; its interferers are then sorted into gone,
 * appeared, stayed and changed. summarise_comparison counts those results over all stations. The
 * comparisons hold pointers into the report vectors they were made from, so those vectors must
 * outlive them.
 */
#include "station_compare.h"

#include <algorithm>
#include <cmath>

#include "text_format.h"

namespace {

// The last report of each station, stations in order of first appearance.
std::vector<std::pair<std::string, const RecordReport*>> last_of_each(
    const std::vector<RecordReport>& reports) {
    // A linear search per report, so the time grows with reports times stations.
    std::vector<std::pair<std::string, const RecordReport*>> stations;
    for (const RecordReport& report : reports) {
        if (report.record == nullptr) {
            continue;  // a file that gave no record names no station
        }
        const std::string& mac = report.mac;
        const auto found = std::find_if(stations.begin(), stations.end(),
                                        [&](const auto& entry) { return entry.first == mac; });
        if (found == stations.end()) {
            stations.emplace_back(mac, &report);
        } else {
            // A later report of the same MAC replaces the pointer; the station keeps its place
            // from its first appearance.
            found->second = &report;
        }
    }
    return stations;
}

// Each interferer of from is checked on its own, so two of them can both find the same line in in;
// their order is kept.
std::vector<Interferer> missing_from(const std::vector<Interferer>& from,
                                     const std::vector<Interferer>& in) {
    std::vector<Interferer> missing;
    for (const Interferer& interferer : from) {
        const bool found = std::any_of(in.begin(), in.end(), [&](const Interferer& other) {
            return same_interferer(other.mhz, interferer.mhz);
        });
        if (!found) {
            missing.push_back(interferer);
        }
    }
    return missing;
}

}  // namespace

// Fail < marginal < pass; any other verdict is -1, which the summary leaves out of the
// better/worse counts.
int verdict_rank(Verdict verdict) {
    switch (verdict) {
        case Verdict::kFail:
            return 0;
        case Verdict::kMarginal:
            return 1;
        case Verdict::kPass:
            return 2;
        default:
            return -1;
    }
}

std::vector<StationComparison> compare_stations(const std::vector<RecordReport>& before,
                                                const std::vector<RecordReport>& after) {
    std::vector<StationComparison> stations;
    for (const auto& [mac, report] : last_of_each(before)) {
        // Stations of the first visit come first, in their order; stations seen only after are
        // appended behind them.
        stations.push_back({mac, report, nullptr, {}, {}, {}, {}, {}, false});
    }
    for (const auto& [mac, report] : last_of_each(after)) {
        const std::string& wanted = mac;  // a lambda may not capture a structured binding here
        const auto found =
            std::find_if(stations.begin(), stations.end(),
                         [&](const StationComparison& station) { return station.mac == wanted; });
        if (found == stations.end()) {
            stations.push_back({mac, nullptr, report, {}, {}, {}, {}, {}, false});
        } else {
            found->after = report;
        }
    }
    for (StationComparison& station : stations) {
        const RecordReport* b = station.before;
        const RecordReport* a = station.after;
        // A station seen in one visit only stays uncompared; the summary counts it as new or gone.
        if (b == nullptr || a == nullptr) {
            continue;
        }
        // Both records are non-null here, since last_of_each skips reports without one; a band or
        // mask difference is only reported when hw_cfg matches.
        if (b->record->header.hw_cfg != a->record->header.hw_cfg) {
            station.not_comparable = format_text(
                "hw_cfg %d before, %d after", b->record->header.hw_cfg, a->record->header.hw_cfg);
        } else if (b->band_start_mhz != a->band_start_mhz || b->band_end_mhz != a->band_end_mhz ||
                   b->mask != a->mask) {
            station.not_comparable = format_text(
                "band %g-%g MHz (mask %g) before, %g-%g MHz (mask %g) after", b->band_start_mhz,
                b->band_end_mhz, b->mask, a->band_start_mhz, a->band_end_mhz, a->mask);
        }
        // Both verdicts must pass is_judged, even when the setups match.
        station.compared =
            station.not_comparable.empty() && is_judged(b->verdict) && is_judged(a->verdict);
        if (!station.compared) {
            continue;
        }
        // Gone and appeared accept any line within reach, while stayed and changed take the
        // nearest one.
        station.gone = missing_from(b->interferers, a->interferers);
        station.appeared = missing_from(a->interferers, b->interferers);
        for (const Interferer& old_one : b->interferers) {
            // the nearest of after's within reach: two carriers 0.25 MHz
            // apart stay two
            const Interferer* match = nullptr;
            for (const Interferer& new_one : a->interferers) {
                if (same_interferer(new_one.mhz, old_one.mhz) &&
                    (match == nullptr ||
                     std::abs(new_one.mhz - old_one.mhz) < std::abs(match->mhz - old_one.mhz))) {
                    match = &new_one;
                }
            }
            // One after line can be the nearest match of two before lines and then appears in two
            // pairs; e.g. a level going from -130 to -124 moves 6 dB and is changed if 6 is at
            // least kInterfererChangeDb.
            if (match != nullptr) {
                (std::abs(match->level - old_one.level) >= kInterfererChangeDb ? station.changed
                                                                               : station.stayed)
                    .push_back({old_one, *match});
            }
        }
    }
    return stations;
}

ComparisonSummary summarise_comparison(const std::vector<StationComparison>& stations) {
    ComparisonSummary summary;
    for (const StationComparison& station : stations) {
        // No before report means the station is new; no after report means it is gone.
        if (station.before == nullptr) {
            ++summary.stations_new;
            continue;
        }
        if (station.after == nullptr) {
            ++summary.stations_gone;
            continue;
        }
        ++summary.stations_both;
        const int before = verdict_rank(station.before->verdict);
        const int after = verdict_rank(station.after->verdict);
        // E.g. fail (0) before and pass (2) after counts as better; a verdict ranked -1 on either
        // side counts as neither.
        if (before >= 0 && after >= 0) {
            summary.verdicts_better += after > before ? 1 : 0;
            summary.verdicts_worse += after < before ? 1 : 0;
        }
        summary.interferers_gone += static_cast<int>(station.gone.size());
        summary.interferers_new += static_cast<int>(station.appeared.size());
        // Still present means matched, whether its level moved or not.
        summary.interferers_still +=
            static_cast<int>(station.stayed.size() + station.changed.size());
        // A falling level counts as better; anything else counts as worse.
        for (const InterfererChange& change : station.changed) {
            (change.after.level < change.before.level ? summary.interferers_better
                                                      : summary.interferers_worse)++;
        }
    }
    return summary;
}
