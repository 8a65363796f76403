/*
 * Places a carrier between spectrum lines, and finds a known carrier's line at a station that did
 * not name it. between_lines inverts the Hann window's ratio of a line to its stronger neighbour,
 * both taken as amplitude over a local floor. carrier_mhz feeds it the interferer's own floor, and
 * line_found_at feeds it the median from local_floor. Every index stays inside the record's judged
 * range [first, second).
 */
#include "line_matching.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "estimate_spread.h"

namespace {

// The local floor spans this many lines either side (about 1 MHz), as the
// interferers' own.
constexpr std::size_t kFloorReach = 16;

double power_of(double level_db) {
    return std::pow(10.0, level_db / 10);
}

// The median level of the lines within kFloorReach of line, inside
// [first, second).
double local_floor(const std::vector<SpectrumPoint>& points, std::size_t line, std::size_t first,
                   std::size_t second) {
    std::vector<double> window;
    // from stops at first without unsigned wrap-around, so near an edge the window is short: line
    // first + 3 gives lines first to first + 19.
    const std::size_t from = line > first + kFloorReach ? line - kFloorReach : first;
    const std::size_t to = std::min(second, line + kFloorReach + 1);
    for (std::size_t v = from; v < to; ++v) {
        window.push_back(points[v].level);
    }
    // For an even count, nth_element takes the upper of the two middle levels.
    const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
    std::nth_element(window.begin(), middle, window.end());
    return *middle;
}

// The carrier's frequency from line u and its neighbours, floor_level the
// local floor (dBm/Hz): a Hann window gives a carrier delta lines above
// line u amplitudes whose ratio at u + 1 and u is (1 + delta) / (2 - delta).
double between_lines(const std::vector<SpectrumPoint>& points, std::size_t u, std::size_t first,
                     std::size_t second, double floor_level) {
    // The ratio needs both neighbours inside the range.
    if (u <= first || u + 1 >= second) {
        return points[u].mhz;
    }
    const double floor_power = power_of(floor_level);
    const auto amplitude = [&](std::size_t v) {
        return std::sqrt(std::max(0.0, power_of(points[v].level) - floor_power));
    };
    const double here = amplitude(u);
    const double below = amplitude(u - 1);
    const double above = amplitude(u + 1);
    if (!(here > 0)) {
        return points[u].mhz;
    }
    const bool upwards = above >= below;
    // Worked: a ratio of 0.5 gives delta 0, the carrier on line u; a ratio of 1, the cap, gives
    // 0.5, midway to the neighbour. Downwards the offset is subtracted.
    const double ratio = std::min(1.0, (upwards ? above : below) / here);
    const double delta = (2 * ratio - 1) / (1 + ratio);  // from -0.5 to 0.5
    const double step = points[u + 1].mhz - points[u].mhz;
    return points[u].mhz + (upwards ? delta : -delta) * std::max(0.0, step);
}

}  // namespace

double carrier_mhz(const RecordReport& report, const Interferer& interferer) {
    const auto [first, second] = judged_line_range(report);
    const std::vector<SpectrumPoint>& points = report.record->points;
    // A line outside the points or the judged range keeps the interferer's reported frequency.
    if (interferer.line >= points.size() || interferer.line < first || interferer.line >= second) {
        return interferer.mhz;
    }
    // The floor is recovered as the interferer's level less its height.
    return between_lines(points, interferer.line, first, second,
                         interferer.level - interferer.height_db);
}

double copy_bar_db(const RecordReport& report) {
    // Without a finite positive dof, the bar is kCopyLeastDb alone.
    const double chance =
        std::isfinite(report.dof) && report.dof > 0 ? chance_level_db(report.dof, kCopyChance) : 0;
    return std::max(kCopyLeastDb, chance);
}

std::optional<Interferer> line_found_at(const RecordReport& report, double carrier) {
    if (report.record == nullptr || !is_judged(report.verdict) || !std::isfinite(carrier)) {
        return std::nullopt;
    }
    const auto [first, second] = judged_line_range(report);
    const std::vector<SpectrumPoint>& points = report.record->points;
    if (first >= second || carrier < points[first].mhz - kLineSpacingMhz ||
        carrier > points[second - 1].mhz + kLineSpacingMhz) {
        return std::nullopt;
    }
    const auto nearest = static_cast<std::size_t>(
        std::clamp<double>(std::lround((carrier - report.offset_mhz) / kLineSpacingMhz),
                           static_cast<double>(first), static_cast<double>(second - 1)));
    std::size_t peak = nearest;
    // The strongest of the nearest line and its two neighbours is kept; a tie with the nearest
    // line keeps it.
    for (std::size_t v = nearest > first ? nearest - 1 : first; v <= nearest + 1 && v < second;
         ++v) {
        if (points[v].level > points[peak].level) {
            peak = v;
        }
    }
    const double floor_level = local_floor(points, peak, first, second);
    const double height = points[peak].level - floor_level;
    // The negated test also turns away a NaN height. The peak's own carrier must lie within
    // kSameCarrierMhz of the one sought, with 1e-6 allowed for rounding.
    if (!(height >= copy_bar_db(report)) ||
        std::abs(between_lines(points, peak, first, second, floor_level) - carrier) >
            kSameCarrierMhz + 1e-6) {
        return std::nullopt;
    }
    Interferer found;
    found.mhz = points[peak].mhz;
    found.line = peak;
    found.level = points[peak].level;
    found.height_db = height;
    // The level per hertz plus 10 log10 of the resolution bandwidth in Hz gives the power within
    // that bandwidth.
    found.power_dbm = found.level + 10 * std::log10(kResolutionBandwidthKhz * 1e3);
    found.above_mask = found.level > report.mask;
    return found;
}
