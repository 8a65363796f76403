// The exit code of a report, and what it is made of, gathered record by
// record.
#pragma once

#include <vector>

#include "record_report.h"

constexpr int kReportAllPass = 0;
constexpr int kReportSomeFail = 1;
constexpr int kReportUnusable = 2;   // bad usage, nothing judged, or an output not made
constexpr int kReportNotJudged = 3;  // something could not be judged, nothing fails

struct ExitFacts {
    bool judged = false;    // a record was judged
    bool failed = false;    // a record fails (or, strict, is MARGINAL)
    bool unjudged = false;  // something could not be judged
};
void count_for_exit(ExitFacts& facts, const RecordReport& report, const AnalysisSettings& settings);
// kReportSomeFail when a record fails (or, strict, is MARGINAL), else
// kReportNotJudged when something could not be judged, else
// kReportAllPass; kReportUnusable when nothing was judged.
int exit_code_of(const ExitFacts& facts);
int report_exit_code(const std::vector<RecordReport>& reports, const AnalysisSettings& settings);
