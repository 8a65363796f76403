// The report as JSON documents for scripts (report_writer.h).
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "network_interferers.h"
#include "printable_text.h"
#include "report_spool.h"
#include "report_writer.h"
#include "tagged_lines.h"

namespace {

using Json = nlohmann::ordered_json;

// Levels and decibels to a hundredth, frequencies to a millionth of a MHz;
// what is not a finite number is null.
Json db(double value) {
    // Rounds to two decimals by scaling: -131.456 becomes -13145.6, rounds to -13146 and divides
    // back to -131.46. NaN and infinity have no JSON literal, so they become null instead.
    return std::isfinite(value) ? Json(std::round(value * 100) / 100) : Json(nullptr);
}
Json mhz(double value) {
    // Same scheme at six decimals: 2412.0000004 is scaled to 2412000000.4, rounded to 2412000000
    // and divided back to 2412.
    return std::isfinite(value) ? Json(std::round(value * 1e6) / 1e6) : Json(nullptr);
}

// Text from a file for JSON: what the table escapes, escaped alike, and
// bytes that are not UTF-8 too (JSON holds UTF-8 only).
Json text_json(const std::string& text) {
    // Every string taken from a file passes through here before it enters a document, which is
    // what print_json's dump relies on.
    return utf8_printable_text(text);
}

// One interferer with a fixed set of keys. class and present_blocks are both null for kUnknown, so
// a script can tell an unclassified interferer from a count of zero; an absent mirror or present
// level and an empty radio_band also become null rather than being left out.
Json interferer_json(const Interferer& interferer) {
    return {
        {"mhz", mhz(interferer.mhz)},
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
        {"radio_band", interferer.radio_band.empty() ? Json(nullptr) : Json(interferer.radio_band)},
        {"hidden", interferer.hidden},
        {"strong_blocks", interferer.strong_blocks}};
}

// fundamental_mhz means something only for a comb, so every other kind carries null there, while
// lines_mhz is always an array, possibly empty.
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

// The block analysis of a record: blocks is null when the count is not positive, and both burst
// figures are null when no block burst, so a zero never stands for a measurement.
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

// Per-line levels over the judged range only, indexed by the same line j into the record's points
// and into the block extremes; a range of [10, 13) gives three entries in each array. It
// dereferences report.record, so it needs a parsed record. The max and min arrays are null, not
// empty, when no blocks were looked at.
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
    // A report without a parsed record gets only the fields that exist without one, and its reason
    // is written even when empty. Both shapes write "history" false as a first-level member, the
    // line write_report may rewrite later.
    if (report.record == nullptr) {
        return {{"file", text_json(report.file)},
                {"record", nullptr},
                {"history", false},
                {"mac", nullptr},
                {"verdict", verdict_name(report.verdict)},
                {"reason", report.reason}};
    }
    const SpectrumRecord& record = *report.record;
    // ordered_json keeps insertion order, so keys appear in the dump as listed here, followed by
    // those the later assignments add.
    Json document = {
        {"file", text_json(report.file)},
        {"record", report.number},
        {"history", false},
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
    // A record that was not judged stops here: judged_from_mhz, floor, interferers and the rest
    // are missing as keys, not null.
    if (!is_judged(report.verdict)) {
        return document;
    }
    // Each range above the mask as a from/to pair, both ends rounded like every other frequency.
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
    // The block count is null when not positive, and dof passes through db, so a non-finite value
    // prints as null.
    document["averages"] = {{"from", averages_from_name(report.averages_from)},
                            {"blocks", report.blocks > 0 ? Json(report.blocks) : Json(nullptr)},
                            {"dof", db(report.dof)}};
    // Wideband regions, each with its span, its level and how far it sits over the mask.
    Json wideband = Json::array();
    for (const WidebandRegion& region : report.wideband) {
        wideband.push_back({{"from_mhz", mhz(region.from_mhz)},
                            {"to_mhz", mhz(region.to_mhz)},
                            {"level_dbm_hz", db(region.level)},
                            {"over_mask_db", db(region.over_mask_db)}});
    }
    document["above_mask"] = above;
    document["interferers"] = interferers;
    document["wideband"] = wideband;
    // The converter offset in LSB together with the flag that calls it large.
    document["converter_offset"] = {{"lsb", db(report.converter_offset_lsb)},
                                    {"large", report.large_converter_offset}};
    document["blocks_looked_at"] = blocks_json(report);
    Json hints = Json::array();
    for (const SourceHint& hint : report.hints) {
        hints.push_back(hint_json(hint));
    }
    document["hints"] = hints;
    // Per-line arrays are built only when the caller passes lines; otherwise the key is still
    // present, as null.
    document["lines"] = lines ? lines_json(report) : Json(nullptr);
    return document;
}

// The network section: the stations' MACs, then each interferer group with one entry per station
// that saw it, then the records flagged as impulsive. For an unclassified sighting, class,
// present_blocks and blocks are null together, so a present count never appears without the block
// count it belongs to.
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
                 {"named", sighting.named()},
                 {"mhz", mhz(interferer.mhz)},
                 {"level_dbm_hz", db(interferer.level)},
                 {"height_db", db(interferer.height_db)},
                 {"class", known ? Json(interferer_class_name(interferer.kind)) : Json(nullptr)},
                 {"present_blocks", known ? Json(interferer.present_blocks) : Json(nullptr)},
                 {"blocks", known ? Json(sighting.report->block_findings.blocks) : Json(nullptr)}});
        }
        // Stays null unless the group carries a comb hint.
        Json comb = nullptr;
        if (group.comb != nullptr) {
            comb = hint_json(*group.comb);
        }
        interferers.push_back(
            {{"mhz", mhz(group.mhz)},
             {"scope", group.scope_name()},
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

// The stations' older records: what each was, and which record stands
// for its station instead.
Json history_json(const StationRecords& stations) {
    // One flat entry per older record, in the order of the stations and then of each station's
    // history. Each entry also names the newest record that stands for its station, so a script
    // can link the two. The older margin is null unless that record was judged.
    Json list = Json::array();
    for (const auto& station : stations.stations) {
        const RecordReport& newest = station->report;
        for (const HistoryRecord& older : station->history) {
            list.push_back(
                {{"mac", text_json(newest.mac)},
                 {"file", text_json(older.age.file)},
                 {"record", older.age.number},
                 {"verdict", verdict_name(older.verdict)},
                 {"margin_db", is_judged(older.verdict) ? db(older.margin_db) : Json(nullptr)},
                 {"newest_file", text_json(newest.file)},
                 {"newest_record", newest.number},
                 {"newest_verdict", verdict_name(newest.verdict)}});
        }
    }
    return list;
}

// history is the count of older records, written next to the verdict totals and the exit code.
Json summary_json(const VerdictCounts& counts, int exit_code, std::size_t history) {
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
                    {"exit_code", exit_code},
                    {"history", history}};
    return summary;
}

// Members every document shares: schema and mode, the settings and constants the verdicts were
// made with, the skipped files and the pictures. presence_db is not a stored setting; it is read
// from block_reading_for(context.settings).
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

// Pretty-prints with a two-space indent; with ensure_ascii false, UTF-8 stays as it is, and the
// replace handler writes U+FFFD for invalid UTF-8 instead of throwing.
void print_json(std::FILE* out, const Json& document) {
    // every text from a file went through text_json: nothing is left to replace
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
}

// A JSON value as it stands as an element of the document's "records":
// indented two levels.
std::string indented_json(const Json& value) {
    // An element of the final "records" sits four spaces further in than its standalone dump: the
    // first line gets the prefix here and every newline adds it again. A three-line dump of {"a":
    // 1} becomes "    {", "      \"a\": 1" and "    }". The reserve adds an eighth for the
    // inserted spaces.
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

// A record's "history" member as its document stands indented in the
// report's, and as a station's older record has it.
constexpr std::string_view kNotHistoryLine = "      \"history\": false,";
// Six spaces, four from indented_json plus two from the dump's indent: the depth of a record's own
// members. A "history" key nested deeper has more spaces and never matches.
constexpr std::string_view kHistoryLine = "      \"history\": true,";
// A record's opening brace sits alone at four spaces; a nested object's brace is at least eight
// spaces in or follows its key on the same line, so a match means a new record begins.
constexpr std::string_view kRecordStartLine = "    {";

// What stands in for the records in the document until they are written.
constexpr const char* kRecordsMark = "@records@";

// The JSON writer. add_record is called per record and buffers its indented document in a spool,
// tagged with its sequence number. take_history, if called, learns which of those records are a
// station's older ones and rebuilds the counts from each station's newest. write_report then
// splices the buffered records into the document, setting "history" to true in older records on
// the way out. Records are held as text in the spool, not as one JSON tree.
class JsonWriter : public ReportWriter {
public:
    // context_ is a reference, so the context must outlive the writer.
    explicit JsonWriter(const OutputContext& context) : context_(context) {}

    void add_record(const RecordReport& report) override {
        // Incremented before use, so the first record is 1 and tag 0 stays free to mean never
        // history.
        ++sequence_;
        counts_.add(report);
        // a record that may stand for its station is tagged with its place;
        // the others, never history, with 0
        const std::size_t tag = speaks_for_station(report) ? sequence_ : 0;
        // Records that cannot stand for a station are also counted apart, so take_history can
        // rebuild the totals from them plus each station's newest record.
        if (tag == 0) {
            unjudged_counts_.add(report);
        }
        // The tag goes with every line of the record, which is how write_report knows, line by
        // line, whose "history" member it is reading.
        records_.append(tagged_lines(tag, indented_json(record_json(report, context_.json_lines))));
    }

    void take_history(const StationRecords& stations) override {
        // The sequence numbers of the records that stand for their stations; write_report asks
        // is_history with them for every tagged line.
        newest_ = newest_sequences(stations);
        history_known_ = true;
        history_list_ = history_json(stations);
        history_count_ = history_count(stations);
        // the summary counts each station by its newest record
        counts_ = unjudged_counts_;
        // Each station adds only its newest record, so a station with three records counts once in
        // the summary.
        for (const RecordReport* report : station_reports(stations)) {
            counts_.add(*report);
        }
    }

    std::string problem() const override {
        // An empty string when the spool met no error, otherwise the spool's own message.
        return records_.good() ? std::string() : records_.problem();
    }

    // The document is dumped with a placeholder string as the value of "records", and the buffered
    // records are streamed in its place, between the common members and the network, history and
    // summary that follow.
    void write_report(std::FILE* out, const ExitFacts& exit, const NetworkView& network) override {
        Json document = common_json(context_, "report");
        document["records"] = kRecordsMark;
        document["network"] = network_json(network);
        document["history"] = history_list_;
        document["summary"] = summary_json(counts_, exit_code_of(exit), history_count_);
        const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
        // no text from a file stands unescaped: the quotes of the mark are the document's own
        const std::string mark = std::string("\"records\": \"") + kRecordsMark + "\"";
        const std::size_t at = text.find(mark);
        // at + 11 writes through the key, its colon and the space after it (the eleven characters
        // of "records": plus a space) and stops just before the placeholder's opening quote. If
        // the mark starts at offset 500, bytes 0 to 510 are written.
        std::fwrite(text.data(), 1, at + 11, out);
        // No records: an empty array inline, as dump itself would have written it.
        if (records_.empty()) {
            std::fputs("[]", out);
        } else {
            std::fputs("[", out);
            bool first = true;
            for_each_tagged_line(records_, [&](std::size_t sequence, std::string_view line) {
                // a record's own "history" member stands at its first level
                if ((history_known_ && is_history(newest_, sequence)) && line == kNotHistoryLine) {
                    // Only a first-level "history" line of a tagged record found to be older is
                    // swapped; every other line passes unchanged.
                    line = kHistoryLine;
                }
                // each record's document starts with a line of its own
                const bool starts = line == kRecordStartLine;
                // Every line is written after a newline, and after a comma too when it opens a
                // record other than the first, so the comma lands right after the previous
                // record's closing brace: "    }" then ",\n    {". The first call writes "\n    {"
                // straight after "[".
                std::fprintf(out, "%s\n%.*s", starts && !first ? "," : "",
                             static_cast<int>(line.size()), line.data());
                first = false;
            });
            // The closing bracket at two spaces, the indent of the document's top-level members.
            std::fputs("\n  ]", out);
        }
        // What follows the mark in the dump, from the comma before "network" to the final brace,
        // completes the document.
        std::fprintf(out, "%s\n", text.c_str() + at + mark.size());
    }

    // Per station: both records in full, the change of three figures, and the interferer sets.
    // interferers_still holds every interferer seen both times, the unchanged ones first and then
    // the changed ones, each in its after state.
    void write_compare(std::FILE* out, const std::vector<StationComparison>& stations) override {
        Json document = common_json(context_, "compare");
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
            Json still = Json::array();
            for (const InterfererChange& change : station.stayed) {
                still.push_back(interferer_json(change.after));
            }
            for (const InterfererChange& change : station.changed) {
                still.push_back(interferer_json(change.after));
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
            // Each difference is after minus before, and exists only when the station was
            // compared; otherwise change stays null.
            if (station.compared) {
                change = {{"floor_db", db(a->floor - b->floor)},
                          {"power_db", db(a->power_dbm - b->power_dbm)},
                          {"margin_db", db(a->margin_db - b->margin_db)}};
            }
            list.push_back(
                {{"mac", text_json(station.mac)},
                 {"before", b != nullptr ? record_json(*b, context_.json_lines) : Json(nullptr)},
                 {"after", a != nullptr ? record_json(*a, context_.json_lines) : Json(nullptr)},
                 {"change", change},
                 {"not_comparable",
                  station.not_comparable.empty() ? Json(nullptr) : Json(station.not_comparable)},
                 {"verdict_before", b != nullptr ? Json(verdict_name(b->verdict)) : Json()},
                 {"verdict_after", a != nullptr ? Json(verdict_name(a->verdict)) : Json()},
                 {"interferers_gone", gone},
                 {"interferers_appeared", appeared},
                 {"interferers_changed", changed},
                 {"interferers_still", still}});
        }
        document["stations"] = list;
        // Station and interferer totals over all stations, from summarise_comparison.
        const ComparisonSummary summary = summarise_comparison(stations);
        document["comparison"] = {{"stations_gone", summary.stations_gone},
                                  {"stations_new", summary.stations_new},
                                  {"stations_in_both", summary.stations_both},
                                  {"verdicts_better", summary.verdicts_better},
                                  {"verdicts_worse", summary.verdicts_worse},
                                  {"interferers_gone", summary.interferers_gone},
                                  {"interferers_new", summary.interferers_new},
                                  {"interferers_still", summary.interferers_still},
                                  {"interferers_better", summary.interferers_better},
                                  {"interferers_worse", summary.interferers_worse}};
        print_json(out, document);
    }

    // A document in the same shape when nothing was judged, with empty arrays where the lists
    // would be, so scripts find every key; the report shape's summary gives kReportUnusable and no
    // history. why goes under "nothing_judged".
    void write_nothing_judged(std::FILE* out, const char* mode, const std::string& why) override {
        Json document = common_json(context_, mode);
        if (std::string(mode) == "compare") {
            document["stations"] = Json::array();
        } else {
            document["records"] = Json::array();
            document["network"] = network_json(NetworkView{});
            document["summary"] = summary_json(VerdictCounts{}, kReportUnusable, 0);
        }
        document["nothing_judged"] = why;
        print_json(out, document);
    }

private:
    const OutputContext& context_;
    Spool records_;  // the records' documents, each indented, tagged
    // Totals for the summary, replaced by take_history with one count per station.
    VerdictCounts counts_;
    std::size_t sequence_ = 0;       // the records added so far
    VerdictCounts unjudged_counts_;  // of the records that cannot stand for a station
    std::set<std::size_t> newest_;   // the records that stand for their stations
    bool history_known_ = false;     // take_history was called: newest_ holds them
    // How many older records there are, from history_count.
    std::size_t history_count_ = 0;
    // The ready-made "history" list; it stays an empty array if take_history is never called.
    Json history_list_ = Json::array();
};

}  // namespace

// The writer holds the context by reference, so the context must outlive the returned pointer.
std::unique_ptr<ReportWriter> make_json_writer(const OutputContext& context) {
    return std::make_unique<JsonWriter>(context);
}
