// Reading the data lines of the measurement files (measurement_format.h
// says how they are written): a spectrum line, "level<tab>MHz", and a
// samples line, one sample divided by the block's sample count.
#pragma once

#include <cstdint>
#include <string_view>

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

// A samples line as every look at it takes it (the blocks, the full-scale
// check): from line on, without its line end ("\n" or "\r\n"), or up to the
// end of the bytes when no newline ends it.
std::string_view samples_line_text(std::string_view line);

// The sample a samples line holds (value times the sample count, rounded),
// from the first character to the newline (taken as samples_line_text
// takes it); false for a line that is no sample of 12 bits.
bool parse_sample_line(std::string_view line, int sample_count, int16_t& sample);
