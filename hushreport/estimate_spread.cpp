#include "estimate_spread.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "measurement_format.h"

namespace {

// The regularised lower incomplete gamma function P(a, x) by its series
// (x < a + 1), and the upper one Q(a, x) by its continued fraction
// (x >= a + 1), each to double precision.
double lower_gamma_series(double a, double x) {
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n < 10000; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::abs(term) < std::abs(sum) * 1e-16) {
            break;
        }
    }
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

double upper_gamma_fraction(double a, double x) {
    constexpr double kTiny = 1e-300;
    double b = x + 1 - a;
    double c = 1 / kTiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < 10000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        d = std::abs(d) < kTiny ? kTiny : d;
        c = b + an / c;
        c = std::abs(c) < kTiny ? kTiny : c;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::abs(step - 1) < 1e-16) {
            break;
        }
    }
    return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

// The x at which chi_square_tail(dof, x) is tail, by bisection on a
// logarithmic scale (the tail falls as x grows).
double chi_square_upper_quantile(double dof, double tail) {
    double low = 1e-300;
    double high = dof + 10;
    while (chi_square_tail(dof, high) > tail) {
        high *= 2;
    }
    for (int i = 0; i < 200; ++i) {
        const double middle = std::sqrt(low * high);
        (chi_square_tail(dof, middle) > tail ? low : high) = middle;
        if (high / low < 1 + 1e-13) {
            break;
        }
    }
    return std::sqrt(low * high);
}

}  // namespace

double dof_per_block(int sample_count) {
    // the same for every record of a sample count: worked out once
    static int known_count = 0;
    static double known = 0;
    if (sample_count == known_count) {
        return known;
    }
    // the estimate's own window
    const int length = sample_count / 2;
    std::vector<double> window(static_cast<std::size_t>(length));
    for (int k = 0; k < length; ++k) {
        window[static_cast<std::size_t>(k)] = window_weight(k, length);
    }
    double power = 0;
    double overlap = 0;
    for (int k = 0; k < length; ++k) {
        const double w = window[static_cast<std::size_t>(k)];
        power += w * w;
        if (k + length / 2 < length) {
            overlap +=
                w * window[static_cast<std::size_t>(k) + static_cast<std::size_t>(length / 2)];
        }
    }
    // the squared correlation of neighbouring segments' periodograms for
    // white noise; segments two apart do not overlap
    const double correlation = (overlap / power) * (overlap / power);
    // variance of the mean of the three against one periodogram's
    const double variance_ratio = (3 + 2 * 2 * correlation) / 9;
    known_count = sample_count;
    known = 2 / variance_ratio;
    return known;
}

double chi_square_tail(double dof, double x) {
    if (x <= 0) {
        return 1;
    }
    const double a = dof / 2;
    const double half = x / 2;
    return half < a + 1 ? 1 - lower_gamma_series(a, half) : upper_gamma_fraction(a, half);
}

double chance_level_db(double dof, double tail) {
    // each is a bisection of some hundred tails, and the records of a
    // visit, their lines and the stations compared ask for the same few
    // figures over and over: worked out once each (arguments that are not
    // numbers are no keys)
    static std::map<std::pair<double, double>, double> known;
    const bool keyed = !std::isnan(dof) && !std::isnan(tail);
    if (keyed) {
        if (const auto found = known.find({dof, tail}); found != known.end()) {
            return found->second;
        }
    }
    const double level = 10 * std::log10(chi_square_upper_quantile(dof, tail) / dof);
    if (keyed && known.size() < 4096) {
        known[{dof, tail}] = level;
    }
    return level;
}

double quartile_spread_db(double dof) {
    return 10 *
           std::log10(chi_square_upper_quantile(dof, 0.25) / chi_square_upper_quantile(dof, 0.75));
}

double dof_from_quartile_spread(double spread_db) {
    double low = 0.5;
    double high = 1e6;
    if (!(spread_db < quartile_spread_db(low))) {
        return low;
    }
    if (!(spread_db > quartile_spread_db(high))) {
        return high;
    }
    for (int i = 0; i < 100 && high / low > 1 + 1e-9; ++i) {
        const double middle = std::sqrt(low * high);
        (quartile_spread_db(middle) > spread_db ? low : high) = middle;
    }
    return std::sqrt(low * high);
}
