// The last record of each station, kept whole while a reading's records
// pass by one at a time: its report, its spectrum lines and what its blocks
// showed, which the network view, the pictures and the comparison need.
// Memory holds one record per station, whatever the number of records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "record_report.h"

struct KeptRecord {
    SpectrumRecord record;
    BlockStatistics blocks;
    RecordReport report;  // its record and its blocks' figures are the two above
};

struct StationRecords {
    std::vector<std::unique_ptr<KeptRecord>> stations;  // in the order they first came
    std::map<std::string, std::size_t> index;           // by MAC text
};

// Keeps report, with the record and the blocks' figures it points to, as
// the last of its station (report.mac).
void keep_station_record(StationRecords& kept, const RecordReport& report);

// The reports kept, stations in the order they first came.
std::vector<const RecordReport*> station_reports(const StationRecords& kept);
