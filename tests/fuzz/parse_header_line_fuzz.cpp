// The header line reader of the directory replot over arbitrary lines: never
// reads past the line, gives the same answer twice, keeps every text value
// within its delimiters, and the quoting of what it read leaves gnuplot
// nothing to run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "gnuplot_picture.h"
#include "header_reader.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool octal_digit(char c) {
    return c >= '0' && c <= '7';
}

// Double-quoted script text: only plain characters and three-digit octal escapes.
void check_double_quoted(std::string_view quoted) {
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        check(c != '"' && c != '`' && c != '\'' && c != '\n' && c != '\r' && c != '@');
        if (c == '\\') {
            check(i + 3 < quoted.size() && octal_digit(quoted[i + 1]) &&
                  octal_digit(quoted[i + 2]) && octal_digit(quoted[i + 3]));
            i += 3;
        }
    }
}

// Single-quoted script text of a quotable value, as gnuplot reads it back:
// no quote first, and every quote doubled, never more.
void check_single_quoted(std::string_view quoted) {
    check(!quoted.starts_with('\''));
    std::size_t run = 0;
    for (char c : quoted) {
        if (c == '\'') {
            ++run;
        } else {
            check(run == 0 || run == 2);
            run = 0;
        }
    }
    check(run == 0 || run == 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static std::FILE* const console = std::fopen("/dev/null", "w");
    // the bytes are copied so that AddressSanitizer sees any read past the line
    const std::string line(reinterpret_cast<const char*>(data), size);

    HeaderValues values;
    CalibrationCache calibration;
    const bool parsed = parse_header_line(line, values, calibration, console);

    HeaderValues again;
    CalibrationCache calibration_again;
    check(parse_header_line(line, again, calibration_again, console) == parsed);
    check(again == values);
    check(calibration_again.valid == calibration.valid);

    // a value never runs over a line end, nor version and mac over their delimiters
    for (const std::string* text : {&values.hw_str, &values.version, &values.mac}) {
        check(text->find('\n') == std::string::npos);
        check(text->find('\0') == std::string::npos);
    }
    for (const std::string* text : {&values.version, &values.mac}) {
        check(text->find_first_of("=,") == std::string::npos);
    }
    if (calibration.valid) {
        check(line.find("calibration_") != std::string::npos);
    }

    check_double_quoted(gnuplot_double_quoted_text(values.version));
    check_double_quoted(gnuplot_double_quoted_text(line));
    if (gnuplot_single_quotable(values.mac)) {
        check_single_quoted(gnuplot_single_quoted_text(values.mac));
    }
    return 0;
}
