// Reading the records of one side of a report (the whole of it, or one
// visit of a comparison) one at a time, so that memory does not grow with
// the number of records: samples records are set aside until their
// spectrum records come (samples_pairing.h), and each spectrum record is
// judged with its samples record as it comes and handed on. Where a
// spectrum record comes before its samples record, what was taken is
// dropped and the files are read twice: first every samples record, then
// the spectrum records. Only the record that stands for each station is
// kept whole (station_records.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "record_report.h"
#include "report_exit_code.h"
#include "report_plots.h"
#include "station_records.h"

// What one side gave.
struct SideReading {
    std::size_t reports = 0;  // records, and files that gave none, reported
    ExitFacts exit;
    StationRecords stations;  // the record that stands for each station, and its history
    std::vector<SkippedFile> skipped;
    std::vector<SkippedFile> unjudged;
    std::string problem;  // why the samples records set aside could not be read back
};

// What is done with each report as it comes (the record and the blocks'
// figures it points to are gone once take returns).
struct ReportTaking {
    std::function<void(const RecordReport&)> take;  // the outputs
    ReportPictures* pictures = nullptr;             // the waterfalls
    bool every_record_stands = false;  // a station's last record stands, judged or not (compare)
    // what was taken is to be dropped: the reading starts over
    std::function<void()> start_over;
};

// Reads paths: every spectrum record in reading order, then every file
// that could not be judged as a whole. The n-th report handed to take is
// number n in the stations' history (station_records.h). The exit facts
// count each station's newest record, not its history. False when the run was interrupted
// (a signal noted): the reading stops at once. side is to be fresh.
bool read_side(const std::vector<std::string>& paths, const AnalysisSettings& settings,
               SideReading& side, const ReportTaking& taking);
