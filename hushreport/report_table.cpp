// The report as an aligned table for people (report_writer.h).
#include <algorithm>
#include <cmath>
#include <set>

#include "converter_offset.h"
#include "network_interferers.h"
#include "printable_text.h"
#include "report_spool.h"
#include "report_text.h"
#include "report_writer.h"
#include "table_rows.h"
#include "tagged_lines.h"
#include "text_format.h"

namespace {

// ANSI colours: green for PASS, yellow for MARGINAL, bold red for FAIL, and bold magenta for every
// verdict that was not judged.
const char* colour_of(Verdict verdict) {
    switch (verdict) {
        case Verdict::kPass:
            return "\033[32m";
        case Verdict::kMarginal:
            return "\033[33m";
        case Verdict::kFail:
            return "\033[1;31m";
        default:
            return "\033[1;35m";  // not judged
    }
}

// The verdict of the name (the table's cells hold names).
Verdict verdict_named(const std::string& name) {
    // Compares the cell against each verdict's name in enum order. A cell that matches none, such
    // as an empty one, gives kUnreadable, so colour_of shows it in magenta.
    for (int v = 0; v < kVerdictCount; ++v) {
        if (name == verdict_name(static_cast<Verdict>(v))) {
            return static_cast<Verdict>(v);
        }
    }
    return Verdict::kUnreadable;
}

// What a MARGINAL by chance alone is told to measure with: enough blocks
// for a narrow allowance.

// A verdict padded to width, coloured when asked.
std::string verdict_cell(Verdict verdict, int width, bool colour) {
    // The padding is worked out on the bare name and only the name is wrapped in escapes, which
    // take no columns on screen. Example: width 10 and PASS give "PASS" plus six spaces, and the
    // six spaces follow the reset. With width 0, as in write_compare, there is no padding.
    std::string cell = format_text("%-*s", width, verdict_name(verdict));
    if (!colour) {
        return cell;
    }
    const std::string name = verdict_name(verdict);
    return colour_of(verdict) + name + "\033[0m" + cell.substr(name.size());
}

std::string record_name(const RecordReport& report) {
    return record_name_text(report.file, report.number);
}

std::string mac_text(const RecordReport& report) {
    return report.mac.empty() ? std::string("-") : printable_text(report.mac);
}

// "3 records: 1 PASS, 1 MARGINAL, 0 FAIL, 1 not judged (1 INCOMPLETE)"
std::string summary_text(const VerdictCounts& counts) {
    std::string text = format_text("%d record%s: %d PASS, %d MARGINAL, %d FAIL", counts.total,
                                   counts.total == 1 ? "" : "s", counts.of(Verdict::kPass),
                                   counts.of(Verdict::kMarginal), counts.of(Verdict::kFail));
    // The not-judged part appears only when some record was not judged.
    if (counts.not_judged() > 0) {
        std::string kinds;
        // Every verdict from kIncomplete to the end counts as not judged, and each kind is listed
        // only when its count is above zero.
        for (int v = static_cast<int>(Verdict::kIncomplete); v < kVerdictCount; ++v) {
            if (counts.counts[v] > 0) {
                kinds += format_text("%s%d %s", kinds.empty() ? "" : ", ", counts.counts[v],
                                     verdict_name(static_cast<Verdict>(v)));
            }
        }
        text += format_text(", %d not judged (%s)", counts.not_judged(), kinds.c_str());
    }
    return text;
}

// An interferer's line; blocks: how many blocks of its record were looked at
std::string interferer_text(const char* lead, const Interferer& interferer, int blocks) {
    // Computed before the format call; the block count lets class_text judge the interferer
    // against how much of its record was looked at.
    const std::string kind = class_text(interferer, blocks);
    // Each optional tail is an empty string when absent. The temporaries behind the mirror and
    // kind texts live until the format call returns.
    return format_text("%s%10s MHz  %7s dBm/Hz  %7s dBm  %6s dB above the floor%s%s%s\n", lead,
                       text_mhz(interferer.mhz).c_str(), text_db(interferer.level).c_str(),
                       text_db(interferer.power_dbm).c_str(),
                       text_delta(interferer.height_db).c_str(),
                       interferer.above_mask ? "  above the mask" : "",
                       interferer.mirror_mhz
                           ? ("  (mirror at " + text_mhz(*interferer.mirror_mhz) + " MHz)").c_str()
                           : "",
                       kind.empty() ? "" : ("  " + kind).c_str());
}

// What a judged record's interferers, blocks and hints say, under its line.
std::string findings_text(const RecordReport& report) {
    std::string text;
    // "no interferer" stands alone on that line; the wideband regions, offset, burst and hint
    // lines still follow it.
    if (report.interferers.empty()) {
        text += "  no interferer\n";
    }
    for (const Interferer& interferer : report.interferers) {
        text += interferer_text("  interferer ", interferer, report.block_findings.blocks);
    }
    for (const WidebandRegion& region : report.wideband) {
        text += format_text("  wideband   %s-%s MHz  %7s dBm/Hz  %s dB over the mask\n",
                            text_mhz(region.from_mhz).c_str(), text_mhz(region.to_mhz).c_str(),
                            text_db(region.level).c_str(), text_delta(region.over_mask_db).c_str());
    }
    if (report.large_converter_offset) {
        text += "  " + large_offset_text(report.converter_offset_lsb) + "\n";
    }
    const BlockFindings& blocks = report.block_findings;
    if (!blocks.burst_blocks.empty()) {
        std::string list;
        // Example: burst blocks 3 and 7 give "blocks 3, 7"; a single block drops the plural.
        for (const int block : blocks.burst_blocks) {
            list += (list.empty() ? "" : ", ") + std::to_string(block);
        }
        text +=
            format_text("  %s (block%s %s, %s dBm/Hz over the band)\n",
                        impulsive_text(blocks).c_str(), blocks.burst_blocks.size() == 1 ? "" : "s",
                        list.c_str(), text_db(blocks.burst_level).c_str());
    }
    if (!blocks.not_used.empty()) {
        text += "  blocks not looked at: " + printable_text(blocks.not_used) + "\n";
    }
    // Printed whenever the averages are unknown, whatever the verdict.
    if (report.averages_from == AveragesFrom::kUnknown) {
        text +=
            "  no allowance for chance: its samples were not used and its header tells no block "
            "count, so any line over the mask fails\n";
    }
    for (const SourceHint& hint : report.hints) {
        text += "  hint: " + hint.text + "\n";
    }
    return text;
}

// Whether a passing record has something to show beyond its line.
bool has_findings(const RecordReport& report) {
    // These are the findings that send a PASS into the "noise to note" section. The
    // unknown-averages note is not among them, so it alone does not.
    return !report.interferers.empty() || !report.hints.empty() || !report.wideband.empty() ||
           report.large_converter_offset || !report.block_findings.burst_blocks.empty() ||
           !report.block_findings.not_used.empty();
}

// The network section: every interferer once, where it is seen.
void print_network(std::FILE* out, const NetworkView& view) {
    // A single station or none prints no network section.
    if (view.stations.size() < 2) {
        return;
    }
    const std::size_t count = view.stations.size();
    std::fprintf(out, "\nNetwork: %zu stations, each by its newest judged record\n", count);
    if (view.interferers.empty()) {
        std::fprintf(out, "  no interferer at any station\n");
    }
    for (const NetworkInterferer& group : view.interferers) {
        // The first sighting's MAC names the station in the local and unknown-scope texts.
        const std::string mac = printable_text(group.sightings.front().report->mac);
        // The cases are tried in order: common, then scope unknown, then local.
        std::string where =
            group.common() ? format_text(
                                 "common: at %zu of %zu stations (it enters where they meet: the "
                                 "drop, a splitter, or from outside the home)",
                                 group.sightings.size(), count)
            : group.unknown_scope()
                ? format_text(
                      "only at %s: no other station's band reaches it, so local or common "
                      "cannot be told",
                      mac.c_str())
                : format_text("local: only at %s (its source is near that outlet)", mac.c_str());
        // Appended only when a class is known.
        if (group.kind != InterfererClass::kUnknown) {
            where += format_text("; %s", interferer_class_name(group.kind));
        }
        // The comb text is put in front so it leads the line; its range runs from the first to the
        // last listed line.
        if (group.comb != nullptr) {
            where = format_text("comb every %.3f MHz, %zu lines %s-%s MHz; ",
                                group.comb->fundamental_mhz, group.comb->lines_mhz.size(),
                                text_mhz(group.comb->lines_mhz.front()).c_str(),
                                text_mhz(group.comb->lines_mhz.back()).c_str()) +
                    where;
        }
        std::fprintf(out, "  %10s MHz  %s\n", text_mhz(group.mhz).c_str(), where.c_str());
        for (const NetworkSighting& sighting : group.sightings) {
            const Interferer& interferer = *sighting.interferer;
            // A sighting under the threshold at its station gets a fixed note instead of a class.
            const std::string kind =
                sighting.named() ? class_text(interferer, sighting.report->block_findings.blocks)
                                 : std::string("under the threshold: not named there");
            std::fprintf(out, "    %-17s  %10s MHz  %7s dBm/Hz  %6s dB%s%s\n",
                         printable_text(sighting.report->mac).c_str(),
                         text_mhz(interferer.mhz).c_str(), text_db(interferer.level).c_str(),
                         text_delta(interferer.height_db).c_str(), kind.empty() ? "" : "  ",
                         kind.c_str());
        }
        if (!group.hint.empty()) {
            std::fprintf(out, "    hint: %s\n", group.hint.c_str());
        }
    }
    // Each impulsive record gets its own line, and all of them share one hint.
    for (const RecordReport* report : view.impulsive) {
        std::fprintf(out, "  %s at %s: %s\n", impulsive_text(report->block_findings).c_str(),
                     printable_text(report->mac).c_str(), view.impulsive_hint.c_str());
    }
}

void print_pictures(std::FILE* out, const OutputContext& context) {
    if (context.pictures.empty()) {
        return;
    }
    std::fprintf(out, "\nPictures:\n");
    for (const std::string& picture : context.pictures) {
        std::fprintf(out, "  %s\n", printable_text(picture).c_str());
    }
}

// The offsets of the records' frequency axes, for the note under the table.
std::string offsets_text(const std::set<double>& offsets) {
    // The set gives ascending order without duplicates, so {0, 1.5} prints as "0, 1.5".
    std::string text;
    for (double offset : offsets) {
        text += (text.empty() ? "" : ", ") + format_text("%g", offset);
    }
    return text;
}

// What to do first about a MARGINAL record that a longer measurement
// would settle: one of few blocks (what chance allows them is wide: the
// peak may lie well under or over where it reads), or one whose peak is
// over the mask by less than chance allows. Empty for the others (a thin
// margin measured long enough is a thin margin).
std::string next_step_text(const RecordReport& report) {
    // over the mask within chance: the reason says to measure longer
    if (report.verdict != Verdict::kMarginal || report.margin_db < 0) {
        return {};
    }
    // The hint is given only when the averages came from a known block count that is positive and
    // below kLongerRepetitions. For example, 4 blocks under that count print "next: measure longer
    // (-R N): 4 blocks leave a X dB allowance".
    if (report.averages_from == AveragesFrom::kBlocks && report.blocks > 0 &&
        report.blocks < kLongerRepetitions) {
        return format_text("  next: measure longer (-R %d): %d block%s leave a %s dB allowance\n",
                           kLongerRepetitions, report.blocks, report.blocks == 1 ? "" : "s",
                           text_db(report.chance_over_mask_db).c_str());
    }
    return {};
}

// A judged record in a section of the table: its line, its reason, the
// lines above the mask and what else was found.
std::string judged_record_text(const RecordReport& report) {
    // The first line runs MAC, verdict, record name and margin; the reason, next step, above-mask
    // ranges and findings follow under it.
    std::string text = format_text("%s %s (%s), margin %s dB\n", mac_text(report).c_str(),
                                   verdict_name(report.verdict), record_name(report).c_str(),
                                   text_db(report.margin_db).c_str());
    if (!report.reason.empty()) {
        text += "  " + report.reason + "\n";
    }
    text += next_step_text(report);
    if (!report.above_mask.empty()) {
        text += "  above the mask: " + ranges_text(report.above_mask, ", ", true) + " MHz\n";
    }
    return text + findings_text(report);
}

// The history of the stations: a line per older record, and whether one
// of them failed while the station's newest record passes.
struct HistoryText {
    // History lines for all stations, each starting with two spaces.
    std::string lines;       // "00:0e:5c:00:00:01 FAIL (v1/spectrum.txt#1), margin -3.2 dB; ..."
    // One line per station whose older record failed while its newest did not.
    std::string older_fail;  // "00:0e:5c:00:00:01: an older record FAILED (...), the newest passes"
    // Every older record over all stations, including those not listed in lines.
    std::size_t records = 0;
};

std::string record_name(const RecordAge& age) {
    return record_name_text(age.file, age.number);
}

HistoryText history_text(const StationRecords& stations) {
    HistoryText text;
    for (const auto& station : stations.stations) {
        const RecordReport& newest = station->report;
        // older counts every older record, while history may hold only the newest few. When it
        // holds fewer, a line says how many are listed.
        text.records += station->older;
        if (station->older > station->history.size()) {
            text.lines +=
                format_text("  %s: %zu older records; the newest %zu of them:\n",
                            mac_text(newest).c_str(), station->older, station->history.size());
        }
        for (const HistoryRecord& older : station->history) {
            text.lines +=
                format_text("  %s %s (%s), margin %s dB; newest: %s\n", mac_text(newest).c_str(),
                            verdict_name(older.verdict), record_name(older.age).c_str(),
                            text_db(older.margin_db).c_str(), record_name(newest).c_str());
        }
        // Reported only when the newest record is anything but FAIL, since a failing newest record
        // already shows the failure.
        if (station->older_fail && newest.verdict != Verdict::kFail) {
            text.older_fail +=
                format_text("%s: an older record FAILED (%s); its newest, %s, is %s\n",
                            mac_text(newest).c_str(), record_name(station->older_fail->age).c_str(),
                            record_name(newest).c_str(), verdict_name(newest.verdict));
        }
    }
    return text;
}

// add_record turns each record into a tab-joined row and, for most records, a section text, both
// spooled with the record's sequence as a tag. take_history, if it is called, names the sequences
// that stand for their stations and rebuilds the counts. write_report then reads the spools back
// and drops history.
class TableWriter : public ReportWriter {
public:
    explicit TableWriter(const OutputContext& context) : context_(context) {}

    void add_record(const RecordReport& report) override {
        // Sequences start at 1, so 0 stays free as the tag for records that cannot stand for a
        // station.
        ++sequence_;
        counts_.add(report);
        // a record that may stand for its station is tagged with its place;
        // the others, never history, with 0
        const std::size_t tag = speaks_for_station(report) ? sequence_ : 0;
        // Records tagged 0 are also counted apart, so take_history can start its counts from them.
        if (tag == 0) {
            unjudged_counts_.add(report);
        }
        if (report.record != nullptr) {
            // Only records with an underlying record add their axis offset to the note.
            offsets_.insert(report.offset_mhz);
        }
        std::string row;
        for (const std::string& cell : table_cells(report)) {
            // write_report splits each row back on these tabs.
            row += (row.empty() ? "" : "\t") + cell;
        }
        rows_.append(tagged_lines(tag, row));
        // A record goes to at most one section: judged and not PASS to failing, PASS with findings
        // to passing, not judged to not_judged. A clean PASS appears only as a table row.
        if (report.verdict != Verdict::kPass && is_judged(report.verdict)) {
            failing_.append(tagged_lines(tag, judged_record_text(report)));
        } else if (report.verdict == Verdict::kPass && has_findings(report)) {
            passing_.append(tagged_lines(tag, judged_record_text(report)));
        } else if (!is_judged(report.verdict)) {
            not_judged_.append(tagged_lines(
                tag, format_text("%s %s (%s): %s\n", mac_text(report).c_str(),
                                 verdict_name(report.verdict), record_name(report).c_str(),
                                 printable_text(report.reason).c_str())));
        }
    }

    void take_history(const StationRecords& stations) override {
        newest_ = newest_sequences(stations);
        history_known_ = true;
        // the summary counts each station by its newest record
        counts_ = unjudged_counts_;
        for (const RecordReport* report : station_reports(stations)) {
            counts_.add(*report);
        }
        history_text_ = history_text(stations);
    }

    std::string problem() const override {
        // Reports the first spool that failed, in this order.
        for (const Spool* spool : {&rows_, &failing_, &passing_, &not_judged_}) {
            if (!spool->good()) {
                return spool->problem();
            }
        }
        return {};
    }

    void write_report(std::FILE* out, const ExitFacts& /*exit*/,
                      const NetworkView& network) override {
        const bool wide = context_.wide;
        TableLayout layout = table_layout(wide);
        // Each call reads rows_ again from the start and skips history rows once history is known.
        // A row is split on tabs into at most kTableColumns cells, and a row with fewer tabs
        // leaves the later cells empty; "a\tb" gives cells "a" and "b".
        const auto each_row = [&](auto take) {
            for_each_tagged_line(rows_, [&](std::size_t sequence, std::string_view line) {
                if ((history_known_ && is_history(newest_, sequence))) {
                    return;
                }
                TableCells cells;
                std::size_t cell = 0;
                for (std::size_t start = 0; cell < kTableColumns; ++cell) {
                    const std::size_t tab = line.find('\t', start);
                    // When no tab follows, substr with npos - start takes the rest of the line.
                    cells[cell] = std::string(line.substr(start, tab - start));
                    if (tab == std::string_view::npos) {
                        break;
                    }
                    start = tab + 1;
                }
                take(cells);
            });
        };
        // The first pass widens the columns to fit every row and the second prints them, so no row
        // has to be kept in memory between passes.
        each_row([&](const TableCells& cells) { widen_for(layout, cells); });
        // table_row_text sets cut when it shortens a cell; the note about it is printed after the
        // table.
        bool cut = false;
        std::fprintf(out, "%s\n", table_row_text(layout, table_headings(wide), "", cut).c_str());
        each_row([&](const TableCells& cells) {
            // The verdict is read back from its cell's name, since only text is spooled.
            const std::string colour =
                context_.colour ? colour_of(verdict_named(
                                      cells[static_cast<std::size_t>(TableColumn::kVerdict)]))
                                : "";
            std::fprintf(out, "%s\n", table_row_text(layout, cells, colour, cut).c_str());
        });
        std::fprintf(out, "\n%s\n", summary_text(counts_).c_str());
        if (history_text_.records > 0) {
            std::fprintf(out,
                         "%zu older record%s of a station shown apart as history, not counted\n",
                         history_text_.records, history_text_.records == 1 ? "" : "s");
        }
        std::fputs(history_text_.older_fail.c_str(), out);
        // The axis note appears only when some record had an underlying record and so gave an
        // offset.
        if (const std::string offsets = offsets_text(offsets_); !offsets.empty()) {
            std::fprintf(out,
                         "Frequencies in MHz on the cable (the files' axis, the band plan's offset "
                         "included: %s MHz);\nlines above half the sampling rate mirror those "
                         "below it and are judged there.\nResolution bandwidth %.2f kHz.\n"
                         "ALLOW: how far over the mask noise at the mask reaches by chance (1 "
                         "record in 100):\na peak over the mask by more FAILs, by less is "
                         "MARGINAL. CAL: the station is calibrated.\n%s",
                         offsets.c_str(), kResolutionBandwidthKhz,
                         wide ? "LINE+-: how far chance moves one line's level (95%).\n" : "");
        }
        if (cut) {
            std::fprintf(out,
                         "Record names cut to fit %zu columns (\"...\" marks the cut): --wide "
                         "shows every column whole.\n",
                         kTableWidth);
        }
        // Sections print in this order. Each heading is printed only before the first line that is
        // not history, so a section with nothing left prints nothing.
        const std::pair<Spool*, const char*> sections[] = {
            {&failing_, "Failing and marginal records:"},
            {&passing_, "Passing records with noise to note:"},
            {&not_judged_, "Not judged:"}};
        for (const auto& section : sections) {
            const char* heading = section.second;
            bool headed = false;
            for_each_tagged_line(*section.first, [&](std::size_t sequence, std::string_view line) {
                if ((history_known_ && is_history(newest_, sequence))) {
                    return;
                }
                if (!headed) {
                    std::fprintf(out, "\n%s\n", heading);
                    headed = true;
                }
                std::fprintf(out, "%.*s\n", static_cast<int>(line.size()), line.data());
            });
        }
        if (history_text_.records > 0) {
            std::fprintf(out,
                         "\nHistory (older records of a station; its newest stands for it):\n%s",
                         history_text_.lines.c_str());
        }
        print_network(out, network);
        print_pictures(out, context_);
    }

    void write_compare(std::FILE* out, const std::vector<StationComparison>& stations) override {
        // The MAC column is at least 17 wide, the length of a colon-separated MAC, and grows for
        // longer printable MACs.
        int mac_width = 17;
        for (const StationComparison& station : stations) {
            mac_width = std::max(mac_width, static_cast<int>(printable_text(station.mac).size()));
        }
        std::fprintf(out, "%-*s  %-21s  %-21s  %-21s  %s\n", mac_width, "", "FLOOR dBm/Hz",
                     "POWER dBm", "MARGIN dB", "VERDICT");
        std::fprintf(out, "%-*s  %6s %6s %7s  %6s %6s %7s  %6s %6s %7s  %s\n", mac_width, "MAC",
                     "BEFORE", "AFTER", "CHANGE", "BEFORE", "AFTER", "CHANGE", "BEFORE", "AFTER",
                     "CHANGE", "BEFORE -> AFTER");
        for (const StationComparison& station : stations) {
            const RecordReport* b = station.before;
            const RecordReport* a = station.after;
            const bool b_judged = b != nullptr && is_judged(b->verdict);
            const bool a_judged = a != nullptr && is_judged(a->verdict);
            const bool both = station.compared;
            // member is a pointer to a RecordReport field. Each side is shown only when it was
            // judged, and the change only when compared is set. Example: floor -90 before and -95
            // after gives "-90 -95 -5" through the shared text helpers.
            const auto triple = [&](auto member) {
                const std::string before = b_judged ? text_db(b->*member) : "-";
                const std::string after = a_judged ? text_db(a->*member) : "-";
                const std::string change = both ? text_delta(a->*member - b->*member) : "-";
                return format_text("%6s %6s %7s", before.c_str(), after.c_str(), change.c_str());
            };
            // Width 0 means the verdict is coloured but not padded.
            const std::string verdicts =
                (b != nullptr ? verdict_cell(b->verdict, 0, context_.colour) : std::string("-")) +
                " -> " + (a != nullptr ? verdict_cell(a->verdict, 0, context_.colour) : "-");
            std::fprintf(out, "%-*s  %s  %s  %s  %s\n", mac_width,
                         printable_text(station.mac).c_str(), triple(&RecordReport::floor).c_str(),
                         triple(&RecordReport::power_dbm).c_str(),
                         triple(&RecordReport::margin_db).c_str(), verdicts.c_str());
            if (b == nullptr) {
                std::fprintf(out, "  only in AFTER\n");
            } else if (a == nullptr) {
                std::fprintf(out, "  only in BEFORE\n");
            }
            if (!station.not_comparable.empty()) {
                std::fprintf(out, "  not comparable: %s\n",
                             printable_text(station.not_comparable).c_str());
            }
            // Gone interferers belong to the before record, so its block count classes them; new
            // ones use the after record's.
            for (const Interferer& interferer : station.gone) {
                std::fputs(
                    interferer_text("  gone    ", interferer, b->block_findings.blocks).c_str(),
                    out);
            }
            for (const Interferer& interferer : station.appeared) {
                std::fputs(
                    interferer_text("  new     ", interferer, a->block_findings.blocks).c_str(),
                    out);
            }
            for (const InterfererChange& change : station.stayed) {
                std::fprintf(out, "  %-7s %10s MHz  %7s -> %7s dBm/Hz  %s dB\n", "still",
                             text_mhz(change.after.mhz).c_str(),
                             text_db(change.before.level).c_str(),
                             text_db(change.after.level).c_str(),
                             text_delta(change.after.level - change.before.level).c_str());
            }
            // A higher level after reads "grown", and any other level reads "shrunk".
            for (const InterfererChange& change : station.changed) {
                std::fprintf(out, "  %-7s %10s MHz  %7s -> %7s dBm/Hz  %s dB\n",
                             change.after.level > change.before.level ? "grown" : "shrunk",
                             text_mhz(change.after.mhz).c_str(),
                             text_db(change.before.level).c_str(),
                             text_db(change.after.level).c_str(),
                             text_delta(change.after.level - change.before.level).c_str());
            }
        }
        // Counted over all stations by summarise_comparison; kInterfererChangeDb is the step that
        // counts as better or worse.
        const ComparisonSummary summary = summarise_comparison(stations);
        std::fprintf(out,
                     "\nSummary: stations %d in both, %d gone, %d new; verdicts %d better, %d "
                     "worse;\ninterferers %d gone, %d new, %d still there (%d better, %d worse by "
                     "%.0f dB or more)\n",
                     summary.stations_both, summary.stations_gone, summary.stations_new,
                     summary.verdicts_better, summary.verdicts_worse, summary.interferers_gone,
                     summary.interferers_new, summary.interferers_still, summary.interferers_better,
                     summary.interferers_worse, kInterfererChangeDb);
        print_pictures(out, context_);
    }

private:
    const OutputContext& context_;
    Spool rows_;        // the table's rows (their cells separated by tabs), tagged
    Spool failing_;     // the failing and marginal records
    Spool passing_;     // the passing records with noise to note
    Spool not_judged_;  // the records and files not judged
    VerdictCounts counts_;
    std::set<double> offsets_;       // the records' first frequencies
    std::size_t sequence_ = 0;       // the records added so far
    VerdictCounts unjudged_counts_;  // of the records that cannot stand for a station
    std::set<std::size_t> newest_;   // the records that stand for their stations
    bool history_known_ = false;     // take_history was called: newest_ holds them
    HistoryText history_text_;
};

}  // namespace

// The writer keeps a reference to context, so context must outlive it.
std::unique_ptr<ReportWriter> make_table_writer(const OutputContext& context) {
    return std::make_unique<TableWriter>(context);
}
