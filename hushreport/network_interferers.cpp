/*
 * Sets the stations of one visit side by side and finds which of their interferers they share. The
 * first overload keeps one judged record per MAC. The second overload pools every station's
 * interferers, strongest first, and groups them by carrier. A line named at a single station is
 * then looked for at the others at a lower bar. Later passes fold a local comb into one entry,
 * count where each line could have been looked for, and sort the result. Sightings point into the
 * reports and their interferer lists, so those must outlive the view.
 */
#include "network_interferers.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "line_matching.h"
#include "source_hints.h"

bool speaks_for_station(const RecordReport& report) {
    // Unjudged records, and reports that carry no record, never speak for a station.
    return is_judged(report.verdict) && report.record != nullptr;
}

NetworkView network_view(const std::vector<RecordReport>& reports) {
    std::vector<const RecordReport*> stations;
    std::map<std::string, std::size_t> index;
    for (const RecordReport& report : reports) {
        if (!speaks_for_station(report)) {
            continue;
        }
        // emplace keeps a MAC's first index, so the stations stay in the order of first
        // appearance; records A1, B, A2 give stations A2, B.
        const auto [at, added] = index.emplace(report.mac, stations.size());
        if (added) {
            stations.push_back(&report);
        } else {
            stations[at->second] = &report;  // the later record stands
        }
    }
    return network_view(stations);
}

NetworkView network_view(const std::vector<const RecordReport*>& stations) {
    NetworkView view;
    view.stations = stations;
    view.impulsive_hint = impulsive_station_text();
    std::vector<NetworkSighting> all;
    for (const RecordReport* report : view.stations) {
        for (const Interferer& interferer : report->interferers) {
            // found_below stays null: each sighting gathered here is one the station named.
            all.push_back({report, &interferer, nullptr});
        }
        if (!report->block_findings.burst_blocks.empty()) {
            view.impulsive.push_back(report);
        }
    }
    // the strongest first, each group where its strongest member is
    std::sort(all.begin(), all.end(), [](const NetworkSighting& a, const NetworkSighting& b) {
        // Equal levels go by frequency, so the order is fully decided. Each group is founded by
        // its strongest line, whose mhz, carrier and kind it keeps.
        return a.interferer->level != b.interferer->level
                   ? a.interferer->level > b.interferer->level
                   : a.interferer->mhz < b.interferer->mhz;
    });
    for (const NetworkSighting& sighting : all) {
        const double carrier = carrier_mhz(*sighting.report, *sighting.interferer);
        NetworkInterferer* group = nullptr;
        for (NetworkInterferer& candidate : view.interferers) {
            // The carrier is compared with the group's founding carrier, not with each member. The
            // first group within reach takes the sighting, and 1e-6 absorbs rounding.
            if (std::abs(candidate.carrier_mhz - carrier) <= kSameCarrierMhz + 1e-6) {
                group = &candidate;
                break;
            }
        }
        if (group == nullptr) {
            NetworkInterferer& added = view.interferers.emplace_back();
            added.mhz = sighting.interferer->mhz;
            added.carrier_mhz = carrier;
            added.kind = sighting.interferer->kind;
            added.radio_band = sighting.interferer->radio_band;
            if (!added.radio_band.empty()) {
                added.hint = radio_ingress_text(added.radio_band);
            }
            group = &added;
        }
        const bool station_seen = std::any_of(
            group->sightings.begin(), group->sightings.end(),
            [&](const NetworkSighting& seen) { return seen.report == sighting.report; });
        // A station's weaker line falling into the same group is dropped, so sightings.size()
        // counts stations.
        if (!station_seen) {
            group->sightings.push_back(sighting);
        }
    }
    // one named at a single station: is its line there at the others? A
    // line another station named alone, whose carrier the finer look puts
    // within reach, is the same interferer: its entry joins this one
    for (NetworkInterferer& group : view.interferers) {
        // Entries emptied by an earlier join have no sightings, so they are skipped here too.
        if (group.sightings.size() != 1) {
            continue;  // common already, or joined to another
        }
        for (const RecordReport* report : view.stations) {
            if (report == group.sightings.front().report) {
                continue;
            }
            std::optional<Interferer> found = line_found_at(*report, group.carrier_mhz);
            if (!found) {
                continue;
            }
            const auto alone_there =
                std::find_if(view.interferers.begin(), view.interferers.end(),
                             [&](const NetworkInterferer& other) {
                                 // Only an entry that is still alone at that station, for the very
                                 // line found there, is joined.
                                 return &other != &group && other.sightings.size() == 1 &&
                                        other.sightings.front().report == report &&
                                        other.sightings.front().interferer->line == found->line;
                             });
            const bool named_there = std::any_of(
                report->interferers.begin(), report->interferers.end(),
                [&](const Interferer& interferer) { return interferer.line == found->line; });
            // The other station's entry gives up its sighting and is left empty, to be erased
            // below. It is not erased here because that would move the groups this loop and
            // alone_there refer to.
            if (alone_there != view.interferers.end()) {
                group.sightings.push_back(alone_there->sightings.front());
                alone_there->sightings.clear();
            } else if (!named_there) {
                NetworkSighting copy;
                copy.report = report;
                // found_below owns the line once the optional is gone, keeping interferer valid;
                // named() then reads false.
                copy.found_below = std::make_shared<const Interferer>(std::move(*found));
                copy.interferer = copy.found_below.get();
                group.sightings.push_back(std::move(copy));
            }
        }
    }
    view.interferers.erase(
        std::remove_if(view.interferers.begin(), view.interferers.end(),
                       [](const NetworkInterferer& group) { return group.sightings.empty(); }),
        view.interferers.end());
    // a comb seen at one station only is one entry: its lines are its
    // strongest line's group
    for (const RecordReport* report : view.stations) {
        for (const SourceHint& hint : report->hints) {
            if (hint.kind != HintKind::kComb) {
                continue;
            }
            const auto of_the_comb = [&](const NetworkInterferer& group) {
                // A local group of this station whose strongest frequency equals one of the comb's
                // lines, within 1e-9.
                return !group.common() && group.sightings.front().report == report &&
                       std::any_of(hint.lines_mhz.begin(), hint.lines_mhz.end(),
                                   [&](double line) { return std::abs(line - group.mhz) < 1e-9; });
            };
            const auto first =
                std::find_if(view.interferers.begin(), view.interferers.end(), of_the_comb);
            if (first == view.interferers.end()) {
                continue;
            }
            first->comb = &hint;
            // The groups are still in the order they were founded, strongest first, so the comb's
            // strongest line is first. Its entry stays, and the comb's other lines' entries are
            // erased.
            view.interferers.erase(std::remove_if(first + 1, view.interferers.end(), of_the_comb),
                                   view.interferers.end());
        }
    }
    for (NetworkInterferer& group : view.interferers) {
        for (const RecordReport* report : view.stations) {
            const bool other = std::none_of(
                group.sightings.begin(), group.sightings.end(),
                [&](const NetworkSighting& sighting) { return sighting.report == report; });
            // Only stations without a sighting count. For a line at 30 MHz, a station judged from
            // 5 to 42 MHz adds one; one judged up to 25 MHz adds none.
            if (other && report->judged_from_mhz <= group.mhz &&
                group.mhz <= report->judged_to_mhz) {
                ++group.looked_at;
            }
        }
    }
    for (NetworkInterferer& group : view.interferers) {
        // (std::sort with every tie decided: std::stable_sort's buffer
        // trips AddressSanitizer with this library)
        std::sort(group.sightings.begin(), group.sightings.end(),
                  [](const NetworkSighting& a, const NetworkSighting& b) {
                      // Highest over its local floor first, ties by MAC, so every tie is decided.
                      if (a.interferer->height_db != b.interferer->height_db) {
                          return a.interferer->height_db > b.interferer->height_db;
                      }
                      return a.report->mac < b.report->mac;
                  });
    }
    std::sort(view.interferers.begin(), view.interferers.end(),
              [](const NetworkInterferer& a, const NetworkInterferer& b) {
                  // Common before local. Then the level of the first sighting, the one highest
                  // over its floor, which need not be the greatest level in the group.
                  if (a.sightings.size() != b.sightings.size()) {
                      return a.sightings.size() > b.sightings.size();
                  }
                  const double a_level = a.sightings.front().interferer->level;
                  const double b_level = b.sightings.front().interferer->level;
                  return a_level != b_level ? a_level > b_level : a.mhz < b.mhz;
              });
    return view;
}
