// The report as text for people (an aligned table), JSON and CSV for
// scripts; for one set of measurements or for two visits compared.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "record_analysis.h"
#include "station_compare.h"

// The version of the JSON documents' layout (the "schema" member).
constexpr int kJsonSchemaVersion = 3;

// What a CSV row stands for.
enum class CsvRows { kRecords, kInterferers, kLines, kNetwork };

struct OutputContext {
    AnalysisSettings settings;
    std::vector<SkippedFile> skipped;
    std::vector<std::string> pictures;
    bool colour = false;  // ANSI colours for the verdicts
    CsvRows csv_rows = CsvRows::kRecords;
    bool json_lines = false;  // JSON records carry every judged line (--lines)
};

void print_report_table(std::FILE* out, const std::vector<RecordReport>& reports,
                        const OutputContext& context);
void print_report_json(std::FILE* out, const std::vector<RecordReport>& reports,
                       const OutputContext& context);
void print_report_csv(std::FILE* out, const std::vector<RecordReport>& reports,
                      const OutputContext& context);

void print_compare_table(std::FILE* out, const std::vector<StationComparison>& stations,
                         const OutputContext& context);
void print_compare_json(std::FILE* out, const std::vector<StationComparison>& stations,
                        const OutputContext& context);
void print_compare_csv(std::FILE* out, const std::vector<StationComparison>& stations);

// A field for a CSV line: control characters and bytes that are not UTF-8
// written as \xHH, as in the table; quoted when it holds a comma or a
// quote, its quotes doubled.
std::string csv_field(const std::string& text);
