/*
 * Tallies a record's verdict, the total, and whether it clipped.
 */
#include "report_writer.h"

void VerdictCounts::add(const RecordReport& report) {
    ++counts[static_cast<int>(report.verdict)];
    ++total;
    clipped += report.clipped.value_or(false) ? 1 : 0;
}
