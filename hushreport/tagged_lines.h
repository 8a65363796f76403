// Lines set aside for the outputs, each tagged with the place of the
// record it belongs to (the n-th record handed on: station_records.h), so
// that a station's history can be told apart once every record is read.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "report_spool.h"

// text with every line led by the record's place and a tab; a last line
// without its newline gets one.
std::string tagged_lines(std::size_t sequence, std::string_view text);

// Hands each line of a spool of tagged lines, without its tag, to
// take(sequence, line).
template <typename Take>
bool for_each_tagged_line(Spool& spool, Take take) {
    return spool.for_each_line([&](std::string_view line) {
        const std::size_t tab = line.find('\t');
        std::size_t sequence = 0;
        if (tab != std::string_view::npos) {
            std::from_chars(line.data(), line.data() + tab, sequence);
        }
        take(sequence, tab == std::string_view::npos ? line : line.substr(tab + 1));
    });
}
