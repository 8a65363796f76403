#include "header_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "printable_text.h"

namespace {

// Splits a line the way the C library's strtok does: each call skips the
// delimiters before a token, and the delimiter that ends a token is used up.
struct Tokens {
    std::string_view text;
    std::size_t position = 0;
    char ended_by = '\0';  // the delimiter that ended the last token, or 0
};

constexpr std::string_view kKeyDelimiters = "=\n ,";
constexpr std::string_view kValueDelimiters = "=,\n";
constexpr std::string_view kHwStrDelimiters = ",\n";

std::optional<std::string_view> next_token(Tokens& tokens, std::string_view delimiters) {
    const std::string_view text = tokens.text;
    std::size_t start = tokens.position;
    while (start < text.size() && delimiters.find(text[start]) != std::string_view::npos) {
        ++start;
    }
    if (start == text.size()) {
        tokens.position = start;
        tokens.ended_by = '\0';
        return std::nullopt;
    }
    std::size_t end = start;
    while (end < text.size() && delimiters.find(text[end]) == std::string_view::npos) {
        ++end;
    }
    tokens.ended_by = end < text.size() ? text[end] : '\0';
    tokens.position = end < text.size() ? end + 1 : end;
    return text.substr(start, end - start);
}

constexpr std::array<std::string_view, 10> kFormatKeys = {"type",
                                                          "hw_cfg",
                                                          "hw_str",
                                                          "chip_id",
                                                          "version",
                                                          "mac",
                                                          "calibration_factor",
                                                          "calibration_fstart",
                                                          "calibration_fend",
                                                          "calibration_mask"};

bool is_format_key(std::string_view word) {
    return std::find(kFormatKeys.begin(), kFormatKeys.end(), word) != kFormatKeys.end();
}

// strtol / strtoul, base 10, of a value (leading blanks, a sign, digits;
// anything else ends the number).
long signed_decimal(std::string_view text) {
    const std::string copy(text);
    return std::strtol(copy.c_str(), nullptr, 10);
}

unsigned long unsigned_decimal(std::string_view text) {
    const std::string copy(text);
    return std::strtoul(copy.c_str(), nullptr, 10);
}

// The hw_str value: up to the next comma, or over commas to the end of a
// band-plan name that holds one ("Coax c M1,4-20"), with the blanks that
// stand after that name. It never runs over the line end.
std::optional<std::string_view> hw_str_value(Tokens& tokens) {
    const std::optional<std::string_view> first = next_token(tokens, kHwStrDelimiters);
    if (!first) {
        return std::nullopt;
    }
    if (tokens.ended_by != ',') {
        return first;
    }
    const std::string_view text = tokens.text;
    const std::size_t begin = static_cast<std::size_t>(first->data() - text.data());
    std::size_t end = tokens.position - 1;  // the comma that ended the first part
    for (;;) {
        std::size_t next = text.find_first_of(kHwStrDelimiters, end + 1);
        const bool line_end = next == std::string_view::npos || text[next] == '\n';
        if (next == std::string_view::npos) {
            next = text.size();
        }
        std::string_view joined = text.substr(begin, next - begin);
        const std::size_t last = joined.find_last_not_of(' ');
        if (last != std::string_view::npos && is_comma_band_plan_name(joined.substr(0, last + 1))) {
            tokens.position = next < text.size() ? next + 1 : next;
            tokens.ended_by = next < text.size() ? text[next] : '\0';
            return joined;
        }
        if (line_end) {
            return first;
        }
        end = next;
    }
}

}  // namespace

bool parse_header_line(std::string_view line, HeaderValues& values, CalibrationCache& calibration,
                       std::FILE* console) {
    // the line ends at a NUL byte, as it would for the C library
    line = line.substr(0, line.find('\0'));
    if (console != nullptr) {
        // the line end is printed as it is, the rest with its controls escaped
        std::size_t content = line.size();
        if (line.ends_with("\r\n")) {
            content -= 2;
        } else if (line.ends_with('\n')) {
            content -= 1;
        }
        std::fprintf(console, " %s%.*s", printable_text(line.substr(0, content)).c_str(),
                     static_cast<int>(line.size() - content), line.data() + content);
    }
    // a CR before the newline belongs to the line end (a file from a system
    // that stores CR LF)
    std::string text(line);
    if (text.ends_with("\r\n")) {
        text.erase(text.size() - 2, 1);
    } else if (text.ends_with('\r')) {
        text.pop_back();
    }

    Tokens tokens{text};
    std::optional<std::string_view> key = next_token(tokens, kKeyDelimiters);
    if (!key) {
        return false;
    }
    while (key) {
        if (*key == "#") {
            key = next_token(tokens, kKeyDelimiters);
            continue;
        }
        if (!is_format_key(*key)) {
            if (console != nullptr) {
                std::fprintf(console, "Parsing Error :unknown parameter : %s\n",
                             printable_text(*key).c_str());
            }
            return false;
        }
        const std::optional<std::string_view> value =
            *key == "hw_str" ? hw_str_value(tokens) : next_token(tokens, kValueDelimiters);
        if (!value) {
            if (console != nullptr) {
                std::fprintf(console, "Parsing Error :no value for parameter : %s\n",
                             printable_text(*key).c_str());
            }
            return false;
        }
        if (*key == "type") {
            values.samples = *value == "samples";
        } else if (*key == "hw_cfg") {
            values.hw_cfg = static_cast<int32_t>(signed_decimal(*value));
        } else if (*key == "hw_str") {
            values.hw_str = *value;
        } else if (*key == "chip_id") {
            values.chip_id = static_cast<int32_t>(signed_decimal(*value));
        } else if (*key == "version") {
            values.version = *value;
        } else if (*key == "mac") {
            values.mac = *value;
        } else {
            CalibrationRecord& record = calibration.record;
            if (*key == "calibration_factor") {
                record.factor = static_cast<uint16_t>(unsigned_decimal(*value));
            } else if (*key == "calibration_fstart") {
                record.fstart = static_cast<uint8_t>(signed_decimal(*value));
            } else if (*key == "calibration_fend") {
                record.fend = static_cast<uint8_t>(signed_decimal(*value));
            } else {
                record.mask = static_cast<uint8_t>(signed_decimal(*value));
            }
            calibration.valid = true;
        }
        key = next_token(tokens, kKeyDelimiters);
    }
    return true;
}

LineRead read_line(std::FILE* file, std::size_t limit, std::string& line) {
    line.clear();
    while (line.size() < limit) {
        const int c = std::getc(file);
        if (c == EOF) {
            return line.empty() ? LineRead::kEnd : LineRead::kLine;
        }
        line += static_cast<char>(c);
        if (c == '\n') {
            return LineRead::kLine;
        }
    }
    return LineRead::kTooLong;
}
