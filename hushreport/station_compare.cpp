#include "station_compare.h"

#include <algorithm>
#include <cmath>

namespace {

// The last report of each station, stations in order of first appearance.
std::vector<std::pair<std::string, const RecordReport*>> last_of_each(
    const std::vector<RecordReport>& reports) {
    std::vector<std::pair<std::string, const RecordReport*>> stations;
    for (const RecordReport& report : reports) {
        const std::string& mac = report.record->header.mac;
        const auto found = std::find_if(stations.begin(), stations.end(),
                                        [&](const auto& entry) { return entry.first == mac; });
        if (found == stations.end()) {
            stations.emplace_back(mac, &report);
        } else {
            found->second = &report;
        }
    }
    return stations;
}

std::vector<Interferer> missing_from(const std::vector<Interferer>& from,
                                     const std::vector<Interferer>& in) {
    std::vector<Interferer> missing;
    for (const Interferer& interferer : from) {
        const bool found = std::any_of(in.begin(), in.end(), [&](const Interferer& other) {
            return std::abs(other.mhz - interferer.mhz) <= kSameInterfererMhz + 1e-9;
        });
        if (!found) {
            missing.push_back(interferer);
        }
    }
    return missing;
}

}  // namespace

std::vector<StationComparison> compare_stations(const std::vector<RecordReport>& before,
                                                const std::vector<RecordReport>& after) {
    std::vector<StationComparison> stations;
    for (const auto& [mac, report] : last_of_each(before)) {
        stations.push_back({mac, report, nullptr, {}, {}});
    }
    for (const auto& [mac, report] : last_of_each(after)) {
        const std::string& wanted = mac;  // a lambda may not capture a structured binding here
        const auto found =
            std::find_if(stations.begin(), stations.end(),
                         [&](const StationComparison& station) { return station.mac == wanted; });
        if (found == stations.end()) {
            stations.push_back({mac, nullptr, report, {}, {}});
        } else {
            found->after = report;
        }
    }
    for (StationComparison& station : stations) {
        static const std::vector<Interferer> kNone;
        const std::vector<Interferer>& old_ones =
            station.before != nullptr ? station.before->interferers : kNone;
        const std::vector<Interferer>& new_ones =
            station.after != nullptr ? station.after->interferers : kNone;
        if (station.before != nullptr && station.after != nullptr) {
            station.gone = missing_from(old_ones, new_ones);
            station.appeared = missing_from(new_ones, old_ones);
        }
    }
    return stations;
}
