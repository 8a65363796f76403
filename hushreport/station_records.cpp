#include "station_records.h"

void keep_station_record(StationRecords& kept, const RecordReport& report) {
    const auto [at, added] = kept.index.emplace(report.mac, kept.stations.size());
    if (added) {
        kept.stations.push_back(std::make_unique<KeptRecord>());
    }
    KeptRecord& station = *kept.stations[at->second];
    // the record's room is reused from the station's record before
    if (report.record != nullptr) {
        station.record = *report.record;
    }
    const BlockStatistics* holds = report.block_findings.holds;
    if (holds != nullptr) {
        station.blocks = *holds;
    }
    station.report = report;
    station.report.record = report.record != nullptr ? &station.record : nullptr;
    station.report.block_findings.holds = holds != nullptr ? &station.blocks : nullptr;
}

std::vector<const RecordReport*> station_reports(const StationRecords& kept) {
    std::vector<const RecordReport*> reports;
    reports.reserve(kept.stations.size());
    for (const auto& station : kept.stations) {
        reports.push_back(&station->report);
    }
    return reports;
}
