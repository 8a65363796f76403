#include "noise_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace linkapi_sim {
namespace {

// splitmix64: small, fast and the same on every platform, unlike the
// distributions of the standard library.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // uniform in (0, 1]
    double uniform() { return (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53; }
};

uint16_t to_word(double value, const NoiseModel& model) {
    long sample = std::lround(value);
    if (model.clip) {
        sample = std::clamp(sample, -2048L, 2047L);
    }
    auto word = static_cast<uint16_t>(static_cast<unsigned long>(sample) & 0x0FFFu);
    if (model.sign_extend && (word & 0x0800u) != 0) {
        word |= 0xF000u;
    }
    return static_cast<uint16_t>(word | model.upper_bits);
}

}  // namespace

double sample_rate_hz(uint8_t chip_id) {
    return chip_id == 2 ? 80e6 : 64e6;
}

void synthesize_block(const NoiseModel& model, uint8_t chip_id, uint64_t block,
                      std::span<uint16_t> words) {
    if (!model.words.empty()) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            words[i] = model.words[i % model.words.size()];
        }
        return;
    }
    Random random{model.seed * 0x100000001B3ull + block};
    const double rate = sample_rate_hz(chip_id);
    std::vector<double> phases;
    for (std::size_t t = 0; t < model.tones.size(); ++t) {
        phases.push_back(2 * std::numbers::pi * random.uniform());
    }
    for (std::size_t i = 0; i < words.size(); i += 2) {
        // Box-Muller: two Gaussian values from two uniform ones
        const double radius = std::sqrt(-2.0 * std::log(random.uniform()));
        const double angle = 2 * std::numbers::pi * random.uniform();
        const double gauss[2] = {radius * std::cos(angle), radius * std::sin(angle)};
        for (std::size_t j = 0; j < 2 && i + j < words.size(); ++j) {
            const double n = static_cast<double>(i + j);
            double value = model.dc + model.sigma * gauss[j];
            for (std::size_t t = 0; t < model.tones.size(); ++t) {
                value += model.tones[t].amplitude *
                         std::cos(2 * std::numbers::pi * model.tones[t].mhz * 1e6 / rate * n +
                                  phases[t]);
            }
            words[i + j] = to_word(value, model);
        }
    }
}

}  // namespace linkapi_sim
