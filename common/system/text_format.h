// printf-style formatting into a std::string, for the fixed texts of the
// measurement files, the gnuplot scripts and the reports, whose formats are
// printf formats.
#pragma once

#include <cstdio>
#include <string>

template <typename... Values>
std::string format_text(const char* format, Values... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}
