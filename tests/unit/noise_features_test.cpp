// The simulator's line features beyond a white floor with tones, bursts and
// combs: a shaped floor, broadcast bands of AM carriers, slow fading and
// drift of tones, and humps of raised noise, measured from the words the
// generator makes; and how a description asks for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "description_limits.h"
#include "description_reader.h"
#include "noise_generator.h"

namespace {

using namespace linkapi_sim;
using testing::HasSubstr;

std::vector<double> samples_of(const NoiseModel& model, uint8_t chip_id, uint64_t block) {
    std::vector<uint16_t> words(chip_id == 2 ? 3072 : 2048);
    synthesize_block(model, chip_id, block, words);
    std::vector<double> samples;
    for (const uint16_t word : words) {
        const int value = word & 0x0FFF;
        samples.push_back(value >= 0x800 ? value - 0x1000 : value);
    }
    return samples;
}

// The Hann-windowed correlation with a line at converter_mhz: its peak
// amplitude for a line, a measure of power for noise.
std::complex<double> correlation(const std::vector<double>& samples, uint8_t chip_id,
                                 double converter_mhz) {
    const double step = 2 * std::numbers::pi * converter_mhz * 1e6 / sample_rate_hz(chip_id);
    const double size = static_cast<double>(samples.size());
    std::complex<double> sum;
    double window_sum = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / size);
        sum += window * samples[n] * std::polar(1.0, -step * static_cast<double>(n));
        window_sum += window;
    }
    return 2.0 * sum / window_sum;
}

double amplitude_at(const std::vector<double>& samples, uint8_t chip_id, double converter_mhz) {
    return std::abs(correlation(samples, chip_id, converter_mhz));
}

double db(double ratio) {
    return 10 * std::log10(ratio);
}

// The noise power around converter_mhz (±0.5 MHz), averaged over blocks.
double power_near(const NoiseModel& model, uint8_t chip_id, double converter_mhz,
                  uint64_t blocks = 24) {
    double power = 0;
    int count = 0;
    for (uint64_t block = 0; block < blocks; ++block) {
        const std::vector<double> samples = samples_of(model, chip_id, block);
        for (double mhz = converter_mhz - 0.5; mhz <= converter_mhz + 0.5; mhz += 0.1) {
            power += std::norm(correlation(samples, chip_id, mhz));
            ++count;
        }
    }
    return power / count;
}

uint64_t hash_of(const NoiseModel& model, uint8_t chip_id, uint64_t blocks) {
    uint64_t hash = 1469598103934665603ull;
    std::vector<uint16_t> words(chip_id == 2 ? 3072 : 2048);
    for (uint64_t block = 0; block < blocks; ++block) {
        synthesize_block(model, chip_id, block, words);
        for (const uint16_t word : words) {
            hash = (hash ^ word) * 1099511628211ull;
        }
    }
    return hash;
}

// A model without the newer keys makes the very words it made before they
// existed (hashes taken from the generator as it was then).
TEST(NoiseFeatures, ModelsWithoutTheNewKeysMakeTheSameWords) {
    NoiseModel tones;
    tones.seed = 101;
    tones.sigma = 30;
    tones.dc = 0.7;
    tones.tones.push_back({.mhz = 14.3, .amplitude = 40});
    Presence sometimes;
    sometimes.duty = 0.3;
    tones.tones.push_back({.mhz = 20.4, .amplitude = 8, .presence = sometimes});
    NoiseModel mixed;
    mixed.seed = 7;
    mixed.sigma = 4;
    mixed.clip = false;
    mixed.sign_extend = true;
    mixed.upper_bits = 0x2000;
    Presence in_two_blocks;
    in_two_blocks.blocks = std::vector<uint64_t>{1, 3};
    mixed.bursts.push_back({.sigma = 400, .presence = in_two_blocks});
    mixed.combs.push_back(
        {.fundamental_mhz = 0.5, .first = 29, .count = 5, .amplitude = 6, .slope_db = -2});
    mixed.tones.push_back({.mhz = 6.1, .amplitude = 20});
    EXPECT_EQ(hash_of(tones, 2, 6), 0xa063ff3517857433ull);
    EXPECT_EQ(hash_of(tones, 1, 6), 0xa1132ec30c3db372ull);
    EXPECT_EQ(hash_of(mixed, 0, 6), 0x2d017b4baa8e99beull);
    EXPECT_EQ(hash_of(mixed, 2, 6), 0xa376a80f1deabbdcull);
    // an offset alone places nothing and changes nothing
    mixed.offset_mhz = 8;
    EXPECT_EQ(hash_of(mixed, 0, 6), 0x2d017b4baa8e99beull);
}

// The shaped floor follows its slope and roll-offs (on the cable, 8 MHz
// above the converter's frequency) and keeps sigma's level at the band's
// start.
TEST(NoiseFeatures, TheFloorTakesItsSlopeAndRollOff) {
    NoiseModel white;
    white.seed = 3;
    white.sigma = 20;
    NoiseModel shaped = white;
    shaped.offset_mhz = 8;
    shaped.floor = FloorShape{};
    shaped.floor->slope_db_per_10mhz = -2;
    const double reference = power_near(white, 1, 12);
    // 12 and 28 MHz at the converter: 20 and 36 MHz on the cable
    EXPECT_NEAR(db(power_near(shaped, 1, 12) / reference), -2.4, 0.6);
    EXPECT_NEAR(db(power_near(shaped, 1, 28) / reference), -5.6, 0.6);

    shaped.floor =
        FloorShape{.slope_db_per_10mhz = 0, .rolloff_low_mhz = 12, .rolloff_high_mhz = 36};
    // second order at each edge: 10 log10(1 + (corner / f)^4) dB under the
    // band below the low corner, the same with f / corner above the high one
    EXPECT_NEAR(db(power_near(shaped, 1, 12) / reference), -0.9, 0.6);   // 20 MHz on the cable
    EXPECT_NEAR(db(power_near(shaped, 1, 4) / reference), -3.1, 0.6);    // 12 MHz: a corner
    EXPECT_NEAR(db(power_near(shaped, 1, 28) / reference), -3.1, 0.6);   // 36 MHz: a corner
    EXPECT_NEAR(db(power_near(shaped, 1, 1.5) / reference), -5.5, 0.8);  // 9.5 MHz
    EXPECT_NEAR(db(power_near(shaped, 1, 31) / reference), -3.8, 0.8);   // 39 MHz
    // the model's own words, the same again
    EXPECT_EQ(hash_of(shaped, 1, 2), hash_of(shaped, 1, 2));
}

// A broadcast band: count carriers on its channel grid (cable frequency
// less the offset at the converter), the strongest at the amplitude, the
// others within spread_db under it, each one's level moving from block to
// block with its audio.
TEST(NoiseFeatures, ABroadcastBandIsAClusterOfAmCarriers) {
    NoiseModel model;
    model.seed = 11;
    model.sigma = 1;
    model.offset_mhz = 8;
    model.broadcasts.push_back({.from_mhz = 20,
                                .to_mhz = 23,
                                .spacing_khz = 200,
                                .count = 5,
                                .amplitude = 200,
                                .spread_db = 6,
                                .depth = 0.5});
    std::vector<int> carriers;
    std::vector<double> mean(16, 0.0);
    std::vector<double> lowest(16, 1e9);
    std::vector<double> highest(16, 0.0);
    constexpr int kBlocks = 24;
    for (uint64_t block = 0; block < kBlocks; ++block) {
        const std::vector<double> samples = samples_of(model, 1, block);
        for (int channel = 0; channel < 16; ++channel) {
            const double level = amplitude_at(samples, 1, 12 + 0.2 * channel);
            mean[channel] += level / kBlocks;
            lowest[channel] = std::min(lowest[channel], level);
            highest[channel] = std::max(highest[channel], level);
        }
    }
    double strongest = 0;
    for (int channel = 0; channel < 16; ++channel) {
        if (mean[channel] > 20) {
            carriers.push_back(channel);
            strongest = std::max(strongest, mean[channel]);
            // within spread_db under the amplitude, its audio at depth 0.5
            EXPECT_GT(mean[channel], 200 * 0.5 * 0.6) << channel;
            EXPECT_LT(highest[channel], 200 * 1.5 * 1.05) << channel;
            EXPECT_GT(highest[channel] - lowest[channel], 30) << channel;
        } else {
            EXPECT_LT(mean[channel], 8) << channel;  // an empty channel
        }
    }
    EXPECT_EQ(carriers.size(), 5u);
    EXPECT_NEAR(strongest, 200, 40);
    // between two channels nothing
    EXPECT_LT(amplitude_at(samples_of(model, 1, 0), 1, 12.1 + 0.2 * carriers[0]), 20);

    // a band below the band plan's start never reaches the converter
    model.broadcasts[0].from_mhz = 0.531;
    model.broadcasts[0].to_mhz = 1.602;
    model.broadcasts[0].spacing_khz = 9;
    model.broadcasts[0].count = 12;
    const std::vector<double> samples = samples_of(model, 1, 0);
    double power = 0;
    for (const double sample : samples) {
        power += sample * sample;
    }
    EXPECT_LT(power / static_cast<double>(samples.size()), 2.0);
    // with no offset, medium wave lies at its own frequencies
    model.offset_mhz = 0;
    double ingress = 0;
    for (double mhz = 0.531; mhz <= 1.602; mhz += 0.009) {
        ingress = std::max(ingress, amplitude_at(samples_of(model, 1, 0), 1, mhz));
    }
    EXPECT_GT(ingress, 100);
}

// A tone fades slowly (a raised cosine of fade_db over fade_blocks) and
// drifts by drift_hz_per_block from block to block.
TEST(NoiseFeatures, TonesFadeAndDriftOverBlocks) {
    NoiseModel model;
    model.seed = 5;
    model.sigma = 1;
    model.tones.push_back({.mhz = 10, .amplitude = 400, .fade_db = 10, .fade_blocks = 32});
    double most = -100;
    double least = 100;
    double previous = 0;
    double largest_step = 0;
    for (uint64_t block = 0; block < 32; ++block) {
        const double level =
            20 * std::log10(amplitude_at(samples_of(model, 1, block), 1, 10) / 400);
        most = std::max(most, level);
        least = std::min(least, level);
        if (block > 0) {
            largest_step = std::max(largest_step, std::abs(level - previous));
        }
        previous = level;
    }
    EXPECT_GT(most, -0.3);
    EXPECT_LT(most, 0.2);
    EXPECT_LT(least, -9.5);
    EXPECT_GT(least, -10.3);
    EXPECT_LT(largest_step, 1.5);  // slowly, not on and off

    model.tones[0] = {.mhz = 10, .amplitude = 400, .drift_hz_per_block = 10000};
    EXPECT_NEAR(amplitude_at(samples_of(model, 1, 0), 1, 10), 400, 10);
    EXPECT_NEAR(amplitude_at(samples_of(model, 1, 100), 1, 11), 400, 10);
    EXPECT_LT(amplitude_at(samples_of(model, 1, 100), 1, 10), 10);
}

// A hump raises the noise between its edges (on the cable) by level_db over
// the white floor and leaves the rest alone.
TEST(NoiseFeatures, AHumpRaisesTheNoiseOverItsBand) {
    NoiseModel white;
    white.seed = 9;
    white.sigma = 10;
    NoiseModel model = white;
    model.offset_mhz = 8;
    model.humps.push_back({.from_mhz = 18, .to_mhz = 24, .level_db = 10});
    const double reference = power_near(white, 1, 13);
    EXPECT_NEAR(db(power_near(model, 1, 13) / reference), 10, 0.8);  // 21 MHz on the cable
    EXPECT_NEAR(db(power_near(model, 1, 25) / reference), 0, 0.8);   // 33 MHz
    EXPECT_NEAR(db(power_near(model, 1, 5) / reference), 0, 0.8);    // 13 MHz
    // in some blocks only
    model.humps[0].presence.blocks = std::vector<uint64_t>{1};
    EXPECT_NEAR(db(power_near(model, 1, 13, 1) / reference), 0, 1.5);
}

// The keys as a description writes them, their limits, and the mistakes a
// description may make, each with a message.
TEST(NoiseFeatures, ADescriptionAsksForThemAndItsMistakesAreNamed) {
    const auto description = [](const std::string& noise) {
        return R"({"devices": [{"mac": "00:0e:5c:00:00:01", "hw_cfg": 674, "noise": )" + noise +
               "}]}";
    };
    const DescriptionResult read = read_description(description(R"({
        "seed": 4, "sigma": 3, "dc": 1, "offset_mhz": 8,
        "floor": {"slope_db_per_10mhz": -2, "rolloff_low_mhz": 10, "rolloff_high_mhz": 46},
        "tones": [{"mhz": 13.56, "amplitude": 40, "fade_db": 6, "fade_blocks": 20,
                   "drift_hz_per_block": 50}],
        "broadcasts": [{"from_mhz": 0.531, "to_mhz": 1.602, "spacing_khz": 9, "count": 12,
                        "amplitude": 30, "spread_db": 10, "depth": 0.4, "duty": 0.9}],
        "humps": [{"from_mhz": 30, "to_mhz": 34, "level_db": 6}]})"),
                                                    "net.json");
    ASSERT_TRUE(read.network) << read.error;
    const NoiseModel& noise = read.network->devices[0].noise;
    EXPECT_EQ(noise.offset_mhz, 8);
    ASSERT_TRUE(noise.floor);
    EXPECT_EQ(noise.floor->slope_db_per_10mhz, -2);
    EXPECT_EQ(noise.floor->rolloff_low_mhz, 10);
    EXPECT_EQ(noise.floor->rolloff_high_mhz, 46);
    EXPECT_EQ(noise.tones.at(0).fade_db, 6);
    EXPECT_EQ(noise.tones.at(0).fade_blocks, 20);
    EXPECT_EQ(noise.tones.at(0).drift_hz_per_block, 50);
    ASSERT_EQ(noise.broadcasts.size(), 1u);
    EXPECT_EQ(noise.broadcasts[0].count, 12u);
    EXPECT_EQ(noise.broadcasts[0].spacing_khz, 9);
    EXPECT_EQ(noise.broadcasts[0].presence.duty, 0.9);
    ASSERT_EQ(noise.humps.size(), 1u);
    EXPECT_EQ(noise.humps[0].level_db, 6);

    const std::string humps_beyond_the_limit = [] {
        std::string humps = R"({"offset_mhz": 8, "humps": [)";
        for (uint32_t h = 0; h <= kMostHumps; ++h) {
            humps += h > 0 ? ", " : "";
            humps += R"({"from_mhz": 10, "to_mhz": 12, "level_db": 3})";
        }
        return humps + "]}";
    }();
    struct Case {
        std::string noise;
        const char* problem;
    };
    for (
        const Case& c : std::vector<Case>{
            {R"({"humps": [{"from_mhz": 10, "to_mhz": 12, "level_db": 3}]})",
             "devices[0].noise: needs \"offset_mhz\" (the band plan's frequency offset, 8 for "
             "hw_cfg 674)"},
            {R"({"offset_mhz": 8, "floor": {"tilt": 1}})",
             "devices[0].noise.floor: unknown key \"tilt\""},
            {R"({"offset_mhz": 8, "floor": {"rolloff_low_mhz": 40, "rolloff_high_mhz": 12}})",
             "\"rolloff_low_mhz\" must lie below \"rolloff_high_mhz\""},
            {R"({"offset_mhz": 8, "floor": {"slope_db_per_10mhz": 80}})",
             "floor.slope_db_per_10mhz: must be from -20 to 20"},
            {R"({"tones": [{"mhz": 5, "fade_db": 6}]})",
             "tones[0]: give \"fade_db\" and \"fade_blocks\" together"},
            {R"({"tones": [{"mhz": 5, "fade_db": 6, "fade_blocks": 0}]})",
             "tones[0].fade_blocks: must be from 1 to"},
            {R"({"offset_mhz": 0, "broadcasts": [{"from_mhz": 0.531, "to_mhz": 0.6, "count": 9}]})",
             "broadcasts[0].count: is more than the 8 channels"},
            {R"({"offset_mhz": 0, "broadcasts": [{"from_mhz": 2, "to_mhz": 1}]})",
             "\"from_mhz\" must not lie above \"to_mhz\""},
            {R"({"offset_mhz": 0, "broadcasts": [{"to_mhz": 1}]})",
             "needs \"from_mhz\" and \"to_mhz\""},
            {R"({"offset_mhz": 0, "broadcasts": [{"from_mhz": 0, "to_mhz": 900, "spacing_khz": 1}]})",
             "spans more than 100000 channels"},
            {R"({"offset_mhz": 0, "broadcasts": [{"from_mhz": 0, "to_mhz": 40, "count": 200},
                                                  {"from_mhz": 0, "to_mhz": 40, "count": 200}]})",
             "broadcasts: hold more than 300 carriers in all"},
            {R"({"offset_mhz": 8, "humps": [{"from_mhz": 10, "to_mhz": 12}]})",
             "humps[0]: needs \"level_db\""},
            {R"({"offset_mhz": 8, "humps": [{"from_mhz": 10, "to_mhz": 12, "level_db": 99}]})",
             "humps[0].level_db: must be from 0 to 60"},
            {humps_beyond_the_limit, "humps: holds 5 humps; at most 4 are allowed"},
            {R"({"axis": "cable", "tones": [{"mhz": 21.56}]})",
             "devices[0].noise: needs \"offset_mhz\""},
            {R"({"axis": "sky", "offset_mhz": 8})",
             "devices[0].noise.axis: must be \"cable\" or \"converter\""},
            {R"({"axis": 1, "offset_mhz": 8})", "noise.axis: must be"},
        }) {
        const DescriptionResult result = read_description(description(c.noise), "net.json");
        EXPECT_FALSE(result.network) << c.noise;
        EXPECT_THAT(result.error, HasSubstr(c.problem)) << c.noise;
    }
}

// Tones and combs placed on the cable ("axis": "cable") reach the
// converter less the band plan's offset: the same words as the same
// sources given at the converter; what lies below the offset is left out.
TEST(NoiseFeatures, TonesAndCombsOnTheCableReachTheConverterLessTheOffset) {
    const auto noise_of = [](const std::string& noise) {
        const DescriptionResult read = read_description(
            R"({"devices": [{"mac": "00:0e:5c:00:00:01", "hw_cfg": 674, "noise": )" + noise + "}]}",
            "net.json");
        EXPECT_TRUE(read.network) << read.error;
        return read.network ? read.network->devices[0].noise : NoiseModel{};
    };
    const NoiseModel on_cable =
        noise_of(R"({"seed": 7, "sigma": 3, "axis": "cable", "offset_mhz": 8,
        "tones": [{"mhz": 22.5, "amplitude": 40}, {"mhz": 5, "amplitude": 40}],
        "combs": [{"fundamental_mhz": 0.5, "first": 45, "count": 5, "amplitude": 6}]})");
    const NoiseModel at_converter = noise_of(R"({"seed": 7, "sigma": 3,
        "tones": [{"mhz": 14.5, "amplitude": 40}],
        "combs": [{"fundamental_mhz": 0.5, "first": 29, "count": 5, "amplitude": 6}]})");
    ASSERT_EQ(on_cable.tones.size(), 1u);  // 5 MHz lies below the offset
    EXPECT_EQ(on_cable.tones[0].mhz, 14.5);
    for (const uint8_t chip_id : {1, 2}) {
        EXPECT_EQ(samples_of(on_cable, chip_id, 3), samples_of(at_converter, chip_id, 3));
    }
    // a comb's lines below the offset: left out, the others where they lie
    const NoiseModel straddling = noise_of(R"({"seed": 7, "sigma": 0, "axis": "cable",
        "offset_mhz": 8, "combs": [{"fundamental_mhz": 1, "first": 6, "count": 4, "amplitude": 100}]})");
    // lines at 6, 7, 8 and 9 MHz on the cable: at -2 and -1 MHz (left out,
    // else they would read at 2 and 1), 0 and 1 MHz at the converter
    const std::vector<double> words = samples_of(straddling, 1, 0);
    EXPECT_LT(amplitude_at(words, 1, 2.0), 1);
    EXPECT_NEAR(amplitude_at(words, 1, 1.0), 100, 1);
}

}  // namespace
