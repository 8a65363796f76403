#include "noise_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "floor_filter.h"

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
enum Stream : uint64_t {
    kPresenceOfTone = 1,
    kPresenceOfBurst,
    kPresenceOfComb,
    kExtraNoise,
    kShapedFloor,
    kToneFade,
    kBroadcastChannels,
    kBroadcastAudio,
    kPresenceOfBroadcast,
    kHumpNoise,
    kPresenceOfHump,
};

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

// A line whose complex amplitude turns by a fixed step every sample: a
// multiplication per sample instead of a cosine.
struct Rotator {
    std::complex<double> value;
    std::complex<double> step;
    double next() {
        const double now = value.real();
        value *= step;
        return now;
    }
};

Rotator rotator(double amplitude, double phase, double cycles_per_sample) {
    return {std::polar(amplitude, phase),
            std::polar(1.0, 2 * std::numbers::pi * cycles_per_sample)};
}

// The tone's frequency in this block: mhz, moved by its drift.
double tone_mhz(const Tone& tone, uint64_t block) {
    if (tone.drift_hz_per_block == 0.0) {
        return tone.mhz;
    }
    return tone.mhz + tone.drift_hz_per_block * 1e-6 * static_cast<double>(block);
}

// The tone's peak amplitude in this block: amplitude, lowered by its fading
// (a slow raised-cosine fade from 0 to fade_db and back; where in the
// period block 0 lies comes from the seed).
double tone_amplitude(const Tone& tone, uint64_t seed, std::size_t index, uint64_t block) {
    if (tone.fade_db == 0.0 || !(tone.fade_blocks > 0.0)) {
        return tone.amplitude;
    }
    Random random{stream_start(seed, kToneFade, index, 0)};
    const double cycle = static_cast<double>(block) / tone.fade_blocks + random.uniform();
    const double fade = tone.fade_db * 0.5 * (1.0 - std::cos(2 * std::numbers::pi * cycle));
    return tone.amplitude * std::pow(10.0, -fade / 20.0);
}

// The floor coloured by the model's shape: words + taps - 1 white values
// from a stream of their own through the filter.
std::vector<double> shaped_floor(const NoiseModel& model, double rate, uint64_t block,
                                 std::size_t count) {
    const std::vector<double> taps = floor_filter(*model.floor, model.offset_mhz, rate);
    Random random{stream_start(model.seed, kShapedFloor, 0, block)};
    std::vector<double> white(count + taps.size());
    for (std::size_t i = 0; i < white.size(); i += 2) {
        const std::array<double, 2> gauss = random.gauss_pair();
        white[i] = gauss[0];
        if (i + 1 < white.size()) {
            white[i + 1] = gauss[1];
        }
    }
    std::vector<double> floor(count);
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < taps.size(); ++k) {
            sum += taps[k] * white[i + k];
        }
        floor[i] = model.sigma * sum;
    }
    return floor;
}

// The AM carriers of the broadcasts present in the block: each carrier and
// its two audio sidebands as three rotators. Which channels and how strong
// is fixed for the station (from the seed); the audio changes every block.
void add_broadcasts(const NoiseModel& model, double rate, uint64_t block,
                    std::vector<Rotator>& lines) {
    for (std::size_t b = 0; b < model.broadcasts.size(); ++b) {
        const Broadcast& broadcast = model.broadcasts[b];
        if (!is_present(broadcast.presence, model.seed, kPresenceOfBroadcast, b, block)) {
            continue;
        }
        const double spacing_mhz = broadcast.spacing_khz / 1000.0;
        const auto channels = static_cast<std::size_t>(
            std::floor((broadcast.to_mhz - broadcast.from_mhz) / spacing_mhz + 1e-9) + 1);
        std::vector<std::size_t> order(channels);
        for (std::size_t c = 0; c < channels; ++c) {
            order[c] = c;
        }
        Random station{stream_start(model.seed, kBroadcastChannels, b, 0)};
        Random audio{stream_start(model.seed, kBroadcastAudio, b, block)};
        const double highest_audio_khz = std::min(4.5, broadcast.spacing_khz / 2);
        for (uint32_t i = 0; i < broadcast.count && i < channels; ++i) {
            std::swap(order[i], order[i + station.next() % (channels - i)]);
            const double weaker_db = i == 0 ? 0.0 : broadcast.spread_db * station.uniform();
            const double amplitude = broadcast.amplitude * std::pow(10.0, -weaker_db / 20.0);
            const double carrier_mhz =
                broadcast.from_mhz + static_cast<double>(order[i]) * spacing_mhz - model.offset_mhz;
            const double carrier_phase = 2 * std::numbers::pi * audio.uniform();
            const double audio_khz = 0.1 + (highest_audio_khz - 0.1) * audio.uniform();
            const double audio_phase = 2 * std::numbers::pi * audio.uniform();
            if (carrier_mhz <= 0.0) {
                continue;  // below the band plan's start: it never reaches the converter
            }
            const double carrier = carrier_mhz * 1e6 / rate;
            const double offset = audio_khz * 1e3 / rate;
            const double sideband = amplitude * broadcast.depth / 2;
            lines.push_back(rotator(amplitude, carrier_phase, carrier));
            lines.push_back(rotator(sideband, carrier_phase + audio_phase, carrier + offset));
            lines.push_back(rotator(sideband, carrier_phase - audio_phase, carrier - offset));
        }
    }
}

// The humps present in the block: lines at the block's resolution across
// each hump, with Gaussian in-phase and quadrature parts drawn afresh every
// block, so that within the hump the spectrum reads as noise level_db over
// the white floor.
void add_humps(const NoiseModel& model, double rate, uint64_t block, std::size_t count,
               std::vector<Rotator>& lines) {
    const double spacing_hz = rate / static_cast<double>(count);
    const double floor_density = model.sigma * model.sigma / (rate / 2);
    Random random{stream_start(model.seed, kHumpNoise, 0, block)};
    for (std::size_t h = 0; h < model.humps.size(); ++h) {
        const Hump& hump = model.humps[h];
        if (!is_present(hump.presence, model.seed, kPresenceOfHump, h, block)) {
            continue;
        }
        const double low = std::max(0.0, (hump.from_mhz - model.offset_mhz) * 1e6);
        const double high = std::min(rate / 2, (hump.to_mhz - model.offset_mhz) * 1e6);
        const double line_power =
            floor_density * (std::pow(10.0, hump.level_db / 10.0) - 1.0) * spacing_hz;
        const double deviation = std::sqrt(std::max(0.0, line_power));
        // (a while loop: the lines' frequencies summed as they always were)
        double hz = low + spacing_hz / 2;
        while (hz < high) {
            const std::array<double, 2> gauss = random.gauss_pair();
            lines.push_back({std::complex<double>(deviation * gauss[0], deviation * gauss[1]),
                             std::polar(1.0, 2 * std::numbers::pi * hz / rate)});
            hz += spacing_hz;
        }
    }
}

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
    std::vector<double> tone_mhzs;
    std::vector<double> tone_amplitudes;
    for (std::size_t t = 0; t < model.tones.size(); ++t) {
        phases.push_back(2 * std::numbers::pi * random.uniform());
        tone_present.push_back(
            is_present(model.tones[t].presence, model.seed, kPresenceOfTone, t, block));
        tone_mhzs.push_back(tone_mhz(model.tones[t], block));
        tone_amplitudes.push_back(tone_amplitude(model.tones[t], model.seed, t, block));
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
            const double mhz = k * comb.fundamental_mhz - comb.shift_mhz;
            const double phase = 2 * std::numbers::pi * extra.uniform();
            if (mhz < 0) {
                continue;
            }
            comb_lines.push_back({mhz * 1e6 / rate,
                                  comb.amplitude * std::pow(10.0, comb.slope_db * i / 20.0),
                                  phase});
        }
    }
    const std::vector<double> floor =
        model.floor ? shaped_floor(model, rate, block, words.size()) : std::vector<double>{};
    std::vector<Rotator> rotators;
    add_broadcasts(model, rate, block, rotators);
    add_humps(model, rate, block, words.size(), rotators);
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const std::array<double, 2> gauss = random.gauss_pair();
        std::array<double, 2> burst{};
        if (burst_sigma > 0) {
            burst = extra.gauss_pair();
        }
        for (std::size_t j = 0; j < 2 && i + j < words.size(); ++j) {
            const double n = static_cast<double>(i + j);
            const double floor_value = floor.empty() ? model.sigma * gauss[j] : floor[i + j];
            double value = model.dc + floor_value;
            for (std::size_t t = 0; t < model.tones.size(); ++t) {
                if (tone_present[t]) {
                    value +=
                        tone_amplitudes[t] *
                        std::cos(2 * std::numbers::pi * tone_mhzs[t] * 1e6 / rate * n + phases[t]);
                }
            }
            if (burst_sigma > 0) {
                value += burst_sigma * burst[j];
            }
            for (const Line& line : comb_lines) {
                value += line.amplitude *
                         std::cos(2 * std::numbers::pi * line.cycles_per_sample * n + line.phase);
            }
            for (Rotator& line : rotators) {
                value += line.next();
            }
            words[i + j] = to_word(value, model);
        }
    }
}

}  // namespace linkapi_sim
