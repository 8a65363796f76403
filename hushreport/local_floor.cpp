#include "local_floor.h"

#include <algorithm>
#include <cmath>

#include "band_lines.h"
#include "estimate_spread.h"

namespace {

constexpr std::size_t kReach =
    static_cast<std::size_t>(kLocalFloorHalfWidthMhz / kLineSpacingMhz + 1e-9);

// The place of the quantile among n sorted levels.
std::size_t quantile_place(std::size_t n) {
    return std::min(n - 1, static_cast<std::size_t>(kLocalFloorQuantile * static_cast<double>(n)));
}

}  // namespace

// The k-th lowest of n levels (from 0) lies, on average, at the quantile
// (k + 1) / (n + 1) of their distribution; the median at 1/2.
double quantile_lift_db(double dof, std::size_t n) {
    if (!std::isfinite(dof) || dof <= 0 || n < 2) {
        return 0;
    }
    const double share = static_cast<double>(quantile_place(n) + 1) / static_cast<double>(n + 1);
    return chance_level_db(dof, 0.5) - chance_level_db(dof, 1 - share);
}

LocalFloorWindow local_floor_window(std::size_t first, std::size_t last, double dof) {
    LocalFloorWindow window;
    window.first = first;
    window.last = last;
    for (std::size_t n = 0; n <= 2 * kReach + 1; ++n) {
        window.lift_db.push_back(quantile_lift_db(dof, n));
    }
    return window;
}

namespace {

// The lifted quantile of the levels of lines from to to, or NaN when
// they are fewer than half a side's.
double side_floor(const std::vector<SpectrumPoint>& points, std::size_t from, std::size_t to,
                  const LocalFloorWindow& window) {
    std::vector<double> levels;
    for (std::size_t v = from; v <= to && v < points.size(); ++v) {
        levels.push_back(points[v].level);
    }
    if (levels.size() < kReach / 2) {
        return std::nan("");
    }
    const std::size_t at = quantile_place(levels.size());
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(at),
                     levels.end());
    return levels[at] + window.lift_db[std::min(levels.size(), window.lift_db.size() - 1)];
}

}  // namespace

// Each side on its own, the higher of the two: a line at the edge of a
// raised floor stands on the raised side, not on the low one.
double local_floor_at(const std::vector<SpectrumPoint>& points, std::size_t u,
                      const LocalFloorWindow& window) {
    const std::size_t from = std::max(window.first, u > kReach ? u - kReach : 0);
    const std::size_t to = std::min(window.last, u + kReach);
    const double below = side_floor(points, from, u, window);
    const double above = side_floor(points, u, to, window);
    if (std::isnan(below) && std::isnan(above)) {
        return side_floor(points, from, to, window);  // a window too short
    }
    return std::isnan(below) ? above : (std::isnan(above) ? below : std::max(below, above));
}
