/*
 * Builds the ordered list of first steps for a visit from a network view. It makes one step for
 * each interferer seen at several stations where at least one of those stations is FAIL or
 * MARGINAL, then one step per such station for its own interferers, for its bursts and for its
 * wideband noise. first_steps ranks them: failing first, then by how many stations a step
 * concerns, then by the order they were made. A step for records that could not be judged is added
 * last, outside the ranking.
 */
#include "visit_advice.h"

#include <algorithm>

#include "report_text.h"
#include "text_format.h"

namespace {

bool needs_attention(const RecordReport& report) {
    return report.verdict == Verdict::kFail || report.verdict == Verdict::kMarginal;
}

// "a steady line in the 13 m broadcast band at 21.5625 MHz", "a comb every
// 0.500 MHz (5 lines, 10.0000-12.0000 MHz)"
std::string interferer_words(const NetworkInterferer& group) {
    // The comb branch reads the first and last of its lines for the range, so it expects a comb to
    // hold at least one line.
    if (group.comb != nullptr) {
        return format_text("a comb every %.3f MHz (%zu lines, %s-%s MHz)",
                           group.comb->fundamental_mhz, group.comb->lines_mhz.size(),
                           text_mhz(group.comb->lines_mhz.front()).c_str(),
                           text_mhz(group.comb->lines_mhz.back()).c_str());
    }
    const char* kind = group.kind == InterfererClass::kSteady         ? "a steady line"
                       : group.kind == InterfererClass::kIntermittent ? "an intermittent line"
                                                                      : "a line";
    const std::string band =
        group.radio_band.empty() ? "" : " in the " + group.radio_band + " band";
    return format_text("%s%s at %s MHz", kind, band.c_str(), text_mhz(group.mhz).c_str());
}

// The step for an interferer that enters where the stations meet.
FirstStep common_step(const NetworkInterferer& group, std::size_t stations) {
    FirstStep step;
    // With a known radio band the advice points at shielding and connectors; otherwise at
    // measuring where the signal enters.
    step.action = group.radio_band.empty()
                      ? "measure at the point of entry and check the drop, the splitters and the "
                        "grounding"
                      : "check the shield and connectors of the drop and the splitters (radio "
                        "comes in through a poor one)";
    step.finding = format_text("%s enters at %zu of %zu stations", interferer_words(group).c_str(),
                               group.sightings.size(), stations);
    for (const NetworkSighting& sighting : group.sightings) {
        // The step counts as failing when any one station that sees the interferer fails.
        step.fails = step.fails || sighting.report->verdict == Verdict::kFail;
    }
    return step;
}

// At most this many of a station's local interferers are named in its step.
constexpr std::size_t kNamedLocal = 3;

// The step for the interferers seen at one station only (groups: in the
// view's order, strongest first).
FirstStep local_step(const RecordReport& station,
                     const std::vector<const NetworkInterferer*>& groups) {
    FirstStep step;
    step.action = "look at what is plugged in near the outlet of " + station.mac +
                  ", and at its cable and connector";
    bool intermittent = false;
    bool unknown_scope = false;
    std::string words;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        intermittent = intermittent || groups[i]->kind == InterfererClass::kIntermittent;
        unknown_scope = unknown_scope || groups[i]->unknown_scope();
        // Only the first kNamedLocal groups are named, strongest first; e.g. five groups name
        // three and end with "; 2 more".
        if (i < kNamedLocal) {
            words += (i == 0 ? "" : "; ") + interferer_words(*groups[i]);
        }
    }
    if (groups.size() > kNamedLocal) {
        words += format_text("; %zu more", groups.size() - kNamedLocal);
    }
    if (intermittent) {
        step.action += "; note when the intermittent ones show and measure again then";
    }
    // The verb agrees with the number of groups, not with how many are named.
    step.finding = words + (groups.size() == 1 ? " is" : " are") + " seen at that station only";
    if (unknown_scope) {
        step.finding += " (where no other station's band reaches, local or common cannot be told)";
    }
    // A local step fails by its own station's verdict alone.
    step.fails = station.verdict == Verdict::kFail;
    return step;
}

bool seen_at_attention(const NetworkInterferer& group) {
    return std::any_of(group.sightings.begin(), group.sightings.end(),
                       [](const NetworkSighting& s) { return needs_attention(*s.report); });
}

}  // namespace

std::vector<FirstStep> first_steps(const NetworkView& view, int not_judged) {
    // stations is how many stations the step concerns (1 for any per-station step); order is its
    // place of creation, which breaks every tie, so no two steps compare equal.
    struct Ranked {
        FirstStep step;
        std::size_t stations = 0;
        std::size_t order = 0;
    };
    std::vector<Ranked> ranked;
    for (const NetworkInterferer& group : view.interferers) {
        // A common interferer gets a step only when it is seen at some station that is FAIL or
        // MARGINAL.
        if (group.common() && seen_at_attention(group)) {
            ranked.push_back(
                {common_step(group, view.stations.size()), group.sightings.size(), ranked.size()});
        }
    }
    for (const RecordReport* report : view.stations) {
        if (!needs_attention(*report)) {
            continue;
        }
        std::vector<const NetworkInterferer*> local;
        for (const NetworkInterferer& group : view.interferers) {
            // A station's local groups are the non-common ones whose first sighting is this very
            // report.
            if (!group.common() && group.sightings.front().report == report) {
                local.push_back(&group);
            }
        }
        if (!local.empty()) {
            ranked.push_back({local_step(*report, local), 1, ranked.size()});
        }
    }
    for (const RecordReport* report : view.impulsive) {
        if (!needs_attention(*report)) {
            continue;
        }
        FirstStep step;
        step.action =
            "look for appliances, dimmers, motors and their switching near the outlet "
            "of " +
            report->mac + "; a longer run (hushmeter -R) catches bursts that come seldom";
        step.finding = impulsive_text(report->block_findings);
        step.fails = report->verdict == Verdict::kFail;
        ranked.push_back({step, 1, ranked.size()});
    }
    for (const RecordReport* report : view.stations) {
        if (!needs_attention(*report) || report->wideband.empty()) {
            continue;
        }
        // Only the first wideband region is described; the rest are just mentioned.
        const WidebandRegion& region = report->wideband.front();
        FirstStep step;
        step.action = "look near the outlet of " + report->mac +
                      " for what gives broadband noise (a power-line adapter, a lamp's or "
                      "charger's supply), and at its cable and connector";
        step.finding = format_text(
            "wideband noise %s-%s MHz, %s dB over the mask%s", text_mhz(region.from_mhz).c_str(),
            text_mhz(region.to_mhz).c_str(), text_delta(region.over_mask_db).c_str(),
            report->wideband.size() > 1 ? ", and more regions" : "");
        step.fails = report->verdict == Verdict::kFail;
        ranked.push_back({step, 1, ranked.size()});
    }
    // every step has its own order: std::sort is as stable (the temporary
    // buffer of std::stable_sort trips AddressSanitizer with this library)
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        // A failing step ranks first whatever its station count: a FAIL at 1 station comes before
        // a MARGINAL at 3.
        if (a.step.fails != b.step.fails) {
            return a.step.fails;
        }
        if (a.stations != b.stations) {
            return a.stations > b.stations;
        }
        return a.order < b.order;
    });
    std::vector<FirstStep> steps;
    steps.reserve(ranked.size() + 1);
    for (Ranked& r : ranked) {
        steps.push_back(std::move(r.step));
    }
    // Appended after sorting so that it always stays last; e.g. 1 gives "1 record or file not
    // judged" and 2 gives "2 records or files not judged".
    if (not_judged > 0) {
        steps.push_back({"measure again where a record could not be judged (see \"Not judged\")",
                         format_text("%d record%s or file%s not judged", not_judged,
                                     not_judged == 1 ? "" : "s", not_judged == 1 ? "" : "s"),
                         false});
    }
    return steps;
}
