/*
 * Builds the before-and-after HTML page for a set of stations. It holds a summary line, a verdict
 * table, one section per station and a capped list of skipped files. Each StationComparison holds
 * before and after reports that may be null, a compared flag, and the gone, appeared and changed
 * interferer lists. still_there is worked out again wherever it is needed, from after's
 * interferers less the appeared ones.
 */
#include "compare_page.h"

#include <algorithm>

#include "html_page.h"
#include "html_page_parts.h"
#include "html_text.h"
#include "report_text.h"
#include "station_compare.h"
#include "text_format.h"

namespace {

// PASS over MARGINAL over FAIL over not judged.
int rank_of(const RecordReport* report) {
    // A missing report ranks -1, under every rank that verdict_rank gives.
    return report == nullptr ? -1 : verdict_rank(report->verdict);
}

bool judged(const RecordReport* report) {
    return report != nullptr && is_judged(report->verdict);
}

// after's interferers that were there before too
std::vector<Interferer> still_there(const StationComparison& station) {
    // An interferer of after stays unless one in appeared has both the same line and the same MHz;
    // with no after report, or one not compared, the list is empty.
    std::vector<Interferer> stayed;
    if (station.after == nullptr || !station.compared) {
        return stayed;
    }
    for (const Interferer& interferer : station.after->interferers) {
        const bool appeared =
            std::any_of(station.appeared.begin(), station.appeared.end(), [&](const Interferer& a) {
                return a.line == interferer.line && a.mhz == interferer.mhz;
            });
        if (!appeared) {
            stayed.push_back(interferer);
        }
    }
    return stayed;
}

// A missing report shows "not measured" and an unjudged one shows its badge with no margin.
std::string side_text(const RecordReport* report) {
    if (report == nullptr) {
        return "not measured";
    }
    if (!is_judged(report->verdict)) {
        return verdict_badge(report->verdict);
    }
    return verdict_badge(report->verdict) + " " + text_db(report->margin_db) + " dB";
}

std::string table_html(const ComparePageContent& content) {
    std::string html =
        "<section id=\"verdicts\">\n<h2>Verdicts</h2>\n<table>\n<thead><tr><th>MAC</th>"
        "<th>Before, margin</th><th>After, margin</th><th>Margin change dB</th><th>Gone</th>"
        "<th>New</th><th>Still there</th></tr></thead>\n<tbody>\n";
    for (const StationComparison& station : content.stations) {
        // compared is taken to mean both reports exist, since both are dereferenced here.
        const std::string change =
            station.compared ? text_delta(station.after->margin_db - station.before->margin_db)
                             : std::string("-");
        const std::string counts =
            station.compared
                ? format_text(
                      "<td class=\"number\">%zu</td><td class=\"number\">%zu"
                      "</td><td class=\"number\">%zu</td>",
                      station.gone.size(), station.appeared.size(), still_there(station).size())
                : std::string("<td>-</td><td>-</td><td>-</td>");
        html += format_text(
            "<tr><td class=\"mac\">%s</td><td>%s</td><td>%s</td><td class=\"number\">%s</td>%s"
            "</tr>\n",
            html_text(station.mac).c_str(), side_text(station.before).c_str(),
            side_text(station.after).c_str(), change.c_str(), counts.c_str());
    }
    return html + "</tbody>\n</table>\n</section>\n";
}

// blocks is passed to class_text for the kind-and-when text; what labels each row.
std::string interferer_rows(const char* what, const std::vector<Interferer>& interferers,
                            int blocks) {
    std::string html;
    for (const Interferer& interferer : interferers) {
        html += format_text(
            "<tr><td>%s</td><td class=\"number\">%s</td><td class=\"number\">%s</td><td>%s</td>"
            "<td>%s</td></tr>\n",
            what, text_mhz(interferer.mhz).c_str(), text_db(interferer.level).c_str(),
            interferer.above_mask ? "above" : "under",
            html_text(class_text(interferer, blocks)).c_str());
    }
    return html;
}

// member picks the value to show, e.g. a margin of 3.0 before and 5.5 after gives a change of
// text_delta(2.5). A side that is missing or unjudged shows "-", and so does the change then.
std::string facts_row(const char* name, const RecordReport* before, const RecordReport* after,
                      double RecordReport::*member) {
    const auto value = [&](const RecordReport* report) {
        return judged(report) ? text_db(report->*member) : std::string("-");
    };
    const std::string change = judged(before) && judged(after)
                                   ? text_delta(after->*member - before->*member)
                                   : std::string("-");
    return format_text(
        "<tr><th>%s</th><td class=\"number\">%s</td><td class=\"number\">%s</td>"
        "<td class=\"number\">%s</td></tr>\n",
        name, value(before).c_str(), value(after).c_str(), change.c_str());
}

// i indexes both stations and pictures; pictures may be shorter or hold an empty entry, and then
// picture_figure gets an empty string with picture_problem.
std::string station_html(const ComparePageContent& content, std::size_t i) {
    const StationComparison& station = content.stations[i];
    std::string html =
        format_text("<section class=\"station\">\n<h2>%s</h2>\n", html_text(station.mac).c_str());
    html +=
        "<table>\n<thead><tr><th></th><th>Before</th><th>After</th><th>Change</th></tr>"
        "</thead>\n<tbody>\n";
    html += format_text("<tr><th>Verdict</th><td>%s</td><td>%s</td><td></td></tr>\n",
                        side_text(station.before).c_str(), side_text(station.after).c_str());
    html += facts_row("Margin dB", station.before, station.after, &RecordReport::margin_db);
    html += facts_row("Floor dBm/Hz", station.before, station.after, &RecordReport::floor);
    html += facts_row("Power dBm", station.before, station.after, &RecordReport::power_dbm);
    const auto record = [](const RecordReport* report) {
        return report == nullptr ? std::string("-")
                                 : html_text(record_name(report->file, report->number));
    };
    html += format_text("<tr><th>Record</th><td>%s</td><td>%s</td><td></td></tr>\n",
                        record(station.before).c_str(), record(station.after).c_str());
    html += "</tbody>\n</table>\n";
    if (!station.not_comparable.empty()) {
        html +=
            "<p><strong>Not comparable: " + html_text(station.not_comparable) + "</strong></p>\n";
    }
    if (station.compared) {
        const bool pictured = i < content.pictures.size() && !content.pictures[i].empty();
        html += picture_figure(pictured ? content.pictures[i] : std::string(), station.mac,
                               content.picture_problem);
        const std::vector<Interferer> stayed = still_there(station);
        if (station.gone.empty() && station.appeared.empty() && stayed.empty()) {
            html += "<p>No interferer on either visit.</p>\n";
        } else {
            html +=
                "<table class=\"interferers\">\n<thead><tr><th></th><th>MHz</th>"
                "<th>dBm/Hz</th><th>Mask</th><th>Kind and when</th></tr></thead>\n<tbody>\n";
            // Gone interferers come from the before visit, so they take its block count; new and
            // still there ones take after's.
            html += interferer_rows("gone", station.gone, station.before->block_findings.blocks);
            html += interferer_rows("new", station.appeared, station.after->block_findings.blocks);
            html += interferer_rows("still there", stayed, station.after->block_findings.blocks);
            html += "</tbody>\n</table>\n";
        }
        // An equal level reads as "shrank", since only a greater after level reads as "grew".
        for (const InterfererChange& change : station.changed) {
            html += format_text(
                "<p>%s MHz %s: %s to %s dBm/Hz (%s dB).</p>\n", text_mhz(change.after.mhz).c_str(),
                change.after.level > change.before.level ? "grew" : "shrank",
                text_db(change.before.level).c_str(), text_db(change.after.level).c_str(),
                text_delta(change.after.level - change.before.level).c_str());
        }
    }
    return html + "</section>\n";
}

}  // namespace

// A station missing on either visit counts as one-sided, not as better, worse or the same. Its
// after verdict is still counted when present. Example: before MARGINAL and after PASS rank one
// higher, which counts as better.
std::string compare_summary_text(const std::vector<StationComparison>& stations) {
    int better = 0;
    int worse = 0;
    int same = 0;
    int one_side = 0;
    int after_counts[3] = {};
    std::size_t gone = 0;
    std::size_t appeared = 0;
    for (const StationComparison& station : stations) {
        if (station.before == nullptr || station.after == nullptr) {
            ++one_side;
        } else {
            const int change = rank_of(station.after) - rank_of(station.before);
            (change > 0 ? better : change < 0 ? worse : same) += 1;
        }
        // after_counts holds ranks 0 to 2, printed below as FAIL, MARGINAL and PASS.
        if (const int rank = rank_of(station.after); rank >= 0) {
            ++after_counts[rank];
        }
        gone += station.gone.size();
        appeared += station.appeared.size();
    }
    std::string text =
        format_text("%zu station%s: %d better, %d worse, %d the same", stations.size(),
                    stations.size() == 1 ? "" : "s", better, worse, same);
    if (one_side > 0) {
        text += format_text(", %d on one visit only", one_side);
    }
    return text + format_text(
                      "; after: %d PASS, %d MARGINAL, %d FAIL; %zu interferer%s gone, "
                      "%zu new",
                      after_counts[2], after_counts[1], after_counts[0], gone, gone == 1 ? "" : "s",
                      appeared);
}

// The summary is always shown; the verdict table appears only when there are stations. At most
// kPageNotJudged skipped files are listed, followed by an "and N more" line.
std::string html_compare_page(const ComparePageContent& content) {
    std::string html = page_head(content.visit);
    html += "<section id=\"summary\">\n<h2>Before and after</h2>\n<p class=\"counts\">" +
            html_text(compare_summary_text(content.stations)) + "</p>\n</section>\n";
    if (content.stations.empty()) {
        html += "<p>No station to compare.</p>\n";
    } else {
        html += table_html(content);
    }
    for (std::size_t i = 0; i < content.stations.size(); ++i) {
        html += station_html(content, i);
    }
    if (!content.skipped.empty()) {
        html += "<section id=\"not-judged\">\n<h2>Files passed over</h2>\n<ul>\n";
        const std::size_t shown = std::min(content.skipped.size(), kPageNotJudged);
        for (std::size_t i = 0; i < shown; ++i) {
            html += "<li>" + html_text(content.skipped[i].file) + ": " +
                    html_text(content.skipped[i].reason) + "</li>\n";
        }
        if (content.skipped.size() > shown) {
            html += format_text("<li>and %zu more</li>\n", content.skipped.size() - shown);
        }
        html += "</ul>\n</section>\n";
    }
    return html + page_tail();
}
