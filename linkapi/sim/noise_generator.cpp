#include "noise_generator.h"

#include <algorithm>
#include <array>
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
    // two independent standard Gaussian values (Box-Muller)
    std::array<double, 2> gauss_pair() {
        const double radius = std::sqrt(-2.0 * std::log(uniform()));
        const double angle = 2 * std::numbers::pi * uniform();
        return {radius * std::cos(angle), radius * std::sin(angle)};
    }
};

// What the first models had (floor, dc, tones) draws from the block's first
// stream, in the same order as ever, so that their words never change.
// Everything added since (bursts, combs, which blocks an interferer is in)
// draws from streams of its own.
enum Stream : uint64_t { kPresenceOfTone = 1, kPresenceOfBurst, kPresenceOfComb, kExtraNoise };

uint64_t stream_start(uint64_t seed, uint64_t stream, uint64_t index, uint64_t block) {
    Random mixer{seed ^ (stream << 56) ^ (index * 0xC2B2AE3D27D4EB4Full)};
    mixer.state ^= mixer.next() + block * 0x165667B19E3779F9ull;
    return mixer.next();
}

bool is_present(const Presence& presence, uint64_t seed, Stream stream, std::size_t index,
                uint64_t block) {
    if (presence.blocks) {
        return std::find(presence.blocks->begin(), presence.blocks->end(), block) !=
               presence.blocks->end();
    }
    if (presence.duty >= 1.0) {
        return true;
    }
    Random random{stream_start(seed, stream, index, block)};
    return static_cast<double>(random.next() >> 11) * 0x1.0p-53 < presence.duty;
}

struct Line {
    double cycles_per_sample = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
};

uint16_t to_word(double value, const NoiseModel& model) {
    // A description can ask for absurd levels (a comb rising 10 dB a line);
    // beyond this the rounding itself would be undefined.
    constexpr double kFarBeyondTheRange = 4e18;
    value = std::isnan(value) ? 0.0 : std::clamp(value, -kFarBeyondTheRange, kFarBeyondTheRange);
    long long sample = std::llround(value);
    if (model.clip) {
        sample = std::clamp(sample, -2048LL, 2047LL);
    }
    auto word = static_cast<uint16_t>(static_cast<unsigned long long>(sample) & 0x0FFFu);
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
    std::vector<bool> tone_present;
    for (std::size_t t = 0; t < model.tones.size(); ++t) {
        phases.push_back(2 * std::numbers::pi * random.uniform());
        tone_present.push_back(
            is_present(model.tones[t].presence, model.seed, kPresenceOfTone, t, block));
    }
    Random extra{stream_start(model.seed, kExtraNoise, 0, block)};
    double burst_variance = 0.0;
    for (std::size_t b = 0; b < model.bursts.size(); ++b) {
        if (is_present(model.bursts[b].presence, model.seed, kPresenceOfBurst, b, block)) {
            burst_variance += model.bursts[b].sigma * model.bursts[b].sigma;
        }
    }
    const double burst_sigma = std::sqrt(burst_variance);
    std::vector<Line> comb_lines;
    for (std::size_t c = 0; c < model.combs.size(); ++c) {
        const Comb& comb = model.combs[c];
        if (!is_present(comb.presence, model.seed, kPresenceOfComb, c, block)) {
            continue;
        }
        for (uint32_t i = 0; i < comb.count; ++i) {
            const double k = static_cast<double>(comb.first) + i;
            comb_lines.push_back({k * comb.fundamental_mhz * 1e6 / rate,
                                  comb.amplitude * std::pow(10.0, comb.slope_db * i / 20.0),
                                  2 * std::numbers::pi * extra.uniform()});
        }
    }
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const std::array<double, 2> gauss = random.gauss_pair();
        std::array<double, 2> burst{};
        if (burst_sigma > 0) {
            burst = extra.gauss_pair();
        }
        for (std::size_t j = 0; j < 2 && i + j < words.size(); ++j) {
            const double n = static_cast<double>(i + j);
            double value = model.dc + model.sigma * gauss[j];
            for (std::size_t t = 0; t < model.tones.size(); ++t) {
                if (tone_present[t]) {
                    value += model.tones[t].amplitude *
                             std::cos(2 * std::numbers::pi * model.tones[t].mhz * 1e6 / rate * n +
                                      phases[t]);
                }
            }
            if (burst_sigma > 0) {
                value += burst_sigma * burst[j];
            }
            for (const Line& line : comb_lines) {
                value += line.amplitude *
                         std::cos(2 * std::numbers::pi * line.cycles_per_sample * n + line.phase);
            }
            words[i + j] = to_word(value, model);
        }
    }
}

}  // namespace linkapi_sim
