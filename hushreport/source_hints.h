// Hints at what the noise of a record comes from: a comb of evenly spaced
// lines (a switching power supply, a motor drive), a line inside a radio
// band (ingress), bursts (appliances).
#pragma once

#include <string>
#include <vector>

#include "record_report.h"

// A comb: at least this many interferers evenly spaced, each within one
// line of its place, at least kCombLeastSpacingMhz apart.
constexpr int kCombLeastLines = 3;
constexpr double kCombLeastSpacingMhz = 0.25;

// The longest run of evenly spaced frequencies (each within one line of
// first + k * spacing, k = 0, 1, 2, ...); empty when no run holds
// kCombLeastLines. frequencies in any order.
std::vector<double> longest_comb(std::vector<double> frequencies);

// The wording of the hints, each in this one place: a record's hints, and
// those of the network view (network_interferers.h), which the writers
// print as they come.
// "inside the 40 m amateur band: radio ingress?" for the bands a line lies
// in (as radio_bands_at names them).
std::string radio_ingress_text(const std::string& bands);
// "appliances, dimmers, motors near it?": what the bursts seen at one
// station of a network may come from.
std::string impulsive_station_text();

// Sets the radio band of each interferer and the report's hints: a comb,
// the radio bands, bursts.
void add_source_hints(RecordReport& report);
