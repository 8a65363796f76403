// The report's writers, one per format (a table for people, JSON and CSV
// for scripts), behind one interface: the driver hands each a record's
// report as it comes, then the whole (the network view, computed once);
// or two visits compared. A writer prints what the reports and the view
// hold, worded where they were made (the hints: source_hints.h). A new
// format is a file of its own that makes a ReportWriter, and a line in the
// driver (report_driver.cpp) that picks it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "measurement_records.h"
#include "network_interferers.h"
#include "record_report.h"
#include "report_exit_code.h"
#include "station_compare.h"
#include "station_records.h"

// The version of the JSON documents' layout (the "schema" member).
// 5: records say whether they are a station's history ("history"), the
// document lists the history and the summary counts it apart; a compare
// lists the interferers still there and ends with a summary.
constexpr int kJsonSchemaVersion = 5;

enum class OutputFormat { kTable, kJson, kCsv };

// What a CSV row stands for.
enum class CsvRows { kRecords, kInterferers, kLines, kNetwork };

struct OutputContext {
    AnalysisSettings settings;
    OutputFormat format = OutputFormat::kTable;
    std::vector<SkippedFile> skipped;
    std::vector<std::string> pictures;
    bool colour = false;  // ANSI colours for the verdicts
    CsvRows csv_rows = CsvRows::kRecords;
    bool json_lines = false;  // JSON records carry every judged line (--lines)
    bool wide = false;        // the table with all its columns, however wide (--wide)
};

// A writer of one format. The records of a report come one at a time:
// what each shows is set aside (in memory while that is little, beyond it
// in a temporary file: report_spool.h), so that memory does not grow with
// the number of records.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;

    // A record's report, or a file's that gave no record, as it comes (the
    // record and the blocks' figures it points to are gone once this
    // returns).
    virtual void add_record(const RecordReport& report) = 0;
    // Why the records set aside cannot be read back (no room for them in
    // the temporary directory); empty when they can.
    virtual std::string problem() const = 0;
    // The stations' newest records and their history (the n-th record
    // added is number n there), given once every record is added and
    // before the report is printed: the history is shown apart and not
    // counted.
    virtual void take_history(const StationRecords& /*stations*/) {}
    // Prints the report of the records added. exit: what its exit code is
    // made of; network: the network view of the stations (the last judged
    // record of each).
    virtual void write_report(std::FILE* out, const ExitFacts& exit,
                              const NetworkView& network) = 0;
    // Prints two visits compared, station by station.
    virtual void write_compare(std::FILE* out, const std::vector<StationComparison>& stations) = 0;
    // A report in which nothing could be judged, mode "report" or
    // "compare": a format whose readers want a document all the same
    // prints one that says why; the others print nothing.
    virtual void write_nothing_judged(std::FILE* /*out*/, const char* /*mode*/,
                                      const std::string& /*why*/) {}
};

// The writers of the formats. Each reads the context as it stands when it
// prints (the files skipped and the pictures made are added on the way):
// the context outlives the writer.
std::unique_ptr<ReportWriter> make_table_writer(const OutputContext& context);
std::unique_ptr<ReportWriter> make_json_writer(const OutputContext& context);
std::unique_ptr<ReportWriter> make_csv_writer(const OutputContext& context);

// The number of records of each verdict, for the summaries.
struct VerdictCounts {
    int counts[kVerdictCount] = {};
    int total = 0;
    int clipped = 0;

    void add(const RecordReport& report);
    int of(Verdict verdict) const { return counts[static_cast<int>(verdict)]; }
    int not_judged() const {
        return total - of(Verdict::kPass) - of(Verdict::kMarginal) - of(Verdict::kFail);
    }
};
