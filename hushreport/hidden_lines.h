// Lines the average hides: a line that stands far over its block's floor
// in a few blocks only is diluted by the block count on the average and
// never stands the threshold there. The blocks name it, as an
// intermittent interferer with the blocks it was strong in.
#pragma once

#include <cstddef>
#include <vector>

#include "block_statistics.h"
#include "record_report.h"

// The blocks (from 1) in which line stood strong (the reading's strong_db
// over its block's floor); empty when there were more than
// kListedStrongBlocks (they were not all listed) or none.
std::vector<int> strong_blocks_of(const BlockStatistics& blocks, std::size_t line);

// Adds to report.interferers (strongest first again), as an intermittent
// interferer, each line of the judged band that stood strong in some of
// the blocks but in fewer than kSteadyShare of them, apart from the lines
// the average named and from stronger lines of its own kind: its level
// and height on the average, its strong blocks, and its mean level in
// them. shift_db is what the record's levels hold beyond the blocks'
// densities.
void add_hidden_lines(RecordReport& report, const BlockStatistics& blocks, double shift_db);
