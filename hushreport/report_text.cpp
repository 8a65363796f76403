#include "report_text.h"

#include "printable_text.h"
#include "text_format.h"

namespace {

// A tenth of a dB that rounds to nothing is "0.0", whatever its sign.
std::string without_signed_zero(std::string text) {
    if (text == "-0.0" || text == "+0.0") {
        return "0.0";
    }
    return text;
}

}  // namespace

std::string text_db(double value) {
    return without_signed_zero(format_text("%.1f", value));
}

std::string text_mhz(double value) {
    return format_text("%.4f", value);
}

std::string text_delta(double value) {
    return without_signed_zero(format_text("%+.1f", value));
}

std::string record_name_text(const std::string& file, int number) {
    return printable_text(file) + (number > 0 ? "#" + std::to_string(number) : std::string());
}

std::string clipped_text(const RecordReport& report) {
    return report.clipped ? (*report.clipped ? "yes" : "no") : "-";
}

std::string ranges_text(const std::vector<FrequencyRange>& ranges, const char* separator,
                        bool single_lines) {
    std::string text;
    for (const FrequencyRange& range : ranges) {
        const std::string from = text_mhz(range.from_mhz);
        const std::string to = text_mhz(range.to_mhz);
        text += (text.empty() ? "" : separator) + from;
        if (!single_lines || to != from) {
            text += "-" + to;
        }
    }
    return text;
}

// "steady, 32 of 32 blocks" or "intermittent, 9 of 32 blocks, -131.0 dBm/Hz
// when present"; a line the average hides says its blocks ("intermittent,
// 2 of 32 blocks (7, 22), -149.8 dBm/Hz when present, hidden by the
// average"); empty when the blocks were not looked at.
std::string class_text(const Interferer& interferer, int blocks) {
    if (interferer.kind == InterfererClass::kUnknown) {
        return {};
    }
    std::string text = format_text("%s, %d of %d blocks", interferer_class_name(interferer.kind),
                                   interferer.present_blocks, blocks);
    if (interferer.hidden && !interferer.strong_blocks.empty()) {
        std::string list;
        for (const int block : interferer.strong_blocks) {
            list += (list.empty() ? "" : ", ") + std::to_string(block);
        }
        text += " (" + list + ")";
    }
    if (interferer.kind == InterfererClass::kIntermittent && interferer.present_level) {
        text += ", " + text_db(*interferer.present_level) + " dBm/Hz when present";
    }
    if (interferer.hidden) {
        text += ", hidden by the average";
    }
    return text;
}

// "impulsive: 3 of 32 blocks, +14 dB broadband"
std::string impulsive_text(const BlockFindings& blocks) {
    return format_text("impulsive: %zu of %d blocks, %+.0f dB broadband",
                       blocks.burst_blocks.size(), blocks.blocks, blocks.burst_db);
}
