// Reading the "# type" header lines of saved measurement files (samples
// and spectrum files), for the directory replot and the report.
//
// After the leading "#", a header line is a sequence of key=value pairs.
// Keys end at any of "=\n ,"; values at any of "=,\n", except hw_str,
// which ends only at ",\n" (its text may hold blanks, "=" and "#").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "hw_tables.h"

// The values the "# type" header lines of the files carry. Each line
// overwrites only the keys it holds.
struct HeaderValues {
    int32_t hw_cfg = 0;
    int32_t chip_id = 0;
    std::string hw_str;    // as written, e.g. "Coax 12-44  #1.0 "
    std::string version;   // as written, e.g. "1.2.3"
    std::string mac;       // the MAC text, e.g. "00:0e:5c:00:00:10"
    bool samples = false;  // the last "type" read was "samples"

    bool operator==(const HeaderValues&) const = default;
};

// A header line's characters are taken up to this many, newline included:
// far beyond any line the tools write, short enough that a file without
// line breaks cannot fill the memory.
constexpr std::size_t kHeaderLineLimit = 64 * 1024;

// Reads one header line ("# type=spectrum,hw_cfg=674,..."): echoes " <line>"
// on console (control characters escaped), stores the values of the keys
// it holds into values, and the calibration keys into calibration (marking
// it valid). True when every key was recognised; false, after a "Parsing
// Error" line on console, for an unknown key or a key without a value, and
// for a line without any key (silently). What the keys before an error
// stored stays stored. A null console prints nothing.
//
// The hw_str value runs to the next comma; it runs on over that comma only
// when the longer text is one of the band-plan names that hold a comma
// ("Coax c M1,4-20"), blanks after it allowed.
bool parse_header_line(std::string_view line, HeaderValues& values, CalibrationCache& calibration,
                       std::FILE* console = stdout);

enum class LineRead {
    kLine,     // a line, with its newline unless the file ended first
    kEnd,      // nothing was left
    kTooLong,  // limit characters without a newline (the rest stays unread)
};

// Reads one line of at most limit characters (newline included) into line.
LineRead read_line(std::FILE* file, std::size_t limit, std::string& line);
