#include "report_output.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "printable_text.h"
#include "text_format.h"

namespace {

using Json = nlohmann::ordered_json;

// Levels and decibels to a hundredth, frequencies to a millionth of a MHz;
// what is not a finite number is null.
Json db(double value) {
    return std::isfinite(value) ? Json(std::round(value * 100) / 100) : Json(nullptr);
}
Json mhz(double value) {
    return std::isfinite(value) ? Json(std::round(value * 1e6) / 1e6) : Json(nullptr);
}

std::string text_db(double value) {
    return format_text("%.1f", value);
}
std::string text_mhz(double value) {
    return format_text("%.4f", value);
}
std::string text_delta(double value) {
    return format_text("%+.1f", value);
}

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
    std::string cell = format_text("%-*s", width, verdict_name(verdict));
    if (!colour) {
        return cell;
    }
    const std::string name = verdict_name(verdict);
    return colour_of(verdict) + name + "\033[0m" + cell.substr(name.size());
}

std::string clipped_text(const RecordReport& report) {
    return report.clipped ? (*report.clipped ? "yes" : "no") : "-";
}

std::string record_name(const RecordReport& report) {
    return printable_text(report.file) +
           (report.number > 0 ? "#" + std::to_string(report.number) : std::string());
}

std::string mac_text(const RecordReport& report) {
    return report.mac.empty() ? std::string("-") : printable_text(report.mac);
}

// Text from a file for JSON: what the table escapes, escaped alike, and
// bytes that are not UTF-8 too (JSON holds UTF-8 only).
Json text_json(const std::string& text) {
    return utf8_printable_text(text);
}

const char* averages_from_name(AveragesFrom from) {
    return from == AveragesFrom::kBlocks ? "blocks" : "scatter";
}

Json interferer_json(const Interferer& interferer) {
    return {{"mhz", mhz(interferer.mhz)},
            {"mirror_mhz", interferer.mirror_mhz ? mhz(*interferer.mirror_mhz) : Json(nullptr)},
            {"level_dbm_hz", db(interferer.level)},
            {"power_dbm", db(interferer.power_dbm)},
            {"height_db", db(interferer.height_db)},
            {"above_mask", interferer.above_mask}};
}

Json record_json(const RecordReport& report) {
    if (report.record == nullptr) {
        return {{"file", text_json(report.file)},
                {"record", nullptr},
                {"mac", nullptr},
                {"verdict", verdict_name(report.verdict)},
                {"reason", report.reason}};
    }
    const SpectrumRecord& record = *report.record;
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
    document["averages"] = {{"from", averages_from_name(report.averages_from)},
                            {"blocks", report.blocks > 0 ? Json(report.blocks) : Json(nullptr)},
                            {"dof", db(report.dof)}};
    document["above_mask"] = above;
    document["interferers"] = interferers;
    return document;
}

// The number of records of each verdict.
struct VerdictCounts {
    int counts[kVerdictCount] = {};
    int total = 0;
    int clipped = 0;

    explicit VerdictCounts(const std::vector<RecordReport>& reports) {
        for (const RecordReport& report : reports) {
            ++counts[static_cast<int>(report.verdict)];
            ++total;
            clipped += report.clipped.value_or(false) ? 1 : 0;
        }
    }
    int of(Verdict verdict) const { return counts[static_cast<int>(verdict)]; }
    int not_judged() const {
        return total - of(Verdict::kPass) - of(Verdict::kMarginal) - of(Verdict::kFail);
    }
};

// "3 records: 1 PASS, 1 MARGINAL, 0 FAIL, 1 not judged (1 INCOMPLETE)"
std::string summary_text(const VerdictCounts& counts) {
    std::string text = format_text("%d record%s: %d PASS, %d MARGINAL, %d FAIL", counts.total,
                                   counts.total == 1 ? "" : "s", counts.of(Verdict::kPass),
                                   counts.of(Verdict::kMarginal), counts.of(Verdict::kFail));
    if (counts.not_judged() > 0) {
        std::string kinds;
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
              {"false_fail_share", kFalseFailShare}}},
            {"frequency_axis", "file"},
            {"resolution_bandwidth_khz", kResolutionBandwidthKhz},
            {"skipped", skipped},
            {"pictures", pictures}};
}

void print_json(std::FILE* out, const Json& document) {
    // every text from a file went through text_json: nothing is left to replace
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
}

std::string mhz_list(const std::vector<Interferer>& interferers) {
    std::string list;
    for (const Interferer& interferer : interferers) {
        list += (list.empty() ? "" : ";") + text_mhz(interferer.mhz);
    }
    return list;
}

void print_interferer(std::FILE* out, const char* lead, const Interferer& interferer) {
    std::fprintf(out, "%s%10s MHz  %7s dBm/Hz  %7s dBm  %6s dB above the floor%s%s\n", lead,
                 text_mhz(interferer.mhz).c_str(), text_db(interferer.level).c_str(),
                 text_db(interferer.power_dbm).c_str(), text_delta(interferer.height_db).c_str(),
                 interferer.above_mask ? "  above the mask" : "",
                 interferer.mirror_mhz
                     ? ("  (mirror at " + text_mhz(*interferer.mirror_mhz) + " MHz)").c_str()
                     : "");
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

}  // namespace

std::string csv_field(const std::string& text) {
    std::string shown = utf8_printable_text(text);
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

std::string ranges_text(const std::vector<FrequencyRange>& ranges, const char* separator) {
    std::string text;
    for (const FrequencyRange& range : ranges) {
        text += (text.empty() ? "" : separator) + text_mhz(range.from_mhz) + "-" +
                text_mhz(range.to_mhz);
    }
    return text;
}

// The offsets of the records' frequency axes, for the note under the table.
std::string offsets_text(const std::vector<RecordReport>& reports) {
    std::vector<double> offsets;
    for (const RecordReport& report : reports) {
        if (report.record != nullptr &&
            std::find(offsets.begin(), offsets.end(), report.offset_mhz) == offsets.end()) {
            offsets.push_back(report.offset_mhz);
        }
    }
    std::sort(offsets.begin(), offsets.end());
    std::string text;
    for (double offset : offsets) {
        text += (text.empty() ? "" : ", ") + format_text("%g", offset);
    }
    return text;
}

}  // namespace

void print_report_table(std::FILE* out, const std::vector<RecordReport>& reports,
                        const OutputContext& context) {
    int mac_width = 17;
    for (const RecordReport& report : reports) {
        mac_width = std::max(mac_width, static_cast<int>(mac_text(report).size()));
    }
    std::fprintf(out, "%-*s  %-13s  %6s  %6s  %5s  %6s  %9s  %6s  %-10s  %4s  %-7s  %s\n",
                 mac_width, "MAC", "BAND MHz", "MASK", "FLOOR", "+-DB", "PEAK", "AT MHz", "MARGIN",
                 "VERDICT", "INTF", "CLIPPED", "RECORD");
    for (const RecordReport& report : reports) {
        if (!is_judged(report.verdict)) {
            const std::string band =
                report.record != nullptr
                    ? format_text("%g-%g", report.band_start_mhz, report.band_end_mhz)
                    : "-";
            std::fprintf(out, "%-*s  %-13s  %6s  %6s  %5s  %6s  %9s  %6s  %s  %4s  %-7s  %s\n",
                         mac_width, mac_text(report).c_str(), band.c_str(),
                         report.record != nullptr ? text_db(report.mask).c_str() : "-", "-", "-",
                         "-", "-", "-", verdict_cell(report.verdict, 10, context.colour).c_str(),
                         "-", clipped_text(report).c_str(), record_name(report).c_str());
            continue;
        }
        const std::string band = format_text("%g-%g", report.band_start_mhz, report.band_end_mhz);
        std::fprintf(out, "%-*s  %-13s  %6s  %6s  %5s  %6s  %9s  %6s  %s  %4zu  %-7s  %s\n",
                     mac_width, mac_text(report).c_str(), band.c_str(),
                     text_db(report.mask).c_str(), text_db(report.floor).c_str(),
                     text_db(report.floor_uncertainty_db).c_str(), text_db(report.peak).c_str(),
                     text_mhz(report.peak_mhz).c_str(), text_db(report.margin_db).c_str(),
                     verdict_cell(report.verdict, 10, context.colour).c_str(),
                     report.interferers.size(), clipped_text(report).c_str(),
                     record_name(report).c_str());
    }
    const VerdictCounts counts(reports);
    std::fprintf(out, "\n%s\n", summary_text(counts).c_str());
    if (const std::string offsets = offsets_text(reports); !offsets.empty()) {
        std::fprintf(out,
                     "Frequencies in MHz on the files' own axis, offset included (%s MHz); lines "
                     "above half the sampling rate mirror those below it and are judged there. "
                     "Resolution bandwidth %.2f kHz; +-DB: a line's 95%% spread.\n",
                     offsets.c_str(), kResolutionBandwidthKhz);
    }

    bool heading = false;
    for (const RecordReport& report : reports) {
        if (report.verdict == Verdict::kPass || !is_judged(report.verdict)) {
            continue;
        }
        if (!heading) {
            std::fprintf(out, "\nFailing and marginal records:\n");
            heading = true;
        }
        std::fprintf(out, "%s %s (%s), margin %s dB\n", mac_text(report).c_str(),
                     verdict_name(report.verdict), record_name(report).c_str(),
                     text_db(report.margin_db).c_str());
        if (!report.reason.empty()) {
            std::fprintf(out, "  %s\n", report.reason.c_str());
        }
        if (!report.above_mask.empty()) {
            std::fprintf(out, "  above the mask: %s MHz\n",
                         ranges_text(report.above_mask, ", ").c_str());
        }
        if (report.interferers.empty()) {
            std::fprintf(out, "  no interferer\n");
        }
        for (const Interferer& interferer : report.interferers) {
            print_interferer(out, "  interferer ", interferer);
        }
    }
    heading = false;
    for (const RecordReport& report : reports) {
        if (is_judged(report.verdict)) {
            continue;
        }
        if (!heading) {
            std::fprintf(out, "\nNot judged:\n");
            heading = true;
        }
        std::fprintf(out, "%s %s (%s): %s\n", mac_text(report).c_str(),
                     verdict_name(report.verdict), record_name(report).c_str(),
                     printable_text(report.reason).c_str());
    }
    print_pictures(out, context);
}

void print_report_json(std::FILE* out, const std::vector<RecordReport>& reports,
                       const OutputContext& context) {
    Json document = common_json(context, "report");
    Json records = Json::array();
    for (const RecordReport& report : reports) {
        records.push_back(record_json(report));
    }
    document["records"] = records;
    document["summary"] =
        summary_json(VerdictCounts(reports), report_exit_code(reports, context.settings));
    print_json(out, document);
}

void print_report_csv(std::FILE* out, const std::vector<RecordReport>& reports,
                      const OutputContext& context) {
    const auto print_line = [&](const std::vector<std::string>& fields) {
        std::string line;
        for (const std::string& field : fields) {
            line += (line.empty() ? "" : ",") + field;
        }
        std::fprintf(out, "%s\n", line.c_str());
    };
    if (context.csv_interferers) {
        std::fprintf(out,
                     "file,record,mac,interferer_mhz,mirror_mhz,level_dbm_hz,power_dbm,height_db,"
                     "above_mask\n");
        for (const RecordReport& report : reports) {
            for (const Interferer& interferer : report.interferers) {
                print_line({csv_field(report.file), std::to_string(report.number),
                            csv_field(report.mac), text_mhz(interferer.mhz),
                            interferer.mirror_mhz ? text_mhz(*interferer.mirror_mhz) : "",
                            format_text("%.2f", interferer.level),
                            format_text("%.2f", interferer.power_dbm),
                            format_text("%.2f", interferer.height_db),
                            interferer.above_mask ? "yes" : "no"});
            }
        }
        return;
    }
    std::fprintf(out,
                 "file,record,mac,chip_id,chip_name,version,hw_cfg,hw_str,calibrated,offset_mhz,"
                 "band_start_mhz,band_end_mhz,judged_from_mhz,judged_to_mhz,mask_dbm_hz,"
                 "floor_dbm_hz,floor_uncertainty_db,power_dbm,peak_dbm_hz,peak_mhz,margin_db,"
                 "chance_over_mask_db,averages_from,blocks,verdict,reason,interferers,"
                 "interferer_mhz,above_mask_mhz,clipped\n");
    for (const RecordReport& report : reports) {
        const bool judged = is_judged(report.verdict);
        const auto figure = [&](double value) {
            return judged ? format_text("%.2f", value) : std::string();
        };
        if (report.record == nullptr) {
            print_line({csv_field(report.file),
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        verdict_name(report.verdict),
                        csv_field(report.reason),
                        "",
                        "",
                        "",
                        ""});
            continue;
        }
        const SpectrumRecord& record = *report.record;
        print_line({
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
            figure(report.floor_uncertainty_db),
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
        });
    }
}

void print_compare_table(std::FILE* out, const std::vector<StationComparison>& stations,
                         const OutputContext& context) {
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
        const auto triple = [&](auto member) {
            const std::string before = b_judged ? text_db(b->*member) : "-";
            const std::string after = a_judged ? text_db(a->*member) : "-";
            const std::string change = both ? text_delta(a->*member - b->*member) : "-";
            return format_text("%6s %6s %7s", before.c_str(), after.c_str(), change.c_str());
        };
        const std::string verdicts =
            (b != nullptr ? verdict_cell(b->verdict, 0, context.colour) : std::string("-")) +
            " -> " + (a != nullptr ? verdict_cell(a->verdict, 0, context.colour) : "-");
        std::fprintf(out, "%-*s  %s  %s  %s  %s\n", mac_width, printable_text(station.mac).c_str(),
                     triple(&RecordReport::floor).c_str(), triple(&RecordReport::power_dbm).c_str(),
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
        for (const Interferer& interferer : station.gone) {
            print_interferer(out, "  gone    ", interferer);
        }
        for (const Interferer& interferer : station.appeared) {
            print_interferer(out, "  new     ", interferer);
        }
        for (const InterfererChange& change : station.changed) {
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
        if (station.compared) {
            change = {{"floor_db", db(a->floor - b->floor)},
                      {"power_db", db(a->power_dbm - b->power_dbm)},
                      {"margin_db", db(a->margin_db - b->margin_db)}};
        }
        list.push_back(
            {{"mac", text_json(station.mac)},
             {"before", b != nullptr ? record_json(*b) : Json(nullptr)},
             {"after", a != nullptr ? record_json(*a) : Json(nullptr)},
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
        for (const InterfererChange& change : station.changed) {
            changed += (changed.empty() ? "" : ";") + text_mhz(change.after.mhz);
        }
        line += "," + mhz_list(station.gone) + "," + mhz_list(station.appeared) + "," + changed;
        std::fprintf(out, "%s\n", line.c_str());
    }
}
