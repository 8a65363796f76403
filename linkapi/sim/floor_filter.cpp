#include "floor_filter.h"

#include <cmath>
#include <numbers>

namespace linkapi_sim {
namespace {

// Enough taps for a response that changes over a few MHz, few enough that
// filtering a block costs little.
constexpr int kTaps = 63;

}  // namespace

double floor_gain(const FloorShape& shape, double offset_mhz, double cable_mhz) {
    if (cable_mhz <= 0) {
        return shape.rolloff_low_mhz ? 0.0 : 1.0;
    }
    double power = std::pow(10.0, shape.slope_db_per_10mhz * (cable_mhz - offset_mhz) / 100.0);
    if (shape.rolloff_low_mhz) {
        power /= 1.0 + std::pow(*shape.rolloff_low_mhz / cable_mhz, 4);
    }
    if (shape.rolloff_high_mhz) {
        power /= 1.0 + std::pow(cable_mhz / *shape.rolloff_high_mhz, 4);
    }
    return std::sqrt(power);
}

std::vector<double> floor_filter(const FloorShape& shape, double offset_mhz, double rate_hz) {
    // frequency sampling: the response passes through the gain at
    // m * rate / kTaps for every m
    constexpr int kHalf = (kTaps - 1) / 2;
    std::vector<double> gains(kHalf + 1);
    for (int m = 0; m <= kHalf; ++m) {
        gains[m] = floor_gain(shape, offset_mhz, offset_mhz + m * rate_hz / kTaps / 1e6);
    }
    std::vector<double> taps(kTaps);
    for (int k = 0; k < kTaps; ++k) {
        double sum = gains[0];
        for (int m = 1; m <= kHalf; ++m) {
            sum += 2 * gains[m] * std::cos(2 * std::numbers::pi * m * (k - kHalf) / kTaps);
        }
        taps[k] = sum / kTaps;
    }
    return taps;
}

}  // namespace linkapi_sim
