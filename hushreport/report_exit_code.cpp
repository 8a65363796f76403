/*
 * Folds each record's verdict into three sticky flags and maps them to one exit code; a fail, or
 * in strict mode a MARGINAL, outranks everything, so one failing record among unreadable ones
 * still gives kReportSomeFail.
 */
#include "report_exit_code.h"

void count_for_exit(ExitFacts& facts, const RecordReport& report,
                    const AnalysisSettings& settings) {
    facts.judged = facts.judged || is_judged(report.verdict);
    facts.unjudged = facts.unjudged || !is_judged(report.verdict);
    facts.failed = facts.failed || report.verdict == Verdict::kFail ||
                   (settings.strict && report.verdict == Verdict::kMarginal);
}

int exit_code_of(const ExitFacts& facts) {
    if (facts.failed) {
        return kReportSomeFail;
    }
    // Reached only without a failure: an empty reports list leaves judged false and so gives
    // kReportUnusable.
    if (!facts.judged) {
        return kReportUnusable;
    }
    return facts.unjudged ? kReportNotJudged : kReportAllPass;
}

int report_exit_code(const std::vector<RecordReport>& reports, const AnalysisSettings& settings) {
    ExitFacts facts;
    for (const RecordReport& report : reports) {
        count_for_exit(facts, report, settings);
    }
    return exit_code_of(facts);
}
