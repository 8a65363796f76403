#include "converter_offset.h"

#include <algorithm>
#include <cmath>

#include "text_format.h"

namespace {

// The floor beside the first line is the median of this many lines after
// the converter's.
constexpr std::size_t kFloorLines = 16;

double natural(double level_db) {
    return std::pow(10.0, level_db / 10);
}

}  // namespace

// An offset of A steps gives the first line of a Hann segment of P samples
// (A P / 2)^2, that is a density of A^2 P / (2 fs U) with U = 3/8, while
// the rounding alone gives 2 / (12 fs): A^2 times 8 P that.
double converter_offset_lsb(const std::vector<SpectrumPoint>& points, double quantisation_level,
                            std::size_t lines) {
    if (points.size() < kConverterLines + kFloorLines || lines == 0) {
        return 0;
    }
    std::vector<double> beside;
    for (std::size_t u = kConverterLines; u < kConverterLines + kFloorLines; ++u) {
        beside.push_back(points[u].level);
    }
    std::nth_element(beside.begin(), beside.begin() + kFloorLines / 2, beside.end());
    const double floor = beside[kFloorLines / 2];
    const double first = points.front().level;
    if (!std::isfinite(first) || !std::isfinite(floor) || !std::isfinite(quantisation_level) ||
        first <= floor) {
        return 0;
    }
    const double unit_offset = natural(quantisation_level) * 8 * static_cast<double>(lines);
    return std::sqrt((natural(first) - natural(floor)) / unit_offset);
}

std::string large_offset_text(double offset_lsb) {
    return format_text(
        "converter offset %.1f LSB (%.0f or more): a converter fault? its lines are left out of "
        "the figures",
        offset_lsb, kLargeOffsetLsb);
}
