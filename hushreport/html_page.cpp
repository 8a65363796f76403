/*
 * Builds the single-visit HTML page from a PageContent. It emits the head, then a summary with
 * verdict counts and first steps, a verdict table, and a full section for each station that did
 * not pass. After those come a short list of passing stations with their pictures folded away,
 * then the records and files not judged, and finally the tail. Each helper returns one finished
 * section as a string, and html_page joins them in that fixed order. add_page_record must be
 * called for every record before the page is built, because it fills the PageRecords counts that
 * the summary and not-judged sections read.
 */
#include "html_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "converter_offset.h"
#include "html_page_parts.h"
#include "html_text.h"
#include "report_text.h"
#include "text_format.h"
#include "visit_advice.h"

namespace {

// Tallies of the three judged verdicts; a station with any other verdict adds to none of them.
struct StationCounts {
    int pass = 0;
    int marginal = 0;
    int fail = 0;
};

// Each station adds 1 to at most one field, since its verdict can equal only one; verdicts PASS,
// FAIL, PASS give pass 2, marginal 0, fail 1.
StationCounts count_stations(const std::vector<const RecordReport*>& stations) {
    StationCounts counts;
    for (const RecordReport* report : stations) {
        counts.pass += report->verdict == Verdict::kPass ? 1 : 0;
        counts.marginal += report->verdict == Verdict::kMarginal ? 1 : 0;
        counts.fail += report->verdict == Verdict::kFail ? 1 : 0;
    }
    return counts;
}

// The not-judged count sets both plurals at once: 1 gives "1 record or file not judged", 3 gives
// "3 records or files not judged".
std::string summary_html(const PageContent& content) {
    const std::vector<const RecordReport*>& stations = content.network.stations;
    const StationCounts counts = count_stations(stations);
    std::string html = "<section id=\"summary\">\n<h2>Summary</h2>\n";
    html += format_text(
        "<p class=\"counts\">%zu station%s: %d %s, %d %s, %d %s; %d record%s or file%s not "
        "judged</p>\n",
        stations.size(), stations.size() == 1 ? "" : "s", counts.pass,
        verdict_badge(Verdict::kPass).c_str(), counts.marginal,
        verdict_badge(Verdict::kMarginal).c_str(), counts.fail,
        verdict_badge(Verdict::kFail).c_str(), content.records.not_judged,
        content.records.not_judged == 1 ? "" : "s", content.records.not_judged == 1 ? "" : "s");
    html += format_text("<p>From %d record%s; each station by its last judged record.",
                        content.records.records, content.records.records == 1 ? "" : "s");
    // visit.complete has three states: unset means not known, then true or false. The unset test
    // must come before the dereference below.
    if (!content.visit.complete) {
        html += " Whether every station planned was measured: not known.";
    } else {
        html += *content.visit.complete
                    ? " Every station planned was measured."
                    : " <strong>Not every station planned was measured.</strong>";
    }
    html += "</p>\n<h3>What to do first</h3>\n";
    // first_steps sees the not-judged count as well as the network, so unjudged records can yield
    // a step even when every station passes.
    const std::vector<FirstStep> steps = first_steps(content.network, content.records.not_judged);
    if (steps.empty()) {
        html += "<p>Nothing: no station fails or is marginal.</p>\n";
    } else {
        html += "<ol>\n";
        for (const FirstStep& step : steps) {
            std::string action = step.action;
            // Only the first byte is raised to upper case. It goes through unsigned char so that a
            // byte over 127 does not reach toupper as a negative value.
            action[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(action[0])));
            html += "<li>" + html_text(action) + ": " + html_text(step.finding) + ".</li>\n";
        }
        html += "</ol>\n";
    }
    return html + "</section>\n";
}

// %g drops trailing zeros, so a band of 2.0 to 30.0 MHz reads "2-30" and 1.8 stays "1.8".
std::string band_text(const RecordReport& report) {
    return format_text("%g-%g", report.band_start_mhz, report.band_end_mhz);
}

// "21.5625 MHz, -120.3 dBm/Hz, above the mask", the strongest interferer's
std::string worst_interferer(const RecordReport& report) {
    // The front interferer is taken as the strongest, which holds while report.interferers stays
    // sorted strongest first, as add_hidden_lines leaves it.
    if (report.interferers.empty()) {
        return "none";
    }
    const Interferer& worst = report.interferers.front();
    return format_text("%s MHz, %s dBm/Hz%s", text_mhz(worst.mhz).c_str(),
                       text_db(worst.level).c_str(), worst.above_mask ? ", above the mask" : "");
}

// Roles are keyed by MAC; a station the visit header does not list shows "-".
std::string role_of(const VisitHeader& visit, const RecordReport& report) {
    const auto found = visit.roles.find(report.mac);
    return found == visit.roles.end() ? std::string("-") : found->second;
}

// With no station judged, the section carries one sentence instead of an empty table.
std::string verdict_table_html(const PageContent& content) {
    if (content.network.stations.empty()) {
        return "<section id=\"verdicts\">\n<h2>Verdicts</h2>\n<p>No station could be "
               "judged.</p>\n</section>\n";
    }
    std::string html =
        "<section id=\"verdicts\">\n<h2>Verdicts</h2>\n<table>\n<thead><tr><th>MAC</th>"
        "<th>Role</th><th>Band MHz</th><th>Mask dBm/Hz</th><th>Margin dB</th>"
        "<th>Floor dBm/Hz</th><th>Calibrated</th><th>Worst interferer</th><th>Verdict</th>"
        "</tr></thead>\n<tbody>\n";
    for (const RecordReport* report : content.network.stations) {
        html += format_text(
            "<tr><td class=\"mac\">%s</td><td>%s</td><td class=\"number\">%s</td>"
            "<td class=\"number\">%s</td><td class=\"number\">%s</td><td class=\"number\">%s</td>"
            "<td>%s</td><td>%s</td><td>%s</td></tr>\n",
            html_text(report->mac).c_str(), html_text(role_of(content.visit, *report)).c_str(),
            band_text(*report).c_str(), text_db(report->mask).c_str(),
            text_db(report->margin_db).c_str(), text_db(report->floor).c_str(),
            report->calibrated ? "yes" : "no", worst_interferer(*report).c_str(),
            verdict_badge(report->verdict).c_str());
    }
    html += "</tbody>\n</table>\n";
    // The note quotes the visit's own settings, so the MARGINAL limit and interferer threshold
    // shown match the ones the verdicts were made with.
    html += format_text(
        "<p class=\"note\">Margin: the mask less the highest line of the band; MARGINAL below "
        "%s dB. Interferers: %s dB or more over the local floor.</p>\n",
        text_db(content.settings.warning_margin_db).c_str(),
        text_db(content.settings.interferer_threshold_db).c_str());
    return html + "</section>\n";
}

// pictures may be shorter than the station list; a missing index passes an empty picture, with
// picture_problem, to picture_figure. station itself must index content.network.stations.
std::string picture_html(const PageContent& content, std::size_t station) {
    const std::string none;
    return picture_figure(station < content.pictures.size() ? content.pictures[station] : none,
                          content.network.stations[station]->mac, content.picture_problem);
}

// Where an interferer of a station stands in the network: common (at how
// many stations), local, or unknown.
std::string scope_text(const NetworkView& network, const Interferer& interferer) {
    // A sighting is matched by the interferer's address, not its values, so interferer must be the
    // very object the network view points at. The first group holding it decides the text, and an
    // interferer in no group gives "-".
    for (const NetworkInterferer& group : network.interferers) {
        for (const NetworkSighting& sighting : group.sightings) {
            if (sighting.named() && sighting.interferer == &interferer) {
                if (group.common()) {
                    return format_text("common: at %zu of %zu stations", group.sightings.size(),
                                       network.stations.size());
                }
                return group.unknown_scope() ? "local or common cannot be told" : "local";
            }
        }
    }
    return "-";
}

std::string interferers_html(const PageContent& content, const RecordReport& report) {
    if (report.interferers.empty()) {
        return "<p>No interferer.</p>\n";
    }
    std::string html =
        "<table class=\"interferers\">\n<thead><tr><th>MHz</th><th>dBm/Hz</th>"
        "<th>Over the floor dB</th><th>Mask</th><th>Kind and when</th><th>Where</th>"
        "</tr></thead>\n<tbody>\n";
    // At most kPageInterferers rows are shown, taken from the front, so the weakest are the ones
    // left out.
    const std::size_t shown = std::min(report.interferers.size(), kPageInterferers);
    for (std::size_t i = 0; i < shown; ++i) {
        const Interferer& interferer = report.interferers[i];
        // class_text returns empty when the blocks were not examined, and that case gets its own
        // wording.
        std::string kind = class_text(interferer, report.block_findings.blocks);
        if (kind.empty()) {
            kind = "not known (the blocks were not looked at)";
        }
        if (!interferer.radio_band.empty()) {
            kind += "; in the " + interferer.radio_band + " band";
        }
        html += format_text(
            "<tr><td class=\"number\">%s</td><td class=\"number\">%s</td>"
            "<td class=\"number\">%s</td><td>%s</td><td>%s</td><td>%s</td></tr>\n",
            text_mhz(interferer.mhz).c_str(), text_db(interferer.level).c_str(),
            text_delta(interferer.height_db).c_str(), interferer.above_mask ? "above" : "under",
            html_text(kind).c_str(), html_text(scope_text(content.network, interferer)).c_str());
    }
    html += "</tbody>\n</table>\n";
    // The count left out is total less shown: 12 interferers with 10 shown reads "2 weaker
    // interferers not listed here".
    if (report.interferers.size() > shown) {
        html += format_text(
            "<p class=\"note\">%zu weaker interferer%s not listed here: the table, JSON and CSV "
            "reports list them all.</p>\n",
            report.interferers.size() - shown, report.interferers.size() - shown == 1 ? "" : "s");
    }
    return html;
}

// The station's findings beyond its interferers, and its hints.
std::string findings_html(const RecordReport& report) {
    // Findings are gathered in a fixed order: wideband regions, then impulsive blocks, then a
    // large converter offset. The list is written only when one exists.
    std::vector<std::string> findings;
    for (const WidebandRegion& region : report.wideband) {
        findings.push_back(
            format_text("wideband %s-%s MHz, %s dBm/Hz, %s dB over the mask",
                        text_mhz(region.from_mhz).c_str(), text_mhz(region.to_mhz).c_str(),
                        text_db(region.level).c_str(), text_delta(region.over_mask_db).c_str()));
    }
    if (!report.block_findings.burst_blocks.empty()) {
        findings.push_back(impulsive_text(report.block_findings));
    }
    if (report.large_converter_offset) {
        findings.push_back(large_offset_text(report.converter_offset_lsb));
    }
    std::string html;
    if (!findings.empty()) {
        html += "<ul>\n";
        for (const std::string& finding : findings) {
            html += "<li>" + html_text(finding) + "</li>\n";
        }
        html += "</ul>\n";
    }
    if (!report.hints.empty()) {
        html += "<h3>Hints</h3>\n<ul>\n";
        for (const SourceHint& hint : report.hints) {
            html += "<li>" + html_text(hint.text) + "</li>\n";
        }
        html += "</ul>\n";
    }
    return html;
}

// The section opens with the badge and MAC and then the record line. After that come the reason in
// bold, the ranges above the mask, the picture, the interferer table and the findings, in that
// order.
std::string station_html(const PageContent& content, std::size_t station) {
    const RecordReport& report = *content.network.stations[station];
    std::string html =
        format_text("<section class=\"station\">\n<h2>%s %s</h2>\n",
                    verdict_badge(report.verdict).c_str(), html_text(report.mac).c_str());
    html += format_text(
        "<p>Record %s: band %s MHz, mask %s dBm/Hz, floor %s dBm/Hz, peak %s dBm/Hz at %s MHz, "
        "margin %s dB; calibrated: %s; clipped: %s.</p>\n",
        html_text(record_name(report.file, report.number)).c_str(), band_text(report).c_str(),
        text_db(report.mask).c_str(), text_db(report.floor).c_str(), text_db(report.peak).c_str(),
        text_mhz(report.peak_mhz).c_str(), text_db(report.margin_db).c_str(),
        report.calibrated ? "yes" : "no", clipped_text(report).c_str());
    if (!report.reason.empty()) {
        html += "<p><strong>" + html_text(report.reason) + "</strong></p>\n";
    }
    // above_mask is turned into MHz ranges joined by ", ".
    if (!report.above_mask.empty()) {
        html += "<p>Above the mask: " + ranges_text(report.above_mask, ", ") + " MHz.</p>\n";
    }
    html += picture_html(content, station);
    html += interferers_html(content, report);
    html += findings_html(report);
    return html + "</section>\n";
}

// Two passes over the same indices: the first writes one summary line per passing station. The
// second puts their pictures inside a details element, so they stay collapsed until opened.
std::string passing_html(const PageContent& content) {
    std::vector<std::size_t> passing;
    for (std::size_t i = 0; i < content.network.stations.size(); ++i) {
        if (content.network.stations[i]->verdict == Verdict::kPass) {
            passing.push_back(i);
        }
    }
    // No passing station means no section at all, not an empty one.
    if (passing.empty()) {
        return {};
    }
    std::string html = "<section id=\"passing\">\n<h2>Passing stations</h2>\n<ul>\n";
    for (const std::size_t i : passing) {
        const RecordReport& report = *content.network.stations[i];
        html += format_text(
            "<li>%s <span class=\"mac\">%s</span>: margin %s dB, floor %s dBm/Hz, %zu "
            "interferer%s (%s)</li>\n",
            verdict_badge(report.verdict).c_str(), html_text(report.mac).c_str(),
            text_db(report.margin_db).c_str(), text_db(report.floor).c_str(),
            report.interferers.size(), report.interferers.size() == 1 ? "" : "s",
            html_text(record_name(report.file, report.number)).c_str());
    }
    html += "</ul>\n<details>\n<summary>Their pictures</summary>\n";
    for (const std::size_t i : passing) {
        html += "<h3>" + html_text(content.network.stations[i]->mac) + "</h3>\n";
        html += picture_html(content, i);
    }
    return html + "</details>\n</section>\n";
}

// The section is left out only when no record went unjudged and no file was skipped.
std::string not_judged_html(const PageContent& content) {
    const PageRecords& records = content.records;
    if (records.not_judged == 0 && content.skipped.empty()) {
        return {};
    }
    std::string html = "<section id=\"not-judged\">\n<h2>Not judged</h2>\n<ul>\n";
    for (const PageRecords::NotJudged& entry : records.listed) {
        html += format_text("<li>%s %s: %s</li>\n", verdict_badge(entry.verdict).c_str(),
                            html_text(entry.name).c_str(), html_text(entry.reason).c_str());
    }
    // listed is capped by add_page_record while not_judged keeps counting. With 25 not judged and
    // 20 listed, the tail reads "and 5 more".
    if (records.not_judged > static_cast<int>(records.listed.size())) {
        html += format_text("<li>and %d more: the table, JSON and CSV reports list them all</li>\n",
                            records.not_judged - static_cast<int>(records.listed.size()));
    }
    html += "</ul>\n";
    if (!content.skipped.empty()) {
        html += "<h3>Files passed over</h3>\n<ul>\n";
        // Skipped files share the kPageNotJudged cap, and the rest are given as a count.
        const std::size_t shown = std::min(content.skipped.size(), kPageNotJudged);
        for (std::size_t i = 0; i < shown; ++i) {
            html += format_text("<li>%s: %s</li>\n", html_text(content.skipped[i].file).c_str(),
                                html_text(content.skipped[i].reason).c_str());
        }
        if (content.skipped.size() > shown) {
            html += format_text("<li>and %zu more</li>\n", content.skipped.size() - shown);
        }
        html += "</ul>\n";
    }
    return html + "</section>\n";
}

}  // namespace

// Every record is counted; a judged one stops there. An unjudged one is counted again and kept
// with its name, verdict and reason only while fewer than kPageNotJudged are listed.
void add_page_record(PageRecords& records, const RecordReport& report) {
    ++records.records;
    if (is_judged(report.verdict)) {
        return;
    }
    ++records.not_judged;
    if (records.listed.size() < kPageNotJudged) {
        records.listed.push_back(
            {record_name(report.file, report.number), report.verdict, report.reason});
    }
}

// Stations keep the network view's order. Those not PASS get full sections here, and PASS ones
// appear only in passing_html.
std::string html_page(const PageContent& content) {
    std::string html = page_head(content.visit);
    html += summary_html(content);
    html += verdict_table_html(content);
    for (std::size_t i = 0; i < content.network.stations.size(); ++i) {
        // Anything but PASS gets a full section, MARGINAL and FAIL alike.
        if (content.network.stations[i]->verdict != Verdict::kPass) {
            html += station_html(content, i);
        }
    }
    html += passing_html(content);
    html += not_judged_html(content);
    return html + page_tail();
}
