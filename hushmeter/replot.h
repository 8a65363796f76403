// Drawing the graphs again from a directory of saved measurement files.
//
// The files may come from other machines: everything read from them is
// written into the gnuplot scripts inside quotes that gnuplot cannot be
// made to leave, and no entry of the directory is written to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "hw_profile.h"
#include "status.h"

// The values the "# type" header lines of the files carry. One set serves a
// whole replot: each line overwrites only the keys it holds.
struct HeaderValues {
    int32_t hw_cfg = 0;
    int32_t chip_id = 0;
    std::string hw_str;    // read, not used for the plots
    std::string version;   // as written, e.g. "1.2.3"
    std::string mac;       // the MAC text, e.g. "00:0e:5c:00:00:10"
    bool samples = false;  // the last "type" read was "samples"

    bool operator==(const HeaderValues&) const = default;
};

// A header line's characters are taken up to this many, newline included.
constexpr std::size_t kHeaderLineLimit = 254;

// Reads one header line ("# type=spectrum,hw_cfg=674,..."): echoes " <line>"
// on console, stores the values of the keys it holds into values, and the
// calibration keys into calibration (marking it valid). True when every key
// was recognised; false, after a "Parsing Error" line on console, for an
// unknown key or a key without a value, and for a line without any key (silently).
// What the keys before an error stored stays stored.
//
// The hw_str value runs to the next comma; text after that comma still
// belongs to it unless it begins with a key of the format or with a word
// followed by "=" (two band-plan names hold a comma).
bool parse_header_line(std::string_view line, HeaderValues& values, CalibrationCache& calibration,
                       std::FILE* console = stdout);

// Text to stand between double quotes in a script: every character but
// letters, digits and a few plain signs is written as an octal escape, so
// no quote, backslash, backquote or line break reaches gnuplot as itself.
std::string gnuplot_double_quoted_text(std::string_view text);

// Whether gnuplot reads text back whole between single quotes with its
// quotes doubled: not when a quote stands first or next to another quote
// (gnuplot then ends the string early; it runs nothing, but the command
// fails).
bool gnuplot_single_quotable(std::string_view text);

// Text to stand between single quotes in a script (single quotes doubled);
// for text that gnuplot_single_quotable accepts.
std::string gnuplot_single_quoted_text(std::string_view text);

// Lists directory into "_filelist.tmp", reads the header of every file of
// the listing, writes the time script and the frequency script with one
// curve per samples or spectrum file, and runs gnuplot on them. 0; -1 when
// the directory does not exist; 50 when it cannot be listed or the listing
// or a script cannot be written (gnuplot is not run then).
Status replot_directory(const std::string& directory);
