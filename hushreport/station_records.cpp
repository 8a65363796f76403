#include "station_records.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// A file's modification time in nanoseconds; the lowest when it cannot be
// read (the name and the record's number decide then).
std::int64_t modification_time(const std::string& file) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

RecordAge age_of(StationRecords& kept, const RecordReport& report) {
    if (report.file != kept.timed_file || kept.timed_file.empty()) {
        kept.timed_file = report.file;
        kept.file_time = modification_time(report.file);
    }
    return {kept.file_time, report.file, report.number};
}

HistoryRecord history_of(const RecordReport& report, std::size_t sequence, const RecordAge& age) {
    return {sequence, age, report.verdict, report.margin_db, report.clipped};
}

// Puts an older record in a station's history: counted, kept when among
// the newest kKeptHistory (oldest first), and noted when it failed.
void add_history(KeptRecord& station, HistoryRecord older) {
    ++station.older;
    if (older.verdict == Verdict::kFail &&
        (!station.older_fail || station.older_fail->age < older.age)) {
        station.older_fail = older;
    }
    std::vector<HistoryRecord>& history = station.history;
    const auto at = std::upper_bound(
        history.begin(), history.end(), older,
        [](const HistoryRecord& a, const HistoryRecord& b) { return a.age < b.age; });
    history.insert(at, std::move(older));
    if (history.size() > kKeptHistory) {
        history.erase(history.begin());
    }
}

}  // namespace

void keep_station_record(StationRecords& kept, const RecordReport& report, std::size_t sequence) {
    const RecordAge age = age_of(kept, report);
    // a record that names no MAC is a station of its own: nothing tells
    // that two of them are one station (a header line holds no newline)
    const std::string key = report.mac.empty() ? "\n" + std::to_string(sequence) : report.mac;
    const auto [at, added] = kept.index.emplace(key, kept.stations.size());
    if (added) {
        kept.stations.push_back(std::make_unique<KeptRecord>());
    }
    KeptRecord& station = *kept.stations[at->second];
    if (is_judged(report.verdict) && (!station.judged_verdict || station.judged_age < age)) {
        station.judged_verdict = report.verdict;
        station.judged_age = age;
    }
    if (!added && age < station.age) {
        // an older record than the one kept: history only
        add_history(station, history_of(report, sequence, age));
        return;
    }
    if (!added) {
        add_history(station, history_of(station.report, station.sequence, station.age));
    }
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
    station.sequence = sequence;
    station.age = age;
}

std::vector<const RecordReport*> station_reports(const StationRecords& kept) {
    std::vector<const RecordReport*> reports;
    reports.reserve(kept.stations.size());
    for (const auto& station : kept.stations) {
        reports.push_back(&station->report);
    }
    return reports;
}

std::set<std::size_t> newest_sequences(const StationRecords& kept) {
    std::set<std::size_t> sequences;
    for (const auto& station : kept.stations) {
        sequences.insert(station->sequence);
    }
    return sequences;
}

bool is_history(const std::set<std::size_t>& newest, std::size_t sequence) {
    return sequence != 0 && newest.count(sequence) == 0;
}

std::size_t history_count(const StationRecords& kept) {
    std::size_t count = 0;
    for (const auto& station : kept.stations) {
        count += station->older;
    }
    return count;
}
