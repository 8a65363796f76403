// The report as text for people (an aligned table), JSON and CSV for
// scripts; for one set of measurements or for two visits compared.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "record_analysis.h"
#include "report_spool.h"
#include "station_compare.h"

// The version of the JSON documents' layout (the "schema" member).
constexpr int kJsonSchemaVersion = 4;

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
};

// The number of records of each verdict.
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

// A report's records as they come, one at a time: what each shows in the
// output asked for is set aside (in memory while that is little, beyond it
// in a temporary file) and what the whole shows is counted, so that memory
// does not grow with the number of records.
struct ReportRecords {
    Spool main;        // the table's rows (MAC text, a tab, the rest), CSV rows, JSON records
    Spool failing;     // the table's failing and marginal records
    Spool passing;     // the table's passing records with noise to note
    Spool not_judged;  // the table's records and files not judged
    int mac_width = 17;
    VerdictCounts counts;
    std::set<double> offsets;  // the records' first frequencies
    ExitFacts exit;
};

void add_report_record(ReportRecords& records, const RecordReport& report,
                       const OutputContext& context);
// Why the records set aside cannot be read back (no room for them in the
// temporary directory); empty when they can.
std::string report_records_problem(const ReportRecords& records);
// Prints the report of the records added in the format of the context;
// stations: the last judged record of each station (the network view).
void print_report(std::FILE* out, ReportRecords& records,
                  const std::vector<const RecordReport*>& stations, const OutputContext& context);
// The JSON document of a report in which nothing could be judged: the
// layout of mode's document ("report", "compare") with no record, and why.
void print_nothing_judged_json(std::FILE* out, const OutputContext& context, const char* mode,
                               const std::string& why);

void print_compare_table(std::FILE* out, const std::vector<StationComparison>& stations,
                         const OutputContext& context);
void print_compare_json(std::FILE* out, const std::vector<StationComparison>& stations,
                        const OutputContext& context);
void print_compare_csv(std::FILE* out, const std::vector<StationComparison>& stations);

// A field for a CSV line: control characters and bytes that are not UTF-8
// written as \xHH, as in the table; quoted when it holds a comma or a
// quote, its quotes doubled.
std::string csv_field(const std::string& text);
