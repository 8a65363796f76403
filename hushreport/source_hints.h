// Hints at what the noise of a record comes from: a comb of evenly spaced
// lines (a switching power supply, a motor drive), a line inside a radio
// band (ingress), bursts (appliances).
#pragma once

#include <string>
#include <vector>

#include "record_report.h"

// A run of evenly spaced lines: at least kCombLeastLines, each within one
// line of first + k * spacing (k = 0, 1, 2, ...), at least
// kCombLeastSpacingMhz apart.
constexpr int kCombLeastLines = 3;
constexpr double kCombLeastSpacingMhz = 0.25;

// The longest run of evenly spaced frequencies; empty when no run holds
// kCombLeastLines. frequencies in any order.
std::vector<double> longest_comb(const std::vector<double>& frequencies);

// What a run of interferers must be to be hinted as a comb (what a
// switching supply or a motor drive gives): at least kCombHintLines lines,
// a spacing from kCombLeastSpacingMhz to kCombMostSpacingMhz (no supply
// switches slower and still makes lines this far up), each line within
// half the resolution bandwidth of its place on the comb fitted to them,
// and, with fewer than kCombLikelyLines lines, levels whose neighbours
// differ by kCombSmoothDb at most (a supply's harmonics fall slowly). The
// comb is "likely" with kCombLikelyLines lines or more of such levels,
// "possible" otherwise. Measured on stations of known content
// (bench/hint_rates, docs/reports.md): unrelated carriers at random
// frequencies give a possible comb at 1 to 3 stations in 1,000, a likely
// one at none.
constexpr int kCombHintLines = 4;
constexpr double kCombMostSpacingMhz = 2.0;
constexpr int kCombLikelyLines = 5;
constexpr double kCombSmoothDb = 6;

struct Comb {
    std::vector<double> lines_mhz;  // in order
    double spacing_mhz = 0;         // fitted to the lines
    bool likely = false;
};

// The comb among the interferers (levels in dBm/Hz) with the most lines,
// as a hint asks for it; lines_mhz empty when there is none.
Comb comb_among(const std::vector<Interferer>& interferers);
// How sure the comb is, and why: "likely: evenly spaced lines of smooth
// levels", "possible: only 4 lines".
std::string comb_sureness_text(const Comb& comb);

// The wording of the hints, each in this one place: a record's hints, and
// those of the network view (network_interferers.h), which the writers
// print as they come.
// "inside the 40 m amateur band: radio ingress? check the shield and
// connectors of the drop" for the bands a line lies
// in (as radio_bands_at names them).
std::string radio_ingress_text(const std::string& bands);
// "appliances, dimmers, motors near it? look for them near the outlet":
// what the bursts seen at one
// station of a network may come from.
std::string impulsive_station_text();

// Sets the radio band of each interferer and the report's hints: a comb,
// the radio bands, bursts.
void add_source_hints(RecordReport& report);
