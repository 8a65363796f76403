// The newest record of each station, kept whole while a reading's records
// pass by one at a time: its report, its spectrum lines and what its blocks
// showed, which the network view, the pictures and the comparison need.
// The station's older records are its history: how many there are, a few
// figures of the newest kKeptHistory of them and of the newest that
// failed, so that the outputs can show them apart, and neither the station
// count, the summary nor the exit code counts them. Memory holds one
// record per station and a few figures of its history, whatever the number
// of records.
//
// Which record is newest: within a file the later record (an appended
// file holds its runs in the order they ran); across files the file
// changed last, and of two files changed at the same time the one whose
// name sorts last.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "record_report.h"

// Where a record stands in time: its file's modification time (in
// nanoseconds; the lowest when it cannot be read), its file's name, its
// number in the file.
struct RecordAge {
    std::int64_t file_time = 0;
    std::string file;
    int number = 0;
    auto operator<=>(const RecordAge&) const = default;
};

// An older record of a station: what the outputs say of it.
struct HistoryRecord {
    std::size_t sequence = 0;  // its place among the records handed on (from 1)
    RecordAge age;             // its file and its number in it too
    Verdict verdict = Verdict::kPass;
    double margin_db = 0;
    std::optional<bool> clipped;
};

// How many of a station's older records are kept to be listed.
constexpr std::size_t kKeptHistory = 16;

struct KeptRecord {
    SpectrumRecord record;
    BlockStatistics blocks;
    RecordReport report;  // its record and its blocks' figures are the two above
    std::size_t sequence = 0;
    RecordAge age;
    std::size_t older = 0;                    // its older records, all of them
    std::vector<HistoryRecord> history;       // the newest kKeptHistory of them, oldest first
    std::optional<HistoryRecord> older_fail;  // the newest of them that FAILED
    // the newest judged record's verdict, which the exit code counts (the
    // record kept may be one not judged when every record stands: compare)
    std::optional<Verdict> judged_verdict;
    RecordAge judged_age;
};

struct StationRecords {
    std::vector<std::unique_ptr<KeptRecord>> stations;  // in the order they first came
    std::map<std::string, std::size_t> index;  // by MAC text (each record without one apart)
    // the modification time of the file last looked at, so that a file of
    // many records is looked at once
    std::string timed_file;
    std::int64_t file_time = 0;
};

// Keeps report, with the record and the blocks' figures it points to, as
// the newest of its station (report.mac) when it is newer than the one
// kept, the other going to the station's history. sequence: the report's
// place among the records handed on (from 1).
void keep_station_record(StationRecords& kept, const RecordReport& report, std::size_t sequence);

// The reports kept, stations in the order they first came.
std::vector<const RecordReport*> station_reports(const StationRecords& kept);

// The places (sequence) of the records that stand for their stations.
std::set<std::size_t> newest_sequences(const StationRecords& kept);

// Whether the record at sequence is a station's history: one that could
// stand for its station (an output tags the others 0) and does not.
bool is_history(const std::set<std::size_t>& newest, std::size_t sequence);

// How many older records the stations have.
std::size_t history_count(const StationRecords& kept);
