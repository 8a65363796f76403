// One carrier's line at several stations: where between two lines a
// carrier stands (so that two carriers a line apart stay two), and its
// line at a station that did not name it, looked for at a lower bar than
// the naming threshold (it is known where to look).
#pragma once

#include <optional>

#include "band_lines.h"
#include "record_report.h"

// Two stations' lines are the same carrier when the carriers' frequencies
// estimated between the lines lie this close: a third of a line, well
// within the resolution bandwidth, while two carriers a line apart
// (62.5 kHz) stay apart.
constexpr double kSameCarrierMhz = kLineSpacingMhz / 3;

// A carrier's line found at a lower bar stands at least this high over its
// station's local floor, and beyond what chance gives that record's line
// with kCopyChance (the lines looked at, a few a station, stay under it by
// chance all but once in thousands of looks).
constexpr double kCopyLeastDb = 3;
constexpr double kCopyChance = 1e-4;

// Where the carrier behind an interferer of report stands, in MHz on the
// files' axis: between its line and the stronger neighbour, from the
// ratio of their powers over the local floor (the Hann window's shape).
// The line's own frequency where a neighbour is missing.
double carrier_mhz(const RecordReport& report, const Interferer& interferer);

// The bar a carrier's line must clear over its local floor at report's
// station to be found there: kCopyLeastDb, or what chance gives its
// record's line with kCopyChance when that is more.
double copy_bar_db(const RecordReport& report);

// The line of a carrier at carrier_mhz at a station of a judged report
// that did not name it: the highest of the judged lines within a line of
// it, when that stands the copy bar over its local floor (the median of
// the levels about 1 MHz either side) and its own carrier lies within
// kSameCarrierMhz. The interferer's blocks are not looked at (kind
// unknown).
std::optional<Interferer> line_found_at(const RecordReport& report, double carrier_mhz);
