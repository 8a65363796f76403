// What the blocks of a record's samples show one by one, added to the
// record's report: max and min hold, how each interferer comes and goes,
// and bursts of broadband noise that the average dilutes.
#pragma once

#include <optional>
#include <string>

#include "measurement_records.h"
#include "record_report.h"

// What a record's levels hold beyond a block's own density in dB: less
// the calibration's whole dB, else plus its scale in dB; none when the
// record has neither.
std::optional<double> level_shift_db(const SpectrumRecord& record);

// The levels of the samples' blocks must give the record's own within
// this (both come of the same samples through the same estimator).
constexpr double kSamplesAgreeDb = 0.01;

// Why the blocks of samples cannot stand for the record (they were not
// looked at, hold no whole block, no scale is known to compare them, or
// they do not give the record's levels: another measurement's); empty
// when they can.
std::string samples_not_used(const SpectrumRecord& record, const SamplesRecord& samples);

// Adds what samples' blocks showed to the report of a judged record. A
// record that passes, or is MARGINAL, while an intermittent interferer or
// a burst rises over the mask in its blocks is MARGINAL, with the reason.
// Blocks that do not give the record's levels are not used (the report
// says why).
void add_block_findings(RecordReport& report, const SamplesRecord& samples);
