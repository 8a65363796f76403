/*
 * Turns record reports into the table, JSON and CSV outputs, and station comparisons into the
 * compare views. add_report_record is called once per record: it updates the verdict counts, the
 * exit facts and the set of axis offsets, then appends the record's text in the chosen format to
 * the spools of ReportRecords. print_report writes those spools out afterwards, adding headers,
 * the summary and a network section built from the stations. The JSON report is dumped with a
 * placeholder for "records" and the spooled record documents are written in its place; the compare
 * outputs are built in one pass from the StationComparison list.
 */
#include "report_output.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "band_lines.h"
#include "network_interferers.h"
#include "printable_text.h"
#include "source_hints.h"
#include "text_format.h"

namespace {

using Json = nlohmann::ordered_json;

// Levels and decibels to a hundredth, frequencies to a millionth of a MHz;
// what is not a finite number is null.
Json db(double value) {
    // Two decimals by scaling: -98.765 becomes -9876.5, rounds to -9877 and divides back to
    // -98.77; a non-finite value becomes null, which JSON can hold where NaN cannot.
    return std::isfinite(value) ? Json(std::round(value * 100) / 100) : Json(nullptr);
}
Json mhz(double value) {
    // Six decimals by the same scaling: 5.1234567 becomes 5123456.7, rounds to 5123457 and comes
    // back as 5.123457.
    return std::isfinite(value) ? Json(std::round(value * 1e6) / 1e6) : Json(nullptr);
}

std::string text_db(double value) {
    // Table figures at one decimal: -131.46 prints as "-131.5".
    return format_text("%.1f", value);
}
std::string text_mhz(double value) {
    // Frequencies at four decimals: 2412.00004 prints as "2412.0000".
    return format_text("%.4f", value);
}
std::string text_delta(double value) {
    // Changes always carry a sign: 5 prints as "+5.0", -2.04 as "-2.0".
    return format_text("%+.1f", value);
}

// ANSI colour escapes: green for PASS, yellow for MARGINAL, bold red for FAIL, and bold magenta
// for every verdict that is not judged.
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

// A verdict padded to width, coloured when asked.
std::string verdict_cell(Verdict verdict, int width, bool colour) {
    // Padding is done first on the bare name; only the name is then wrapped in colour and the
    // padding reattached, so the escape bytes do not count toward the width. At width 10, PASS
    // becomes "\033[32mPASS\033[0m" followed by six spaces, lining up with an uncoloured "PASS"
    // and its six spaces.
    std::string cell = format_text("%-*s", width, verdict_name(verdict));
    if (!colour) {
        return cell;
    }
    const std::string name = verdict_name(verdict);
    return colour_of(verdict) + name + "\033[0m" + cell.substr(name.size());
}

std::string clipped_text(const RecordReport& report) {
    // Three states: "yes" or "no" when the clip check gave an answer, "-" when it has none.
    return report.clipped ? (*report.clipped ? "yes" : "no") : "-";
}

std::string record_name(const RecordReport& report) {
    // The file name, plus "#" and the record number when the number is positive, for example
    // "scan.bin#2".
    return printable_text(report.file) +
           (report.number > 0 ? "#" + std::to_string(report.number) : std::string());
}

std::string mac_text(const RecordReport& report) {
    // A dash stands in for a missing MAC so the table column is never blank.
    return report.mac.empty() ? std::string("-") : printable_text(report.mac);
}

// Text from a file for JSON: what the table escapes, escaped alike, and
// bytes that are not UTF-8 too (JSON holds UTF-8 only).
Json text_json(const std::string& text) {
    return utf8_printable_text(text);
}

// kUnknown, and any value outside the enum, falls through the switch to "unknown".
const char* averages_from_name(AveragesFrom from) {
    switch (from) {
        case AveragesFrom::kBlocks:
            return "blocks";
        case AveragesFrom::kScatter:
            return "scatter";
        case AveragesFrom::kUnknown:
            break;
    }
    return "unknown";
}

Json interferer_json(const Interferer& interferer) {
    return {{"mhz", mhz(interferer.mhz)},
            {"mirror_mhz", interferer.mirror_mhz ? mhz(*interferer.mirror_mhz) : Json(nullptr)},
            {"level_dbm_hz", db(interferer.level)},
            {"power_dbm", db(interferer.power_dbm)},
            {"height_db", db(interferer.height_db)},
            {"above_mask", interferer.above_mask},
            {"class", interferer.kind == InterfererClass::kUnknown
                          ? Json(nullptr)
                          : Json(interferer_class_name(interferer.kind))},
            {"present_blocks", interferer.kind == InterfererClass::kUnknown
                                   ? Json(nullptr)
                                   : Json(interferer.present_blocks)},
            {"present_level_dbm_hz",
             interferer.present_level ? db(*interferer.present_level) : Json(nullptr)},
            {"radio_band",
             interferer.radio_band.empty() ? Json(nullptr) : Json(interferer.radio_band)}};
}

Json hint_json(const SourceHint& hint) {
    Json lines = Json::array();
    for (const double line : hint.lines_mhz) {
        lines.push_back(mhz(line));
    }
    return {{"kind", hint_kind_name(hint.kind)},
            {"text", hint.text},
            {"fundamental_mhz",
             hint.kind == HintKind::kComb ? mhz(hint.fundamental_mhz) : Json(nullptr)},
            {"lines_mhz", lines}};
}

// The judged lines of a record, each frequency once, by index.
std::pair<std::size_t, std::size_t> judged_line_range(const RecordReport& report) {
    // A line's index is its distance from the axis offset in whole line spacings, rounded; the end
    // gets one more so judged_to_mhz itself is included. Both ends are clamped to the number of
    // points, and a frequency below the offset gives a negative quotient that becomes a huge
    // size_t and is clamped to the size. It dereferences report.record, so the report needs a
    // parsed record.
    const auto line = [&](double at) {
        return static_cast<std::size_t>(std::lround((at - report.offset_mhz) / kLineSpacingMhz));
    };
    const std::size_t size = report.record->points.size();
    return {std::min(line(report.judged_from_mhz), size),
            std::min(line(report.judged_to_mhz) + 1, size)};
}

// blocks is null when the count is not positive, and the burst figures are null without bursts, so
// no zero poses as a measurement.
Json blocks_json(const RecordReport& report) {
    const BlockFindings& blocks = report.block_findings;
    Json bursts = Json::array();
    for (const int block : blocks.burst_blocks) {
        bursts.push_back(block);
    }
    const bool burst = !blocks.burst_blocks.empty();
    return {
        {"blocks", blocks.blocks > 0 ? Json(blocks.blocks) : Json(nullptr)},
        {"not_used", blocks.not_used.empty() ? Json(nullptr) : Json(text_json(blocks.not_used))},
        {"bursts",
         {{"blocks", bursts},
          {"over_median_db", burst ? db(blocks.burst_db) : Json(nullptr)},
          {"level_dbm_hz", burst ? db(blocks.burst_level) : Json(nullptr)}}}};
}

// Arrays are filled in step, one entry per line in the judged range, from the record's points and
// the block extremes at the same index. max and min are null when no blocks were looked at. Needs
// a parsed record.
Json lines_json(const RecordReport& report) {
    const auto [from, to] = judged_line_range(report);
    const BlockFindings& blocks = report.block_findings;
    const bool held = blocks.blocks > 0;
    Json frequencies = Json::array();
    Json average = Json::array();
    Json highest = held ? Json::array() : Json(nullptr);
    Json lowest = held ? Json::array() : Json(nullptr);
    for (std::size_t j = from; j < to; ++j) {
        frequencies.push_back(mhz(report.record->points[j].mhz));
        average.push_back(db(report.record->points[j].level));
        if (held) {
            highest.push_back(db(blocks.max_level(j)));
            lowest.push_back(db(blocks.min_level(j)));
        }
    }
    return {{"mhz", frequencies},
            {"average_dbm_hz", average},
            {"max_dbm_hz", highest},
            {"min_dbm_hz", lowest}};
}

// lines: with every judged line (--lines)
Json record_json(const RecordReport& report, bool lines) {
    // A report without a parsed record keeps only file, verdict and reason, with record and mac
    // null; reason is written even when empty.
    if (report.record == nullptr) {
        return {{"file", text_json(report.file)},
                {"record", nullptr},
                {"mac", nullptr},
                {"verdict", verdict_name(report.verdict)},
                {"reason", report.reason}};
    }
    const SpectrumRecord& record = *report.record;
    // ordered_json keeps insertion order, so keys appear in the output as listed here, followed by
    // those assigned below.
    Json document = {
        {"file", text_json(report.file)},
        {"record", report.number},
        {"mac", text_json(record.header.mac)},
        {"chip_id", record.header.chip_id},
        {"chip_name", report.chip_name},
        {"version", text_json(record.header.version)},
        {"hw_cfg", record.header.hw_cfg},
        {"hw_str", text_json(report.hw_str)},
        {"calibrated", report.calibrated},
        {"offset_mhz", mhz(report.offset_mhz)},
        {"band_start_mhz", mhz(report.band_start_mhz)},
        {"band_end_mhz", mhz(report.band_end_mhz)},
        {"mask_dbm_hz", db(report.mask)},
        {"bin_spacing_mhz", mhz(report.bin_spacing_mhz)},
        {"verdict", verdict_name(report.verdict)},
        {"reason", report.reason.empty() ? Json(nullptr) : Json(report.reason)},
        {"clipped", report.clipped ? Json(*report.clipped) : Json(nullptr)},
        {"samples_file",
         report.samples_file.empty() ? Json(nullptr) : text_json(report.samples_file)}};
    // An unjudged record ends with its header fields; the judged figures are missing as keys, not
    // null.
    if (!is_judged(report.verdict)) {
        return document;
    }
    Json above = Json::array();
    for (const FrequencyRange& range : report.above_mask) {
        above.push_back({{"from_mhz", mhz(range.from_mhz)}, {"to_mhz", mhz(range.to_mhz)}});
    }
    Json interferers = Json::array();
    for (const Interferer& interferer : report.interferers) {
        interferers.push_back(interferer_json(interferer));
    }
    document["judged_from_mhz"] = mhz(report.judged_from_mhz);
    document["judged_to_mhz"] = mhz(report.judged_to_mhz);
    document["half_sampling_mhz"] = mhz(report.half_sampling_mhz);
    document["bins_in_band"] = report.bins_in_band;
    document["floor_dbm_hz"] = db(report.floor);
    document["floor_uncertainty_db"] = db(report.floor_uncertainty_db);
    document["power_dbm"] = db(report.power_dbm);
    document["peak_dbm_hz"] = db(report.peak);
    document["peak_mhz"] = mhz(report.peak_mhz);
    document["margin_db"] = db(report.margin_db);
    document["chance_over_mask_db"] = db(report.chance_over_mask_db);
    // The block count is null when not positive, and a non-finite dof prints as null through db.
    document["averages"] = {{"from", averages_from_name(report.averages_from)},
                            {"blocks", report.blocks > 0 ? Json(report.blocks) : Json(nullptr)},
                            {"dof", db(report.dof)}};
    document["above_mask"] = above;
    document["interferers"] = interferers;
    document["blocks_looked_at"] = blocks_json(report);
    Json hints = Json::array();
    for (const SourceHint& hint : report.hints) {
        hints.push_back(hint_json(hint));
    }
    document["hints"] = hints;
    // The per-line arrays only when asked for (json_lines); otherwise the key holds null.
    document["lines"] = lines ? lines_json(report) : Json(nullptr);
    return document;
}

// Station MACs, then each interferer group with one entry per sighting, then the impulsive
// records. An unclassified sighting has class, present_blocks and blocks all null, so a present
// count never appears without its block count.
Json network_json(const NetworkView& view) {
    Json stations = Json::array();
    for (const RecordReport* report : view.stations) {
        stations.push_back(text_json(report->mac));
    }
    Json interferers = Json::array();
    for (const NetworkInterferer& group : view.interferers) {
        Json seen = Json::array();
        for (const NetworkSighting& sighting : group.sightings) {
            const Interferer& interferer = *sighting.interferer;
            const bool known = interferer.kind != InterfererClass::kUnknown;
            seen.push_back(
                {{"mac", text_json(sighting.report->mac)},
                 {"mhz", mhz(interferer.mhz)},
                 {"level_dbm_hz", db(interferer.level)},
                 {"height_db", db(interferer.height_db)},
                 {"class", known ? Json(interferer_class_name(interferer.kind)) : Json(nullptr)},
                 {"present_blocks", known ? Json(interferer.present_blocks) : Json(nullptr)},
                 {"blocks", known ? Json(sighting.report->block_findings.blocks) : Json(nullptr)}});
        }
        Json comb = nullptr;
        if (group.comb != nullptr) {
            comb = hint_json(*group.comb);
        }
        // scope is "common" or "local" as group.common() says, matching the words the table and
        // the CSV use.
        interferers.push_back(
            {{"mhz", mhz(group.mhz)},
             {"scope", group.common() ? "common" : "local"},
             {"comb", comb},
             {"class", group.kind != InterfererClass::kUnknown
                           ? Json(interferer_class_name(group.kind))
                           : Json(nullptr)},
             {"radio_band", group.radio_band.empty() ? Json(nullptr) : Json(group.radio_band)},
             {"stations", seen}});
    }
    Json impulsive = Json::array();
    for (const RecordReport* report : view.impulsive) {
        const BlockFindings& blocks = report->block_findings;
        impulsive.push_back({{"mac", text_json(report->mac)},
                             {"bursts", blocks.burst_blocks.size()},
                             {"blocks", blocks.blocks},
                             {"over_median_db", db(blocks.burst_db)}});
    }
    return {{"stations", stations}, {"interferers", interferers}, {"impulsive", impulsive}};
}

// "3 records: 1 PASS, 1 MARGINAL, 0 FAIL, 1 not judged (1 INCOMPLETE)"
std::string summary_text(const VerdictCounts& counts) {
    // total, PASS, MARGINAL and FAIL always appear; the bracketed breakdown follows only when some
    // record was not judged.
    std::string text = format_text("%d record%s: %d PASS, %d MARGINAL, %d FAIL", counts.total,
                                   counts.total == 1 ? "" : "s", counts.of(Verdict::kPass),
                                   counts.of(Verdict::kMarginal), counts.of(Verdict::kFail));
    if (counts.not_judged() > 0) {
        std::string kinds;
        // Walks the verdicts from kIncomplete up to kVerdictCount in enum order and names each one
        // with a nonzero count, comma-separated.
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

// The same totals as summary_text, each verdict on its own key, plus the clipped count and the
// exit code.
Json summary_json(const VerdictCounts& counts, int exit_code) {
    Json summary = {{"records", counts.total},
                    {"pass", counts.of(Verdict::kPass)},
                    {"marginal", counts.of(Verdict::kMarginal)},
                    {"fail", counts.of(Verdict::kFail)},
                    {"not_judged", counts.not_judged()},
                    {"incomplete", counts.of(Verdict::kIncomplete)},
                    {"malformed", counts.of(Verdict::kMalformed)},
                    {"no_signal", counts.of(Verdict::kNoSignal)},
                    {"unreadable", counts.of(Verdict::kUnreadable)},
                    {"clipped", counts.clipped},
                    {"exit_code", exit_code}};
    return summary;
}

// Members every JSON document shares: schema, mode, the settings and constants the verdicts
// depended on, skipped files with their reasons, and the pictures written. presence_db is worked
// out by block_reading_for from the settings, not stored in them.
Json common_json(const OutputContext& context, const char* mode) {
    Json skipped = Json::array();
    for (const SkippedFile& file : context.skipped) {
        skipped.push_back({{"file", text_json(file.file)}, {"reason", text_json(file.reason)}});
    }
    Json pictures = Json::array();
    for (const std::string& picture : context.pictures) {
        pictures.push_back(text_json(picture));
    }
    return {{"schema", kJsonSchemaVersion},
            {"mode", mode},
            {"settings",
             {{"interferer_threshold_db", context.settings.interferer_threshold_db},
              {"warning_margin_db", context.settings.warning_margin_db},
              {"strict", context.settings.strict},
              {"false_fail_share", kFalseFailShare},
              {"block_analysis", context.settings.block_analysis},
              {"presence_db", block_reading_for(context.settings).presence_db},
              {"steady_share", kSteadyShare},
              {"burst_db", kBurstDb},
              {"same_interferer_mhz", kSameInterfererMhz}}},
            {"frequency_axis", "file"},
            {"resolution_bandwidth_khz", kResolutionBandwidthKhz},
            {"skipped", skipped},
            {"pictures", pictures}};
}

// Two-space indent with ensure_ascii false, so UTF-8 is written as it is; the replace handler
// writes U+FFFD for invalid UTF-8 instead of throwing.
void print_json(std::FILE* out, const Json& document) {
    // every text from a file went through text_json: nothing is left to replace
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
}

// Semicolons, so that the list stays one CSV field: "2412.0000;2437.5000".
std::string mhz_list(const std::vector<Interferer>& interferers) {
    std::string list;
    for (const Interferer& interferer : interferers) {
        list += (list.empty() ? "" : ";") + text_mhz(interferer.mhz);
    }
    return list;
}

// "steady, 32 of 32 blocks" or "intermittent, 9 of 32 blocks, -131.0 dBm/Hz
// when present"; empty when the blocks were not looked at.
std::string class_text(const Interferer& interferer, int blocks) {
    // An unclassified interferer has no block figures, so the caller leaves the text out.
    if (interferer.kind == InterfererClass::kUnknown) {
        return {};
    }
    std::string text = format_text("%s, %d of %d blocks", interferer_class_name(interferer.kind),
                                   interferer.present_blocks, blocks);
    // The level when present is added only for intermittent interferers that carry one.
    if (interferer.kind == InterfererClass::kIntermittent && interferer.present_level) {
        text += ", " + text_db(*interferer.present_level) + " dBm/Hz when present";
    }
    return text;
}

// An interferer's line; blocks: how many blocks of its record were looked at
std::string interferer_text(const char* lead, const Interferer& interferer, int blocks) {
    // Each temporary string whose c_str() is passed lives until the end of the whole expression,
    // so the pointers stay valid for the format_text call. The mirror and class parts are added
    // only when present.
    const std::string kind = class_text(interferer, blocks);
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

// "impulsive: 3 of 32 blocks, +14 dB broadband"
std::string impulsive_text(const BlockFindings& blocks) {
    // burst_db is rounded to whole decibels with its sign: 14.4 prints as "+14".
    return format_text("impulsive: %zu of %d blocks, %+.0f dB broadband",
                       blocks.burst_blocks.size(), blocks.blocks, blocks.burst_db);
}

// What a judged record's interferers, blocks and hints say, under its line.
std::string findings_text(const RecordReport& report) {
    // Builds the indented lines printed under a judged record: an explicit "no interferer" when
    // there is none, then one line per interferer, the burst blocks, the blocks not looked at, the
    // chance note and the hints.
    std::string text;
    if (report.interferers.empty()) {
        text += "  no interferer\n";
    }
    for (const Interferer& interferer : report.interferers) {
        text += interferer_text("  interferer ", interferer, report.block_findings.blocks);
    }
    const BlockFindings& blocks = report.block_findings;
    if (!blocks.burst_blocks.empty()) {
        std::string list;
        // Block numbers joined with ", "; "block" becomes "blocks" when more than one burst.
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
    // kUnknown means no allowance for chance was made, which the note spells out.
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
    // Any interferer, hint, burst or unused block makes a passing record worth a section entry; a
    // passing record with none of these shows only as its table row.
    return !report.interferers.empty() || !report.hints.empty() ||
           !report.block_findings.burst_blocks.empty() || !report.block_findings.not_used.empty();
}

// The network section: every interferer once, where it is seen.
void print_network(std::FILE* out, const NetworkView& view) {
    // A network view needs at least two stations to compare, so nothing is printed for zero or
    // one.
    if (view.stations.size() < 2) {
        return;
    }
    const std::size_t count = view.stations.size();
    std::fprintf(out, "\nNetwork: %zu stations, each by its last judged record\n", count);
    if (view.interferers.empty()) {
        std::fprintf(out, "  no interferer at any station\n");
    }
    for (const NetworkInterferer& group : view.interferers) {
        // The local text names the station of the first sighting.
        const std::string mac = printable_text(group.sightings.front().report->mac);
        std::string where =
            group.common()
                ? format_text(
                      "common: at %zu of %zu stations (it enters where they meet: the "
                      "drop, a splitter, or from outside the home)",
                      group.sightings.size(), count)
                : format_text("local: only at %s (its source is near that outlet)", mac.c_str());
        if (group.kind != InterfererClass::kUnknown) {
            where += format_text("; %s", interferer_class_name(group.kind));
        }
        // A comb is put before the scope text, so the line reads its spacing and span first;
        // front() and back() need the comb to have at least one line.
        if (group.comb != nullptr) {
            where = format_text("comb every %.3f MHz, %zu lines %s-%s MHz; ",
                                group.comb->fundamental_mhz, group.comb->lines_mhz.size(),
                                text_mhz(group.comb->lines_mhz.front()).c_str(),
                                text_mhz(group.comb->lines_mhz.back()).c_str()) +
                    where;
        }
        // The group line, then one indented line per station that saw it.
        std::fprintf(out, "  %10s MHz  %s\n", text_mhz(group.mhz).c_str(), where.c_str());
        for (const NetworkSighting& sighting : group.sightings) {
            const Interferer& interferer = *sighting.interferer;
            const std::string kind = class_text(interferer, sighting.report->block_findings.blocks);
            std::fprintf(out, "    %-17s  %10s MHz  %7s dBm/Hz  %6s dB%s%s\n",
                         printable_text(sighting.report->mac).c_str(),
                         text_mhz(interferer.mhz).c_str(), text_db(interferer.level).c_str(),
                         text_delta(interferer.height_db).c_str(), kind.empty() ? "" : "  ",
                         kind.c_str());
        }
        if (!group.radio_band.empty()) {
            // A radio band brings a hint line about radio ingress under the group.
            std::fprintf(out, "    hint: %s\n", radio_ingress_text(group.radio_band).c_str());
        }
    }
    // Every impulsive station gets its own line after the groups, even when no interferer group
    // was printed.
    for (const RecordReport* report : view.impulsive) {
        std::fprintf(out, "  %s at %s: appliances, dimmers, motors near it?\n",
                     impulsive_text(report->block_findings).c_str(),
                     printable_text(report->mac).c_str());
    }
}

// Nothing at all, not even the heading, when no pictures were written.
void print_pictures(std::FILE* out, const OutputContext& context) {
    if (context.pictures.empty()) {
        return;
    }
    std::fprintf(out, "\nPictures:\n");
    for (const std::string& picture : context.pictures) {
        std::fprintf(out, "  %s\n", printable_text(picture).c_str());
    }
}

}  // namespace

std::string csv_field(const std::string& text) {
    // Non-UTF-8 and escaped bytes are made printable first, so quoting works on the shown text.
    std::string shown = utf8_printable_text(text);
    // Quoted only when a comma or a quote appears; each quote inside is doubled, so a"b,c becomes
    // "a""b,c" wrapped in quotes.
    if (shown.find_first_of(",\"") == std::string::npos) {
        return shown;
    }
    std::string quoted = "\"";
    for (char c : shown) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

namespace {

// Each range as from-to at four decimals, joined by the separator the caller picks: ", " in the
// table, ";" inside a CSV field.
std::string ranges_text(const std::vector<FrequencyRange>& ranges, const char* separator) {
    std::string text;
    for (const FrequencyRange& range : ranges) {
        text += (text.empty() ? "" : separator) + text_mhz(range.from_mhz) + "-" +
                text_mhz(range.to_mhz);
    }
    return text;
}

// The offsets of the records' frequency axes, for the note under the table.
std::string offsets_text(const std::set<double>& offsets) {
    // The set is ordered and holds each offset once, so three records at offset 0 and one at 5.5
    // give "0, 5.5".
    std::string text;
    for (double offset : offsets) {
        text += (text.empty() ? "" : ", ") + format_text("%g", offset);
    }
    return text;
}

// A judged record in a section of the table: its line, its reason, the
// lines above the mask and what else was found.
std::string judged_record_text(const RecordReport& report) {
    // First line: MAC, verdict, record name and margin; then the reason and the ranges above the
    // mask when there are any, then findings_text.
    std::string text = format_text("%s %s (%s), margin %s dB\n", mac_text(report).c_str(),
                                   verdict_name(report.verdict), record_name(report).c_str(),
                                   text_db(report.margin_db).c_str());
    if (!report.reason.empty()) {
        text += "  " + report.reason + "\n";
    }
    if (!report.above_mask.empty()) {
        text += "  above the mask: " + ranges_text(report.above_mask, ", ") + " MHz\n";
    }
    return text + findings_text(report);
}

// A figure of the table, or a dash where there is none (an unknown spread).
std::string table_db(double value) {
    // A non-finite spread prints as a dash, as the table's other missing figures do.
    return std::isfinite(value) ? text_db(value) : std::string("-");
}

// A record's row of the table, but for its MAC text: what follows it.
std::string table_row_after_mac(const RecordReport& report, bool colour) {
    // The column order and widths match the header print_table writes, minus the MAC column. An
    // unjudged row shows dashes for every judged figure; a report without a parsed record shows a
    // dash for the band and the mask as well.
    if (!is_judged(report.verdict)) {
        const std::string band =
            report.record != nullptr
                ? format_text("%g-%g", report.band_start_mhz, report.band_end_mhz)
                : "-";
        return format_text("  %-13s  %6s  %6s  %5s  %6s  %9s  %6s  %s  %4s  %-7s  %s\n",
                           band.c_str(),
                           report.record != nullptr ? text_db(report.mask).c_str() : "-", "-", "-",
                           "-", "-", "-", verdict_cell(report.verdict, 10, colour).c_str(), "-",
                           clipped_text(report).c_str(), record_name(report).c_str());
    }
    const std::string band = format_text("%g-%g", report.band_start_mhz, report.band_end_mhz);
    // The INTF column is the interferer count; the verdict cell is padded to 10 visible characters
    // even when coloured.
    return format_text("  %-13s  %6s  %6s  %5s  %6s  %9s  %6s  %s  %4zu  %-7s  %s\n", band.c_str(),
                       text_db(report.mask).c_str(), text_db(report.floor).c_str(),
                       table_db(report.floor_uncertainty_db).c_str(), text_db(report.peak).c_str(),
                       text_mhz(report.peak_mhz).c_str(), text_db(report.margin_db).c_str(),
                       verdict_cell(report.verdict, 10, colour).c_str(), report.interferers.size(),
                       clipped_text(report).c_str(), record_name(report).c_str());
}

// Fields are joined with commas and ended with a newline; quoting is left to csv_field, so callers
// pass field texts already quoted.
std::string csv_line(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : ",") + field;
    }
    return line + "\n";
}

bool known(const Interferer& interferer) {
    return interferer.kind != InterfererClass::kUnknown;
}

// CSV figures at two decimals, finer than the table's one.
std::string level_text(double value) {
    return format_text("%.2f", value);
}

// Each header matches, column for column, the rows csv_rows_of or csv_network_rows writes for the
// same choice. The records header has 34 columns, verdict 25th and reason 26th, which is why a
// report without a record fills indices 24 and 25.
const char* csv_header(CsvRows rows) {
    switch (rows) {
        case CsvRows::kInterferers:
            return "file,record,mac,interferer_mhz,mirror_mhz,level_dbm_hz,power_dbm,height_db,"
                   "above_mask,class,present_blocks,blocks,present_level_dbm_hz,radio_band\n";
        case CsvRows::kLines:
            return "file,record,mac,mhz,average_dbm_hz,max_dbm_hz,min_dbm_hz,mask_dbm_hz\n";
        case CsvRows::kNetwork:
            return "interferer_mhz,scope,stations_seen,stations,class,radio_band,mac,mhz,"
                   "level_dbm_hz,height_db,station_class,present_blocks,blocks,comb_mhz,"
                   "comb_lines\n";
        case CsvRows::kRecords:
            break;
    }
    return "file,record,mac,chip_id,chip_name,version,hw_cfg,hw_str,calibrated,offset_mhz,"
           "band_start_mhz,band_end_mhz,judged_from_mhz,judged_to_mhz,mask_dbm_hz,"
           "floor_dbm_hz,floor_uncertainty_db,power_dbm,peak_dbm_hz,peak_mhz,margin_db,"
           "chance_over_mask_db,averages_from,blocks,verdict,reason,interferers,"
           "interferer_mhz,above_mask_mhz,clipped,blocks_looked_at,burst_blocks,"
           "burst_over_median_db,hints\n";
}

// A record's CSV rows of the kind asked for (none for the network's).
std::string csv_rows_of(const RecordReport& report, CsvRows rows) {
    std::string text;
    // Network rows do not come from single records; print_report writes them from the stations.
    if (rows == CsvRows::kNetwork) {
        return text;
    }
    if (rows == CsvRows::kInterferers) {
        // One row per interferer, so a record without interferers adds no row; class,
        // present_blocks and blocks are empty together for an unclassified interferer.
        for (const Interferer& interferer : report.interferers) {
            text +=
                csv_line({csv_field(report.file), std::to_string(report.number),
                          csv_field(report.mac), text_mhz(interferer.mhz),
                          interferer.mirror_mhz ? text_mhz(*interferer.mirror_mhz) : "",
                          level_text(interferer.level), level_text(interferer.power_dbm),
                          level_text(interferer.height_db), interferer.above_mask ? "yes" : "no",
                          known(interferer) ? interferer_class_name(interferer.kind) : "",
                          known(interferer) ? std::to_string(interferer.present_blocks) : "",
                          known(interferer) ? std::to_string(report.block_findings.blocks) : "",
                          interferer.present_level ? level_text(*interferer.present_level) : "",
                          csv_field(interferer.radio_band)});
        }
        return text;
    }
    if (rows == CsvRows::kLines) {
        // Lines exist only for judged records, whose record is dereferenced below.
        if (!is_judged(report.verdict)) {
            return text;
        }
        const BlockFindings& blocks = report.block_findings;
        const auto [from, to] = judged_line_range(report);
        for (std::size_t j = from; j < to; ++j) {
            const SpectrumPoint& point = report.record->points[j];
            text += csv_line({csv_field(report.file), std::to_string(report.number),
                              csv_field(report.mac), text_mhz(point.mhz), level_text(point.level),
                              blocks.blocks > 0 ? level_text(blocks.max_level(j)) : "",
                              blocks.blocks > 0 ? level_text(blocks.min_level(j)) : "",
                              level_text(report.mask)});
        }
        return text;
    }
    const bool judged = is_judged(report.verdict);
    // Judged figures print at two decimals; an unjudged record leaves them empty.
    const auto figure = [&](double value) {
        return judged ? format_text("%.2f", value) : std::string();
    };
    // A report without a parsed record still gives one full-width row: 34 fields, empty but for
    // file, verdict and reason.
    if (report.record == nullptr) {
        std::vector<std::string> fields(34);
        fields[0] = csv_field(report.file);
        fields[24] = verdict_name(report.verdict);
        fields[25] = csv_field(report.reason);
        return csv_line(fields);
    }
    const SpectrumRecord& record = *report.record;
    const BlockFindings& blocks = report.block_findings;
    std::string hints;
    for (const SourceHint& hint : report.hints) {
        // Hint texts joined with " | ", which holds no comma, then quoted as one field by
        // csv_field.
        hints += (hints.empty() ? "" : " | ") + hint.text;
    }
    // The order here must stay that of the records header in csv_header.
    return csv_line({
        csv_field(report.file),
        std::to_string(report.number),
        csv_field(record.header.mac),
        std::to_string(record.header.chip_id),
        report.chip_name,
        csv_field(record.header.version),
        std::to_string(record.header.hw_cfg),
        csv_field(report.hw_str),
        report.calibrated ? "yes" : "no",
        format_text("%g", report.offset_mhz),
        format_text("%g", report.band_start_mhz),
        format_text("%g", report.band_end_mhz),
        judged ? format_text("%g", report.judged_from_mhz) : "",
        judged ? format_text("%g", report.judged_to_mhz) : "",
        format_text("%.2f", report.mask),
        figure(report.floor),
        std::isfinite(report.floor_uncertainty_db) ? figure(report.floor_uncertainty_db) : "",
        figure(report.power_dbm),
        figure(report.peak),
        judged ? text_mhz(report.peak_mhz) : "",
        figure(report.margin_db),
        figure(report.chance_over_mask_db),
        judged ? averages_from_name(report.averages_from) : "",
        judged && report.blocks > 0 ? std::to_string(report.blocks) : "",
        verdict_name(report.verdict),
        csv_field(report.reason),
        judged ? std::to_string(report.interferers.size()) : "",
        mhz_list(report.interferers),
        ranges_text(report.above_mask, ";"),
        clipped_text(report),
        blocks.blocks > 0 ? std::to_string(blocks.blocks) : "",
        judged && blocks.blocks > 0 ? std::to_string(blocks.burst_blocks.size()) : "",
        blocks.burst_blocks.empty() ? "" : format_text("%.2f", blocks.burst_db),
        csv_field(hints),
    });
}

// The network's CSV rows.
std::string csv_network_rows(const NetworkView& view) {
    // One row per sighting, with the group's own columns repeated on each row, so a group seen at
    // three stations gives three rows.
    std::string text;
    for (const NetworkInterferer& group : view.interferers) {
        for (const NetworkSighting& sighting : group.sightings) {
            const Interferer& interferer = *sighting.interferer;
            text += csv_line(
                {text_mhz(group.mhz), group.common() ? "common" : "local",
                 std::to_string(group.sightings.size()), std::to_string(view.stations.size()),
                 group.kind != InterfererClass::kUnknown ? interferer_class_name(group.kind) : "",
                 csv_field(group.radio_band), csv_field(sighting.report->mac),
                 text_mhz(interferer.mhz), level_text(interferer.level),
                 level_text(interferer.height_db),
                 known(interferer) ? interferer_class_name(interferer.kind) : "",
                 known(interferer) ? std::to_string(interferer.present_blocks) : "",
                 known(interferer) ? std::to_string(sighting.report->block_findings.blocks) : "",
                 group.comb != nullptr ? format_text("%.3f", group.comb->fundamental_mhz) : "",
                 group.comb != nullptr ? std::to_string(group.comb->lines_mhz.size()) : ""});
        }
    }
    return text;
}

// A JSON value as it stands as an element of the document's "records":
// indented two levels.
std::string indented_json(const Json& value) {
    // Shifts a standalone dump four spaces in, the depth of an element of the document's
    // "records": a dump of {"a": 1} becomes "    {", "      \"a\": 1" and "    }". The reserve
    // adds an eighth for the inserted spaces.
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string indented = "    ";
    indented.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        indented += c;
        if (c == '\n') {
            indented += "    ";
        }
    }
    return indented;
}

// What stands in for the records in the document until they are written.
constexpr const char* kRecordsMark = "@records@";

// Writes the table once all records are in: the header, the spooled rows, the summary, the axis
// note, the sections, the network and the pictures.
void print_table(std::FILE* out, ReportRecords& records,
                 const std::vector<const RecordReport*>& stations, const OutputContext& context) {
    // The widest MAC seen while records were added; the header and every row pad their MAC to it.
    const int mac_width = records.mac_width;
    std::fprintf(out, "%-*s  %-13s  %6s  %6s  %5s  %6s  %9s  %6s  %-10s  %4s  %-7s  %s\n",
                 mac_width, "MAC", "BAND MHz", "MASK", "FLOOR", "+-DB", "PEAK", "AT MHz", "MARGIN",
                 "VERDICT", "INTF", "CLIPPED", "RECORD");
    records.main.for_each_line([&](std::string_view line) {
        // Each spooled line is the MAC, a tab, then the rest of the row; only the MAC is padded
        // here.
        const std::size_t tab = line.find('\t');
        const std::string mac(line.substr(0, tab));
        const std::string_view rest = line.substr(tab + 1);
        std::fprintf(out, "%-*s%.*s\n", mac_width, mac.c_str(), static_cast<int>(rest.size()),
                     rest.data());
    });
    std::fprintf(out, "\n%s\n", summary_text(records.counts).c_str());
    // The axis note appears only when some record had a parsed record, since only those add an
    // offset.
    if (const std::string offsets = offsets_text(records.offsets); !offsets.empty()) {
        std::fprintf(out,
                     "Frequencies in MHz on the files' own axis, offset included (%s MHz); lines "
                     "above half the sampling rate mirror those below it and are judged there. "
                     "Resolution bandwidth %.2f kHz; +-DB: a line's 95%% spread.\n",
                     offsets.c_str(), kResolutionBandwidthKhz);
    }
    // Sections in a fixed order; an empty spool prints neither its heading nor anything else.
    const std::pair<Spool*, const char*> sections[] = {
        {&records.failing, "Failing and marginal records:"},
        {&records.passing, "Passing records with noise to note:"},
        {&records.not_judged, "Not judged:"}};
    for (const auto& [spool, heading] : sections) {
        if (!spool->empty()) {
            std::fprintf(out, "\n%s\n", heading);
            spool->copy_to(out);
        }
    }
    // The network view is built here from the stations, not from the spools.
    print_network(out, network_view(stations));
    print_pictures(out, context);
}

// The JSON report: the document is dumped with a placeholder as the value of "records", and the
// spooled record documents, already indented and comma-separated by add_report_record, are written
// in its place.
void print_records_json(std::FILE* out, ReportRecords& records,
                        const std::vector<const RecordReport*>& stations,
                        const OutputContext& context) {
    Json document = common_json(context, "report");
    document["records"] = kRecordsMark;
    document["network"] = network_json(network_view(stations));
    document["summary"] = summary_json(records.counts, exit_code_of(records.exit));
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    // no text from a file stands unescaped: the quotes of the mark are the document's own
    const std::string mark = std::string("\"records\": \"") + kRecordsMark + "\"";
    const std::size_t at = text.find(mark);
    // at + 11 covers the key, its colon and a space, the eleven characters of "records": plus a
    // space; if the mark starts at offset 500, bytes 0 to 510 are written before the array.
    std::fwrite(text.data(), 1, at + 11, out);
    if (records.main.empty()) {
        std::fputs("[]", out);
    } else {
        // The records' own lines start with the four-space indent; the closing bracket goes at two
        // spaces, the indent of top-level members.
        std::fputs("[\n", out);
        records.main.copy_to(out);
        std::fputs("\n  ]", out);
    }
    // What follows the mark in the dump, from the comma before "network" to the final brace, ends
    // the document.
    std::fprintf(out, "%s\n", text.c_str() + at + mark.size());
}

}  // namespace

void VerdictCounts::add(const RecordReport& report) {
    // The verdict's enum value indexes counts directly; only a clip check that answered yes adds
    // to clipped.
    ++counts[static_cast<int>(report.verdict)];
    ++total;
    clipped += report.clipped.value_or(false) ? 1 : 0;
}

void add_report_record(ReportRecords& records, const RecordReport& report,
                       const OutputContext& context) {
    // Counts and exit facts are kept for every format, so the summary and the exit code do not
    // depend on the output chosen.
    records.counts.add(report);
    count_for_exit(records.exit, report, context.settings);
    if (report.record != nullptr) {
        // Only parsed records have an axis offset to note under the table.
        records.offsets.insert(report.offset_mhz);
    }
    switch (context.format) {
        case OutputFormat::kTable: {
            const std::string mac = mac_text(report);
            records.mac_width = std::max(records.mac_width, static_cast<int>(mac.size()));
            // The MAC is kept apart by a tab because its column width is known only once every
            // record is in; print_table pads it then.
            records.main.append(mac + '\t' + table_row_after_mac(report, context.colour));
            // A judged record that is not a pass goes under failing and marginal, a pass goes to
            // the passing section only with findings, and an unjudged one under not judged; a
            // plain pass is in the table only.
            if (report.verdict != Verdict::kPass && is_judged(report.verdict)) {
                records.failing.append(judged_record_text(report));
            } else if (report.verdict == Verdict::kPass && has_findings(report)) {
                records.passing.append(judged_record_text(report));
            } else if (!is_judged(report.verdict)) {
                records.not_judged.append(format_text(
                    "%s %s (%s): %s\n", mac.c_str(), verdict_name(report.verdict),
                    record_name(report).c_str(), printable_text(report.reason).c_str()));
            }
            break;
        }
        case OutputFormat::kJson:
            // A comma and newline go before every record but the first, so the spool holds a valid
            // array body.
            if (!records.main.empty()) {
                records.main.append(",\n");
            }
            records.main.append(indented_json(record_json(report, context.json_lines)));
            break;
        case OutputFormat::kCsv:
            // Rows of the kind chosen; for network rows this appends nothing.
            records.main.append(csv_rows_of(report, context.csv_rows));
            break;
    }
}

std::string report_records_problem(const ReportRecords& records) {
    // Spools are checked in a fixed order and the first error is returned; an empty string means
    // all four are good.
    for (const Spool* spool :
         {&records.main, &records.failing, &records.passing, &records.not_judged}) {
        if (!spool->good()) {
            return spool->problem();
        }
    }
    return {};
}

// Writes the spooled records in the chosen format; the stations feed the network section in table
// and JSON, and the rows of a network CSV.
void print_report(std::FILE* out, ReportRecords& records,
                  const std::vector<const RecordReport*>& stations, const OutputContext& context) {
    switch (context.format) {
        case OutputFormat::kTable:
            print_table(out, records, stations, context);
            break;
        case OutputFormat::kJson:
            print_records_json(out, records, stations, context);
            break;
        case OutputFormat::kCsv:
            std::fputs(csv_header(context.csv_rows), out);
            // Network rows are built from the stations at this point; the main spool has nothing
            // for them.
            if (context.csv_rows == CsvRows::kNetwork) {
                std::fputs(csv_network_rows(network_view(stations)).c_str(), out);
            } else {
                records.main.copy_to(out);
            }
            break;
    }
}

// A document in the same shape as a normal one but with empty lists, so scripts find every key;
// the summary's exit code is 2, the value of kReportUnusable. why goes under "nothing_judged".
void print_nothing_judged_json(std::FILE* out, const OutputContext& context, const char* mode,
                               const std::string& why) {
    Json document = common_json(context, mode);
    if (std::string(mode) == "compare") {
        document["stations"] = Json::array();
    } else {
        document["records"] = Json::array();
        document["network"] = network_json(NetworkView{});
        document["summary"] = summary_json(VerdictCounts{}, 2);
    }
    document["nothing_judged"] = why;
    print_json(out, document);
}

void print_compare_table(std::FILE* out, const std::vector<StationComparison>& stations,
                         const OutputContext& context) {
    // The MAC column is at least 17 wide and grows to the widest printable MAC.
    int mac_width = 17;
    for (const StationComparison& station : stations) {
        mac_width = std::max(mac_width, static_cast<int>(printable_text(station.mac).size()));
    }
    std::fprintf(out, "%-*s  %-21s  %-21s  %-21s  %s\n", mac_width, "", "FLOOR dBm/Hz", "POWER dBm",
                 "MARGIN dB", "VERDICT");
    std::fprintf(out, "%-*s  %6s %6s %7s  %6s %6s %7s  %6s %6s %7s  %s\n", mac_width, "MAC",
                 "BEFORE", "AFTER", "CHANGE", "BEFORE", "AFTER", "CHANGE", "BEFORE", "AFTER",
                 "CHANGE", "BEFORE -> AFTER");
    for (const StationComparison& station : stations) {
        const RecordReport* b = station.before;
        const RecordReport* a = station.after;
        const bool b_judged = b != nullptr && is_judged(b->verdict);
        const bool a_judged = a != nullptr && is_judged(a->verdict);
        const bool both = station.compared;
        // Takes a pointer to member so one routine serves floor, power and margin: before and
        // after are shown only for judged records, the change only when the station was compared.
        const auto triple = [&](auto member) {
            const std::string before = b_judged ? text_db(b->*member) : "-";
            const std::string after = a_judged ? text_db(a->*member) : "-";
            const std::string change = both ? text_delta(a->*member - b->*member) : "-";
            return format_text("%6s %6s %7s", before.c_str(), after.c_str(), change.c_str());
        };
        // Width 0 means no padding; a missing record shows as a dash on its side of the arrow.
        const std::string verdicts =
            (b != nullptr ? verdict_cell(b->verdict, 0, context.colour) : std::string("-")) +
            " -> " + (a != nullptr ? verdict_cell(a->verdict, 0, context.colour) : "-");
        std::fprintf(out, "%-*s  %s  %s  %s  %s\n", mac_width, printable_text(station.mac).c_str(),
                     triple(&RecordReport::floor).c_str(), triple(&RecordReport::power_dbm).c_str(),
                     triple(&RecordReport::margin_db).c_str(), verdicts.c_str());
        // A station seen on one side only gets a note under its line.
        if (b == nullptr) {
            std::fprintf(out, "  only in AFTER\n");
        } else if (a == nullptr) {
            std::fprintf(out, "  only in BEFORE\n");
        }
        if (!station.not_comparable.empty()) {
            std::fprintf(out, "  not comparable: %s\n",
                         printable_text(station.not_comparable).c_str());
        }
        for (const Interferer& interferer : station.gone) {
            // Dereferences the before record for its block count, so gone interferers need a
            // station with a before record, as new ones need an after record.
            std::fputs(interferer_text("  gone    ", interferer, b->block_findings.blocks).c_str(),
                       out);
        }
        for (const Interferer& interferer : station.appeared) {
            std::fputs(interferer_text("  new     ", interferer, a->block_findings.blocks).c_str(),
                       out);
        }
        for (const InterfererChange& change : station.changed) {
            // An interferer whose level did not rise is labelled shrunk, including one whose level
            // stayed equal.
            std::fprintf(out, "  %-7s %10s MHz  %7s -> %7s dBm/Hz  %s dB\n",
                         change.after.level > change.before.level ? "grown" : "shrunk",
                         text_mhz(change.after.mhz).c_str(), text_db(change.before.level).c_str(),
                         text_db(change.after.level).c_str(),
                         text_delta(change.after.level - change.before.level).c_str());
        }
    }
    print_pictures(out, context);
}

void print_compare_json(std::FILE* out, const std::vector<StationComparison>& stations,
                        const OutputContext& context) {
    // Per station: both records in full, the change of floor, power and margin when compared, and
    // the interferers gone, appeared and changed.
    Json document = common_json(context, "compare");
    Json list = Json::array();
    for (const StationComparison& station : stations) {
        Json gone = Json::array();
        for (const Interferer& interferer : station.gone) {
            gone.push_back(interferer_json(interferer));
        }
        Json appeared = Json::array();
        for (const Interferer& interferer : station.appeared) {
            appeared.push_back(interferer_json(interferer));
        }
        Json changed = Json::array();
        for (const InterfererChange& change : station.changed) {
            changed.push_back({{"before", interferer_json(change.before)},
                               {"after", interferer_json(change.after)},
                               {"change_db", db(change.after.level - change.before.level)}});
        }
        const RecordReport* b = station.before;
        const RecordReport* a = station.after;
        Json change = nullptr;
        // Each difference is after minus before, and is set only when station.compared holds;
        // otherwise change stays null.
        if (station.compared) {
            change = {{"floor_db", db(a->floor - b->floor)},
                      {"power_db", db(a->power_dbm - b->power_dbm)},
                      {"margin_db", db(a->margin_db - b->margin_db)}};
        }
        list.push_back(
            {{"mac", text_json(station.mac)},
             {"before", b != nullptr ? record_json(*b, context.json_lines) : Json(nullptr)},
             {"after", a != nullptr ? record_json(*a, context.json_lines) : Json(nullptr)},
             {"change", change},
             {"not_comparable",
              station.not_comparable.empty() ? Json(nullptr) : Json(station.not_comparable)},
             {"verdict_before", b != nullptr ? Json(verdict_name(b->verdict)) : Json()},
             {"verdict_after", a != nullptr ? Json(verdict_name(a->verdict)) : Json()},
             {"interferers_gone", gone},
             {"interferers_appeared", appeared},
             {"interferers_changed", changed}});
    }
    document["stations"] = list;
    print_json(out, document);
}

void print_compare_csv(std::FILE* out, const std::vector<StationComparison>& stations) {
    // Sixteen columns: the MAC, three before/after/change triples, both verdicts, the not
    // comparable text, and three MHz lists.
    std::fprintf(out,
                 "mac,floor_before_dbm_hz,floor_after_dbm_hz,floor_change_db,power_before_dbm,"
                 "power_after_dbm,power_change_db,margin_before_db,margin_after_db,"
                 "margin_change_db,verdict_before,verdict_after,not_comparable,"
                 "interferers_gone_mhz,interferers_appeared_mhz,interferers_changed_mhz\n");
    for (const StationComparison& station : stations) {
        const RecordReport* b = station.before;
        const RecordReport* a = station.after;
        const bool b_judged = b != nullptr && is_judged(b->verdict);
        const bool a_judged = a != nullptr && is_judged(a->verdict);
        const bool both = station.compared;
        std::string line = csv_field(station.mac);
        // Each of the three figures gives three columns; a side not judged leaves its value empty,
        // and the change is empty unless compared.
        for (double RecordReport::*member :
             {&RecordReport::floor, &RecordReport::power_dbm, &RecordReport::margin_db}) {
            line += "," + (b_judged ? format_text("%.2f", b->*member) : "");
            line += "," + (a_judged ? format_text("%.2f", a->*member) : "");
            line += "," + (both ? format_text("%.2f", a->*member - b->*member) : "");
        }
        line += std::string(",") + (b != nullptr ? verdict_name(b->verdict) : "");
        line += std::string(",") + (a != nullptr ? verdict_name(a->verdict) : "");
        line += "," + csv_field(station.not_comparable);
        std::string changed;
        // Changed interferers are listed by their after frequency, joined by semicolons like the
        // other two lists.
        for (const InterfererChange& change : station.changed) {
            changed += (changed.empty() ? "" : ";") + text_mhz(change.after.mhz);
        }
        line += "," + mhz_list(station.gone) + "," + mhz_list(station.appeared) + "," + changed;
        std::fprintf(out, "%s\n", line.c_str());
    }
}
