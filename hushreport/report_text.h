// A report's figures and lists as text, as the table and the CSV show
// them.
#pragma once

#include <string>
#include <vector>

#include "record_report.h"

// A tenth of a dB that rounds to nothing is "0.0" in both, never "-0.0".
std::string text_db(double value);     // "-131.2"
std::string text_mhz(double value);    // "14.3125"
std::string text_delta(double value);  // "+6.0"
// "yes", "no", or "-" when no samples record of the station was read
std::string clipped_text(const RecordReport& report);
// "v1/spectrum.txt#1", or the file's name alone for a file that gave no
// record (number 0), as people read it (printable_text.h)
std::string record_name_text(const std::string& file, int number);
// "14.3125-14.3750" each, with separator between them; single_lines: a
// range of one line is its frequency alone ("14.8750"), for people (the
// CSV keeps every range as from-to).
std::string ranges_text(const std::vector<FrequencyRange>& ranges, const char* separator,
                        bool single_lines = false);
// "steady, 32 of 32 blocks" or "intermittent, 9 of 32 blocks, -131.0 dBm/Hz
// when present"; a line the average hides says its blocks and so; empty
// when the blocks were not looked at.
std::string class_text(const Interferer& interferer, int blocks);
// "impulsive: 3 of 32 blocks, +14 dB broadband"
std::string impulsive_text(const BlockFindings& blocks);
