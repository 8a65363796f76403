#include "local_floor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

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

namespace {

// The probability that the k-th lowest (from 0) of n independent uniform
// variables lies below u: that at least k + 1 of them do.
double order_statistic_below(std::size_t k, std::size_t n, double u) {
    // the binomial's upper tail, summed from k + 1 upwards
    double sum = 0;
    for (std::size_t j = k + 1; j <= n; ++j) {
        const double log_term =
            std::lgamma(static_cast<double>(n) + 1) - std::lgamma(static_cast<double>(j) + 1) -
            std::lgamma(static_cast<double>(n - j) + 1) + static_cast<double>(j) * std::log(u) +
            static_cast<double>(n - j) * std::log1p(-u);
        sum += std::exp(log_term);
    }
    return std::min(1.0, sum);
}

// The level (over the true density, linear) below which a share p of a
// line's levels of dof lie.
double level_quantile(double dof, double p) {
    return std::pow(10.0, chance_level_db(dof, 1 - p) / 10);
}

double worked_out_chance_height_db(double floor_dof, double line_dof, int lines) {
    const double per_line = kFalseInterfererShare / std::max(lines, 1);
    // one side's levels, as if independent (the higher of two sides is
    // taken, which strays less: the figure errs on the safe side)
    const std::size_t n = kReach + 1;
    const std::size_t k = quantile_place(n);
    const double lift = std::pow(10.0, quantile_lift_db(floor_dof, n) / 10);
    // the floor's distribution in steps of equal probability of its
    // quantile u (the k-th lowest of n uniforms), the floor at each
    constexpr int kSteps = 200;
    std::vector<double> floors;
    std::vector<double> weights;
    double previous = 0;
    for (int i = 1; i <= kSteps; ++i) {
        // finer where the floor is low: u on a logarithmic scale from 1e-9
        const double u = std::pow(10.0, -9.0 + 9.0 * i / kSteps);
        const double below = order_statistic_below(k, n, u);
        const double u_middle = std::pow(10.0, -9.0 + 9.0 * (i - 0.5) / kSteps);
        floors.push_back(level_quantile(floor_dof, u_middle) * lift);
        weights.push_back(below - previous);
        previous = below;
    }
    // the chance that a line stands height_db over its floor
    const auto chance_over = [&](double height_db) {
        const double factor = std::pow(10.0, height_db / 10);
        double sum = 0;
        for (std::size_t i = 0; i < floors.size(); ++i) {
            sum += weights[i] * chi_square_tail(line_dof, line_dof * floors[i] * factor);
        }
        return sum;
    };
    double low = 0;
    double high = 40;
    if (chance_over(low) <= per_line) {
        return 0;
    }
    for (int i = 0; i < 40 && high - low > 0.001; ++i) {
        const double middle = (low + high) / 2;
        (chance_over(middle) > per_line ? low : high) = middle;
    }
    return high;
}

}  // namespace

double chance_height_db(double floor_dof, double line_dof, int lines) {
    // from about 40 degrees of freedom (8 blocks) chance stays far under
    // any threshold a user would set
    if (!std::isfinite(floor_dof) || !std::isfinite(line_dof) || floor_dof <= 0 || line_dof <= 0 ||
        floor_dof > 40) {
        return 0;
    }
    // most records of a visit share their figures: worked out once each
    static std::map<std::tuple<double, double, int>, double> known;
    const auto key = std::make_tuple(floor_dof, line_dof, lines);
    if (const auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    const double height = worked_out_chance_height_db(floor_dof, line_dof, lines);
    if (known.size() < 4096) {
        known[key] = height;
    }
    return height;
}
