// Reading the data lines of the measurement files (measurement_format.h
// says how they are written): a spectrum line, "level<tab>MHz", and a
// samples line, one sample divided by the block's sample count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// One spectrum line: a level and its frequency.
struct SpectrumPoint {
    double level = 0;  // dBm/Hz
    double mhz = 0;
};

// One "level<tab>frequency" line from line on (blanks or a tab between the
// two numbers, blanks and a CR before the newline allowed); stop receives
// the start of the next line. A level or frequency that is not a number
// ("nan") makes it no spectrum line: nothing could be said of such a
// record. The writer's own form is read first and fastest.
bool parse_spectrum_line(const char* line, const char* end, SpectrumPoint& point,
                         const char*& stop);

// The spectrum lines from line on, appended to points while they are
// spectrum lines and points holds fewer than most; answers where the
// reading stopped (the end, or the start of a line that is no spectrum
// line or that found no room). The lines of a record, read in one go.
const char* read_spectrum_lines(const char* line, const char* end, std::size_t most,
                                std::vector<SpectrumPoint>& points);

// A samples line as every look at it takes it (the blocks, the full-scale
// check): from line on, without its line end ("\n" or "\r\n"), or up to the
// end of the bytes when no newline ends it.
std::string_view samples_line_text(std::string_view line);

// The sample a samples line holds (value times the sample count, rounded),
// from the first character to the newline (taken as samples_line_text
// takes it); false for a line that is no sample of 12 bits.
bool parse_sample_line(std::string_view line, int sample_count, int16_t& sample);

// The same for a line whose newline the caller has cut off already (a CR
// at its end is still taken for part of the line end): what a reader that
// has found the newline calls, so that the line is not searched again.
bool parse_sample_text(std::string_view line, int sample_count, int16_t& sample);

// The sample of value whole.fraction (fraction / divisor), negated when
// negative, times sample_count and rounded in doubles: the general way
// parse_sample_text falls back on, and the reference its integer way is
// checked against.
bool sample_of_value(bool negative, std::uint64_t whole, std::uint64_t fraction, double divisor,
                     int sample_count, int16_t& sample);
