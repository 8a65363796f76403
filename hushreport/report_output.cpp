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
    }
    return "";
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
    return printable_text(report.record->file) + "#" + std::to_string(report.record->number);
}

Json interferer_json(const Interferer& interferer) {
    return {{"mhz", mhz(interferer.mhz)},
            {"level_dbm_hz", db(interferer.level)},
            {"height_db", db(interferer.height_db)},
            {"above_mask", interferer.above_mask}};
}

Json record_json(const RecordReport& report) {
    const SpectrumRecord& record = *report.record;
    Json above = Json::array();
    for (const FrequencyRange& range : report.above_mask) {
        above.push_back({{"from_mhz", mhz(range.from_mhz)}, {"to_mhz", mhz(range.to_mhz)}});
    }
    Json interferers = Json::array();
    for (const Interferer& interferer : report.interferers) {
        interferers.push_back(interferer_json(interferer));
    }
    return {{"file", record.file},
            {"record", record.number},
            {"mac", record.header.mac},
            {"chip_id", record.header.chip_id},
            {"chip_name", report.chip_name},
            {"version", record.header.version},
            {"hw_cfg", record.header.hw_cfg},
            {"hw_str", report.hw_str},
            {"calibrated", report.calibrated},
            {"offset_mhz", mhz(report.offset_mhz)},
            {"band_start_mhz", mhz(report.band_start_mhz)},
            {"band_end_mhz", mhz(report.band_end_mhz)},
            {"mask_dbm_hz", db(report.mask)},
            {"bin_spacing_mhz", mhz(report.bin_spacing_mhz)},
            {"bins_in_band", report.bins_in_band},
            {"floor_dbm_hz", db(report.floor)},
            {"power_dbm", db(report.power_dbm)},
            {"peak_dbm_hz", db(report.peak)},
            {"peak_mhz", mhz(report.peak_mhz)},
            {"margin_db", db(report.margin_db)},
            {"above_mask", above},
            {"interferers", interferers},
            {"verdict", verdict_name(report.verdict)},
            {"clipped", report.clipped ? Json(*report.clipped) : Json(nullptr)},
            {"samples_file", report.clipped ? Json(report.samples_file) : Json(nullptr)}};
}

Json common_json(const OutputContext& context, const char* mode) {
    Json skipped = Json::array();
    for (const SkippedFile& file : context.skipped) {
        skipped.push_back({{"file", file.file}, {"reason", file.reason}});
    }
    return {{"schema", kJsonSchemaVersion},
            {"mode", mode},
            {"settings",
             {{"interferer_threshold_db", context.settings.interferer_threshold_db},
              {"warning_margin_db", context.settings.warning_margin_db}}},
            {"skipped", skipped},
            {"pictures", context.pictures}};
}

void print_json(std::FILE* out, const Json& document) {
    // invalid UTF-8 from a file is replaced, not a reason to fail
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
    std::fprintf(out, "%s%10s MHz  %7s dBm/Hz  %6s dB above the floor%s\n", lead,
                 text_mhz(interferer.mhz).c_str(), text_db(interferer.level).c_str(),
                 text_delta(interferer.height_db).c_str(),
                 interferer.above_mask ? "  above the mask" : "");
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
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

void print_report_table(std::FILE* out, const std::vector<RecordReport>& reports,
                        const OutputContext& context) {
    int mac_width = 17;
    for (const RecordReport& report : reports) {
        mac_width =
            std::max(mac_width, static_cast<int>(printable_text(report.record->header.mac).size()));
    }
    std::fprintf(out, "%-*s  %-13s  %6s  %6s  %6s  %9s  %6s  %-8s  %4s  %-7s  %s\n", mac_width,
                 "MAC", "BAND MHz", "MASK", "FLOOR", "PEAK", "AT MHz", "MARGIN", "VERDICT", "INTF",
                 "CLIPPED", "RECORD");
    int counts[3] = {0, 0, 0};
    for (const RecordReport& report : reports) {
        ++counts[static_cast<int>(report.verdict)];
        const std::string band = format_text("%g-%g", report.band_start_mhz, report.band_end_mhz);
        std::fprintf(out, "%-*s  %-13s  %6s  %6s  %6s  %9s  %6s  %s  %4zu  %-7s  %s\n", mac_width,
                     printable_text(report.record->header.mac).c_str(), band.c_str(),
                     text_db(report.mask).c_str(), text_db(report.floor).c_str(),
                     text_db(report.peak).c_str(), text_mhz(report.peak_mhz).c_str(),
                     text_db(report.margin_db).c_str(),
                     verdict_cell(report.verdict, 8, context.colour).c_str(),
                     report.interferers.size(), clipped_text(report).c_str(),
                     record_name(report).c_str());
    }
    std::fprintf(out, "\n%zu record%s: %d PASS, %d MARGINAL, %d FAIL\n", reports.size(),
                 reports.size() == 1 ? "" : "s", counts[0], counts[1], counts[2]);

    bool heading = false;
    for (const RecordReport& report : reports) {
        if (report.verdict == Verdict::kPass) {
            continue;
        }
        if (!heading) {
            std::fprintf(out, "\nFailing and marginal records:\n");
            heading = true;
        }
        std::fprintf(out, "%s %s (%s), margin %s dB\n",
                     printable_text(report.record->header.mac).c_str(),
                     verdict_name(report.verdict), record_name(report).c_str(),
                     text_db(report.margin_db).c_str());
        if (!report.above_mask.empty()) {
            std::string ranges;
            for (const FrequencyRange& range : report.above_mask) {
                ranges += (ranges.empty() ? "" : ", ") + text_mhz(range.from_mhz) + "-" +
                          text_mhz(range.to_mhz);
            }
            std::fprintf(out, "  above the mask: %s MHz\n", ranges.c_str());
        }
        if (report.interferers.empty()) {
            std::fprintf(out, "  no interferer\n");
        }
        for (const Interferer& interferer : report.interferers) {
            print_interferer(out, "  interferer ", interferer);
        }
    }
    print_pictures(out, context);
}

void print_report_json(std::FILE* out, const std::vector<RecordReport>& reports,
                       const OutputContext& context) {
    Json document = common_json(context, "report");
    Json records = Json::array();
    int counts[3] = {0, 0, 0};
    int clipped = 0;
    for (const RecordReport& report : reports) {
        records.push_back(record_json(report));
        ++counts[static_cast<int>(report.verdict)];
        clipped += report.clipped.value_or(false) ? 1 : 0;
    }
    document["records"] = records;
    document["summary"] = {{"records", reports.size()},
                           {"pass", counts[0]},
                           {"marginal", counts[1]},
                           {"fail", counts[2]},
                           {"clipped", clipped}};
    print_json(out, document);
}

void print_report_csv(std::FILE* out, const std::vector<RecordReport>& reports) {
    std::fprintf(out,
                 "file,record,mac,chip_id,chip_name,version,hw_cfg,hw_str,calibrated,"
                 "band_start_mhz,band_end_mhz,mask_dbm_hz,floor_dbm_hz,power_dbm,peak_dbm_hz,"
                 "peak_mhz,margin_db,verdict,interferers,interferer_mhz,above_mask_mhz,clipped\n");
    for (const RecordReport& report : reports) {
        const SpectrumRecord& record = *report.record;
        std::string ranges;
        for (const FrequencyRange& range : report.above_mask) {
            ranges += (ranges.empty() ? "" : ";") + text_mhz(range.from_mhz) + "-" +
                      text_mhz(range.to_mhz);
        }
        const std::string fields[] = {
            csv_field(record.file),
            std::to_string(record.number),
            csv_field(record.header.mac),
            std::to_string(record.header.chip_id),
            report.chip_name,
            csv_field(record.header.version),
            std::to_string(record.header.hw_cfg),
            csv_field(report.hw_str),
            report.calibrated ? "yes" : "no",
            format_text("%g", report.band_start_mhz),
            format_text("%g", report.band_end_mhz),
            format_text("%.2f", report.mask),
            format_text("%.2f", report.floor),
            format_text("%.2f", report.power_dbm),
            format_text("%.2f", report.peak),
            text_mhz(report.peak_mhz),
            format_text("%.2f", report.margin_db),
            verdict_name(report.verdict),
            std::to_string(report.interferers.size()),
            mhz_list(report.interferers),
            ranges,
            clipped_text(report),
        };
        std::string line;
        for (const std::string& field : fields) {
            line += (line.empty() ? "" : ",") + field;
        }
        std::fprintf(out, "%s\n", line.c_str());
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
        const auto triple = [&](auto member) {
            const std::string before = b != nullptr ? text_db(b->*member) : "-";
            const std::string after = a != nullptr ? text_db(a->*member) : "-";
            const std::string change =
                b != nullptr && a != nullptr ? text_delta(a->*member - b->*member) : "-";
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
        for (const Interferer& interferer : station.gone) {
            print_interferer(out, "  gone    ", interferer);
        }
        for (const Interferer& interferer : station.appeared) {
            print_interferer(out, "  new     ", interferer);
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
        const RecordReport* b = station.before;
        const RecordReport* a = station.after;
        Json change = nullptr;
        if (b != nullptr && a != nullptr) {
            change = {{"floor_db", db(a->floor - b->floor)},
                      {"power_db", db(a->power_dbm - b->power_dbm)},
                      {"margin_db", db(a->margin_db - b->margin_db)}};
        }
        list.push_back({{"mac", station.mac},
                        {"before", b != nullptr ? record_json(*b) : Json(nullptr)},
                        {"after", a != nullptr ? record_json(*a) : Json(nullptr)},
                        {"change", change},
                        {"verdict_before", b != nullptr ? Json(verdict_name(b->verdict)) : Json()},
                        {"verdict_after", a != nullptr ? Json(verdict_name(a->verdict)) : Json()},
                        {"interferers_gone", gone},
                        {"interferers_appeared", appeared}});
    }
    document["stations"] = list;
    print_json(out, document);
}

void print_compare_csv(std::FILE* out, const std::vector<StationComparison>& stations) {
    std::fprintf(out,
                 "mac,floor_before,floor_after,floor_change,power_before,power_after,power_change,"
                 "margin_before,margin_after,margin_change,verdict_before,verdict_after,"
                 "interferers_gone_mhz,interferers_appeared_mhz\n");
    for (const StationComparison& station : stations) {
        const RecordReport* b = station.before;
        const RecordReport* a = station.after;
        std::string line = csv_field(station.mac);
        for (double RecordReport::*member :
             {&RecordReport::floor, &RecordReport::power_dbm, &RecordReport::margin_db}) {
            line += "," + (b != nullptr ? format_text("%.2f", b->*member) : "");
            line += "," + (a != nullptr ? format_text("%.2f", a->*member) : "");
            line +=
                "," +
                (b != nullptr && a != nullptr ? format_text("%.2f", a->*member - b->*member) : "");
        }
        line += std::string(",") + (b != nullptr ? verdict_name(b->verdict) : "");
        line += std::string(",") + (a != nullptr ? verdict_name(a->verdict) : "");
        line += "," + mhz_list(station.gone) + "," + mhz_list(station.appeared);
        std::fprintf(out, "%s\n", line.c_str());
    }
}
