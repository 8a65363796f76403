// The local floor on stations of known content: a dense comb is named
// line by line and hinted, and white or coloured noise with a converter
// offset raises no false interferer. The rates test prints what it
// measured; HPNA_RATE_STATIONS sets the stations per case (default 12).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "estimate_spread.h"
#include "known_noise.h"
#include "known_station_report.h"
#include "local_floor.h"
#include "record_analysis.h"

namespace {

constexpr double kFloorSigma = 1.5;

// The level (dBm/Hz) of the floor of kFloorSigma: a density of 2 sigma^2 / fs.
double floor_level() {
    return 10 * std::log10(2 * kFloorSigma * kFloorSigma / (kKnownSamplingMhz * 1e6)) -
           kKnownCalibrationDb;
}

KnownStation station_of(uint32_t seed, int blocks) {
    KnownStation station;
    station.mac = "00:0e:5c:00:00:31";
    station.seed = seed;
    station.blocks = blocks;
    station.floor_sigma = kFloorSigma;
    return station;
}

int rate_stations() {
    const char* text = std::getenv("HPNA_RATE_STATIONS");
    const int count = text == nullptr ? 0 : std::atoi(text);
    return count > 0 ? count : 12;
}

// Named on its line, or on the nearer of the two it falls between.
bool named(const RecordReport& report, double mhz) {
    for (const Interferer& interferer : report.interferers) {
        if (std::abs(interferer.mhz - mhz) < 0.0625 / 2 + 1e-6) {
            return true;
        }
    }
    return false;
}

TEST(LocalFloor, LiftIsZeroForExactLevelsAndGrowsWithTheSpread) {
    EXPECT_EQ(quantile_lift_db(std::numeric_limits<double>::infinity(), 17), 0);
    const double few = quantile_lift_db(5, 17);
    const double many = quantile_lift_db(160, 17);
    EXPECT_GT(few, many);
    EXPECT_GT(many, 0);
    EXPECT_LT(few, 6);
}

// At one block a line and its floor stray so far by chance that the
// threshold alone would name one station in a few hundred; the middle
// line (half the sampling rate) holds half the degrees of freedom and
// strays further. From 8 blocks chance stays far under 10 dB.
TEST(LocalFloor, ChanceHeightLiesOverTheThresholdAtFewBlocksOnly) {
    const double one_block = dof_per_block(2048);
    const double line = chance_height_db(one_block, one_block, 511);
    const double middle = chance_height_db(one_block, one_block / 2, 511);
    EXPECT_GT(line, 11.5);
    EXPECT_LT(line, 12.5);
    EXPECT_GT(middle, line + 1);
    EXPECT_LT(chance_height_db(4 * one_block, 4 * one_block, 511), 10);
    EXPECT_EQ(chance_height_db(8 * one_block, 8 * one_block, 511), 0);
    EXPECT_EQ(chance_height_db(std::numeric_limits<double>::infinity(), 1, 511), 0);
    // more lines, more chances
    EXPECT_GT(chance_height_db(one_block, one_block, 2000), line);
}

// Stations at -R 1 that the threshold alone named falsely: the middle
// line 11.4 dB over its floor, a line 10.3 dB over it near the floor's
// lowest part (a falling floor with an offset, as the rates program makes
// them); and tones that stand clear of chance at one block are still named.
TEST(LocalFloor, OneBlockNamesWhatStandsBeyondChanceOnly) {
    struct Case {
        uint32_t seed;
        double tone_db;  // over the floor; 0: none
        bool named;
    };
    const Case cases[] = {{5000600, 0, false}, {5000725, 0, false}, {5000105, 0, false},
                          {7100, 16, true},    {7101, 16, true},    {7102, 20, true}};
    for (const Case& c : cases) {
        KnownStation station;
        station.mac = "00:0e:5c:00:01:00";
        station.seed = c.seed;
        station.blocks = 1;
        station.dc = 1;
        station.tilt = 0.5;
        station.band_start_mhz = 0;
        const double mhz = 17.0;
        if (c.tone_db > 0) {
            station.tones.push_back({mhz, floor_level() + c.tone_db, {}, {}});
        }
        MeasurementSet set;
        const RecordReport r = known_station_report(station, set);
        EXPECT_EQ(r.interferers.empty(), !c.named) << "seed " << c.seed;
        if (c.named) {
            EXPECT_TRUE(named(r, kKnownOffsetMhz + mhz)) << "seed " << c.seed;
        }
    }
}

struct CombCase {
    const char* name;
    double first_mhz;  // at the converter
    int lines;
    double spacing_mhz;
    int blocks;
};

class DenseComb : public testing::TestWithParam<CombCase> {};

// Every line of the comb named, with its level over the floor it stands
// on, and the comb hinted with all of them, at +15 to +25 dB.
TEST_P(DenseComb, EveryLineIsNamedAndTheCombHinted) {
    const CombCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        KnownStation station = station_of(seed, c.blocks);
        for (int k = 0; k < c.lines; ++k) {
            const double height = 15 + 10.0 * k / std::max(1, c.lines - 1);
            station.tones.push_back(
                {c.first_mhz + k * c.spacing_mhz, floor_level() + height, {}, {}});
        }
        MeasurementSet set;
        const RecordReport r = known_station_report(station, set);
        for (int k = 0; k < c.lines; ++k) {
            const double mhz = kKnownOffsetMhz + c.first_mhz + k * c.spacing_mhz;
            EXPECT_TRUE(named(r, mhz)) << c.name << " seed " << seed << ": line " << mhz;
        }
        bool comb = false;
        for (const SourceHint& hint : r.hints) {
            comb = comb || (hint.kind == HintKind::kComb &&
                            hint.lines_mhz.size() == static_cast<std::size_t>(c.lines));
        }
        EXPECT_TRUE(comb) << c.name << " seed " << seed;
        EXPECT_EQ(r.interferers.size(), static_cast<std::size_t>(c.lines)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Combs, DenseComb,
    testing::Values(CombCase{"eight_on_lines", 10, 8, 0.25, 32},
                    CombCase{"six_on_lines", 20, 6, 0.25, 32},
                    CombCase{"eight_few_blocks", 10, 8, 0.25, 4},
                    CombCase{"eight_a_quarter_line_off", 12.015625, 8, 0.25, 32},
                    CombCase{"twelve_at_half_a_mhz", 6, 12, 0.5, 16}),
    [](const testing::TestParamInfo<CombCase>& info) { return std::string(info.param.name); });

struct FloorCase {
    const char* name;
    double tilt;
    double dc;
    int blocks;
};

// False interferers (and hints) on noise alone; printed as a rate.
TEST(LocalFloor, NoiseAloneRaisesNoInterfererMeasured) {
    const FloorCase cases[] = {{"white, -R 1", 0, 0, 1},
                               {"white, -R 4", 0, 0, 4},
                               {"white, -R 32", 0, 0, 32},
                               {"tilted 0.5, 1 LSB offset, -R 1", 0.5, 1, 1},
                               {"white, 1 LSB offset, -R 16", 0, 1, 16},
                               {"tilted 0.6, 1 LSB offset, -R 4", 0.6, 1, 4},
                               {"tilted -0.6, 2 LSB offset, -R 16", -0.6, 2, 16},
                               {"tilted 0.9, 1 LSB offset, -R 32", 0.9, 1, 32}};
    const int stations = rate_stations();
    for (const FloorCase& c : cases) {
        int false_interferers = 0;
        int false_hints = 0;
        int false_wideband = 0;
        for (int s = 0; s < stations; ++s) {
            KnownStation station = station_of(static_cast<uint32_t>(1000 + s), c.blocks);
            station.tilt = c.tilt;
            station.dc = c.dc;
            station.band_start_mhz = 0;
            MeasurementSet set;
            const RecordReport r = known_station_report(station, set);
            false_interferers += static_cast<int>(r.interferers.size());
            false_hints += static_cast<int>(r.hints.size());
            false_wideband += static_cast<int>(r.wideband.size());
        }
        std::printf("[ rate     ] %s: %d false interferers, %d hints, %d wideband in %d stations\n",
                    c.name, false_interferers, false_hints, false_wideband, stations);
        EXPECT_EQ(false_interferers, 0) << c.name;
        EXPECT_EQ(false_hints, 0) << c.name;
        EXPECT_EQ(false_wideband, 0) << c.name;
    }
}

// Dense combs (0.25 MHz, 8 lines, +15 to +25 dB) and single tones
// (+12 dB, -R 32): how often each line is named, and the tones' levels.
TEST(LocalFloor, CombAndToneDetectionMeasured) {
    const int stations = rate_stations();
    int comb_lines = 0;
    int comb_named = 0;
    int comb_hinted = 0;
    int tones_named = 0;
    double worst_level_error = 0;
    double level_error_sum = 0;
    for (int s = 0; s < stations; ++s) {
        KnownStation comb = station_of(static_cast<uint32_t>(2000 + s), 16);
        // on every line of a span, on a line or a quarter line off it
        const double first = 6 + 0.0625 * (s % 40) + (s % 2 == 0 ? 0 : 0.015625);
        for (int k = 0; k < 8; ++k) {
            comb.tones.push_back(
                {first + 0.25 * k, floor_level() + 15 + 10 * ((k + s) % 8) / 7.0, {}, {}});
        }
        MeasurementSet comb_set;
        const RecordReport r = known_station_report(comb, comb_set);
        for (const KnownTone& tone : comb.tones) {
            ++comb_lines;
            comb_named += named(r, kKnownOffsetMhz + tone.mhz) ? 1 : 0;
        }
        for (const SourceHint& hint : r.hints) {
            comb_hinted += hint.kind == HintKind::kComb && hint.lines_mhz.size() == 8 ? 1 : 0;
        }
        KnownStation tone = station_of(static_cast<uint32_t>(3000 + s), 32);
        const double mhz = 6 + 0.0625 * (s % 300);
        tone.tones.push_back({mhz, floor_level() + 12, {}, {}});
        MeasurementSet tone_set;
        const RecordReport t = known_station_report(tone, tone_set);
        for (const Interferer& interferer : t.interferers) {
            if (std::abs(interferer.mhz - (kKnownOffsetMhz + mhz)) < 1e-6) {
                ++tones_named;
                // the line holds the tone and the floor's noise
                const double expected = 10 * std::log10(std::pow(10, (floor_level() + 12) / 10) +
                                                        std::pow(10, floor_level() / 10));
                worst_level_error =
                    std::max(worst_level_error, std::abs(interferer.level - expected));
                level_error_sum += std::abs(interferer.level - expected);
            }
        }
    }
    std::printf(
        "[ rate     ] dense comb 0.25 MHz, 8 lines, +15..+25 dB, -R 16: %d of %d lines "
        "named, comb hinted with all 8 at %d of %d stations\n",
        comb_named, comb_lines, comb_hinted, stations);
    const double mean_level_error = level_error_sum / std::max(tones_named, 1);
    std::printf(
        "[ rate     ] tone +12 dB, -R 32: named at %d of %d stations, level off by %.2f dB "
        "on average, %.2f at most\n",
        tones_named, stations, mean_level_error, worst_level_error);
    EXPECT_GE(comb_named, comb_lines * 97 / 100);
    EXPECT_GE(comb_hinted, stations * 9 / 10);
    EXPECT_GE(tones_named, stations * 95 / 100);
    // the line's level holds the floor's noise beside the tone: its
    // chance, not the floor's estimate
    EXPECT_LT(mean_level_error, 0.3);
    EXPECT_LT(worst_level_error, 1.0);
}

}  // namespace
