#include "report_text.h"

#include "text_format.h"

std::string text_db(double value) {
    return format_text("%.1f", value);
}

std::string text_mhz(double value) {
    return format_text("%.4f", value);
}

std::string text_delta(double value) {
    return format_text("%+.1f", value);
}

std::string clipped_text(const RecordReport& report) {
    return report.clipped ? (*report.clipped ? "yes" : "no") : "-";
}

std::string ranges_text(const std::vector<FrequencyRange>& ranges, const char* separator) {
    std::string text;
    for (const FrequencyRange& range : ranges) {
        text += (text.empty() ? "" : separator) + text_mhz(range.from_mhz) + "-" +
                text_mhz(range.to_mhz);
    }
    return text;
}
