// The figures of one spectrum record: band and mask, noise floor,
// integrated power, peak, margin, bins above the mask, interferers and the
// verdict (the report's types: record_report.h).
#pragma once

#include <vector>

#include "measurement_records.h"
#include "record_report.h"

// The report of one record. blocks: the number of blocks its samples
// record holds (0 when none was read); samples_rejected: a samples record
// was read and not used, so that no block count can be trusted (blocks is
// then 0): the record is judged as if chance moved no line.
RecordReport analyse_record(const SpectrumRecord& record, const AnalysisSettings& settings,
                            int blocks = 0, bool samples_rejected = false);

// The report of a spectrum record with its station's samples record (null:
// none was read): the clipping flag, and the block count where the blocks
// give the record's own levels (with the blocks not looked at, the count of
// the samples lines); what the blocks show, and the hints.
RecordReport analyse_paired(const SpectrumRecord& record, const SamplesRecord* samples,
                            const AnalysisSettings& settings);

// The report of a file that could not be judged as a whole (no record).
RecordReport file_report(const SkippedFile& file);

// Reports of every spectrum record of the set, in reading order, then one
// for every file that could not be judged. The n-th spectrum record of a
// station (MAC text) goes with the n-th samples record of the same
// station in the same directory (samples_pairing.h).
std::vector<RecordReport> analyse_set(const MeasurementSet& set, const AnalysisSettings& settings);
