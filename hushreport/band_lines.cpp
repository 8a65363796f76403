/*
 * Maps a band in MHz to line numbers, then folds them so each frequency is judged once through its
 * lower line.
 */
#include "band_lines.h"

#include <algorithm>
#include <cmath>

BandLines band_lines(const Band& band, std::size_t lines) {
    BandLines result;
    result.first_line = std::max(0.0, std::ceil(band.start / kLineSpacingMhz - 1e-6));
    result.last_line =
        std::min(static_cast<double>(lines) - 1, std::floor(band.end / kLineSpacingMhz + 1e-6));
    if (lines == 0) {
        return result;
    }
    const std::size_t half = lines / 2;
    std::vector<char> in_band(half + 1, 0);
    if (result.last_line >= result.first_line) {
        const auto to = static_cast<std::size_t>(result.last_line);
        for (auto line = static_cast<std::size_t>(result.first_line); line <= to; ++line) {
            in_band[std::min(line, lines - line)] = 1;
        }
    }
    for (std::size_t u = 0; u <= half; ++u) {
        if (in_band[u] != 0) {
            result.judged.push_back(u);
        }
    }
    return result;
}
