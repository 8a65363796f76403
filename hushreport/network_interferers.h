// The interferers of the stations of one visit side by side: one seen at
// two or more stations comes in where they meet (the drop, a splitter,
// from outside the home); one seen at a single station has its source
// near that outlet.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "record_report.h"

struct NetworkSighting {
    const RecordReport* report = nullptr;  // the station's record
    const Interferer* interferer = nullptr;
    // the line found at a lower bar at a station that did not name it
    // (line_matching.h), which interferer then points at; null: one of
    // the station's own interferers
    std::shared_ptr<const Interferer> found_below;
    bool named() const { return found_below == nullptr; }
};

struct NetworkInterferer {
    double mhz = 0;          // where it is strongest
    double carrier_mhz = 0;  // its carrier between the lines, where it is strongest
    InterfererClass kind = InterfererClass::kUnknown;  // where it is strongest
    std::string radio_band;
    std::string hint;  // the hint its radio band gives, worded; empty: none
    // one per station, highest over its floor first: the stations that
    // named it, and those where its line stands beyond chance though under
    // the naming threshold
    std::vector<NetworkSighting> sightings;
    // the lines of a local comb, when this stands for all of them (the
    // station's comb hint names them); empty otherwise
    const SourceHint* comb = nullptr;
    // the other stations whose judged band holds its frequency: where it
    // could be looked for
    std::size_t looked_at = 0;
    bool common() const { return sightings.size() >= 2; }
    // seen at one station, and no other station's band reaches it: local
    // or common cannot be told
    bool unknown_scope() const { return !common() && looked_at == 0; }
    // "common", "local" or "unknown", as the scripts' outputs name it
    const char* scope_name() const {
        return common() ? "common" : unknown_scope() ? "unknown" : "local";
    }
};

struct NetworkView {
    // the stations judged (the last judged record of each MAC), in the
    // order the report first names them
    std::vector<const RecordReport*> stations;
    // common ones first, then by level; a local comb's lines are one
    std::vector<NetworkInterferer> interferers;
    std::vector<const RecordReport*> impulsive;  // stations with bursts
    std::string impulsive_hint;                  // what bursts at a station may come from
};

// Whether a report speaks for its station in the network view: a judged
// record (the station's last such record is its word).
bool speaks_for_station(const RecordReport& report);

// The network view of a report; stations holds fewer than two stations
// when the report is not of a network. Lines of two stations are one
// interferer when their carriers lie within kSameCarrierMhz; one named at a
// single station is looked for at the others at a lower bar, and is common
// when found there.
NetworkView network_view(const std::vector<RecordReport>& reports);
// The same from the record that speaks for each station, stations in the
// order the report first names them.
NetworkView network_view(const std::vector<const RecordReport*>& stations);
