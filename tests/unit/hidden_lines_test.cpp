// Lines the average hides: a tone strong in a few blocks only is named from
// the blocks, with its blocks, and a record that passes on the average
// while such a line reaches over the mask is MARGINAL; noise alone names
// nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "known_noise.h"
#include "known_station_report.h"
#include "record_analysis.h"
#include "text_format.h"

namespace {

using testing::HasSubstr;

// The floor of a station of known content with the default sigma, in
// dBm/Hz on a line.
constexpr double kFloor = -165.4;

KnownStation station_of(uint32_t seed, int blocks) {
    KnownStation station;
    station.mac = "00:0e:5c:00:07:" + std::to_string(10 + seed % 90);
    station.seed = seed;
    station.blocks = blocks;
    return station;
}

// The interferer on the files' axis within a line of mhz (at the
// converter).
const Interferer* interferer_at(const RecordReport& report, double mhz) {
    for (const Interferer& interferer : report.interferers) {
        if (std::abs(interferer.mhz - (mhz + kKnownOffsetMhz)) <= 0.07) {
            return &interferer;
        }
    }
    return nullptr;
}

struct HiddenCase {
    double mhz;  // at the converter
    double over_floor_db;
    std::vector<int> blocks;  // from 0
};

TEST(HiddenLines, ToneInAFewBlocksIsNamedWithItsBlocks) {
    // at +20 dB in 3 of 32 blocks the average stands about 10 dB: named
    // by the average or by the blocks, always with its blocks
    const std::vector<HiddenCase> cases = {
        {10.0, 20, {3, 11, 30}}, {17.3125, 20, {0, 1, 2}},    {25.05, 20, {5, 19, 31}},
        {6.5, 22, {16}},         {14.0, 16, {7, 8, 9, 10}},   {21.9375, 20, {12, 24}},
        {30.0, 30, {4, 5}},      {12.4, 20, {2, 13, 22, 29}}, {9.1, 15, {0}},
        {27.5, 18, {31}},
    };
    uint32_t seed = 40;
    for (const HiddenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mhz << " MHz, +" << c.over_floor_db << " dB in "
                                        << c.blocks.size() << " blocks, seed " << seed);
        KnownStation station = station_of(seed++, 32);
        station.tones.push_back({c.mhz, kFloor + c.over_floor_db, c.blocks, {}});
        MeasurementSet set;
        const std::vector<RecordReport> reports = known_station_reports({station}, set);
        ASSERT_EQ(reports.size(), 1u);
        const RecordReport& report = reports[0];
        ASSERT_EQ(report.interferers.size(), 1u);
        const Interferer& line = report.interferers[0];
        EXPECT_NEAR(line.mhz, c.mhz + kKnownOffsetMhz, 0.07);
        EXPECT_EQ(line.kind, InterfererClass::kIntermittent);
        EXPECT_EQ(line.present_blocks, static_cast<int>(c.blocks.size()));
        std::vector<int> from_one;
        for (const int block : c.blocks) {
            from_one.push_back(block + 1);
        }
        EXPECT_EQ(line.strong_blocks, from_one);
        ASSERT_TRUE(line.present_level);
        // a tone off the lines loses up to 1.4 dB to the window
        EXPECT_NEAR(*line.present_level, kFloor + c.over_floor_db, 2.0);
        // on the average it is diluted by the blocks it is absent from
        const double diluted = 10 * std::log10(1 + (std::pow(10, c.over_floor_db / 10) - 1) *
                                                       static_cast<double>(c.blocks.size()) / 32);
        EXPECT_NEAR(line.height_db, diluted, 2.0);
        // named by the blocks when the average cannot name it
        if (diluted < 8.5) {
            EXPECT_TRUE(line.hidden);
        }
        EXPECT_TRUE(report.block_findings.burst_blocks.empty());
    }
}

TEST(HiddenLines, AToneOverTheMaskInTwoBlocksMakesTheRecordMarginal) {
    // at the mask (-150 dBm/Hz) the noise beside it takes its strongest
    // block over the mask or not: MARGINAL exactly when it does; 1 dB over
    // it always
    for (const double level : {-150.0, -149.0}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << level << " dBm/Hz, seed " << seed);
            KnownStation station = station_of(seed, 32);
            station.tones.push_back({20.0, level, {6, 21}, {}});
            MeasurementSet set;
            const RecordReport report = known_station_reports({station}, set)[0];
            EXPECT_LT(report.peak, -155);  // the average is far below the mask
            const Interferer* line = interferer_at(report, 20.0);
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(line->hidden);
            EXPECT_EQ(line->strong_blocks, (std::vector<int>{7, 22}));
            const double reaches = report.block_findings.max_level(line->line);
            EXPECT_NEAR(reaches, level, 1.5);
            if (reaches <= report.mask) {
                EXPECT_EQ(report.verdict, Verdict::kPass);
                continue;
            }
            EXPECT_EQ(report.verdict, Verdict::kMarginal);
            EXPECT_THAT(report.reason, HasSubstr(format_text(
                                           "the intermittent interferer at 28.0000 MHz "
                                           "reaches %.1f dBm/Hz in 2 of 32 blocks, over the mask",
                                           reaches)));
        }
    }
}

TEST(HiddenLines, LinesTheAverageNamesKeepTheirOwnWords) {
    // in 12 of 32 blocks the average names it: it is no hidden line, and
    // its skirt is not another one
    KnownStation station = station_of(3, 32);
    std::vector<int> blocks;
    for (int b = 0; b < 32; b += 3) {
        blocks.push_back(b);
    }
    station.tones.push_back({18.0, kFloor + 30, blocks, {}});
    MeasurementSet set;
    const RecordReport report = known_station_reports({station}, set)[0];
    ASSERT_EQ(report.interferers.size(), 1u);
    EXPECT_FALSE(report.interferers[0].hidden);
    EXPECT_EQ(report.interferers[0].strong_blocks.size(), 11u);
    EXPECT_EQ(report.interferers[0].kind, InterfererClass::kIntermittent);
    EXPECT_EQ(report.interferers[0].present_blocks, 11);
}

TEST(HiddenLines, NoiseAloneNamesNothing) {
    // white noise from 1 to 100 blocks, one station each; with the
    // converter's offset and a coloured floor
    for (int blocks = 1; blocks <= 100; ++blocks) {
        SCOPED_TRACE(blocks);
        KnownStation station = station_of(1000 + static_cast<uint32_t>(blocks), blocks);
        station.dc = blocks % 3 == 0 ? 1 : 0;
        station.tilt = blocks % 4 == 0 ? 0.5 : 0;
        MeasurementSet set;
        const RecordReport report = known_station_reports({station}, set)[0];
        ASSERT_EQ(report.block_findings.not_used, "");
        for (const Interferer& interferer : report.interferers) {
            ADD_FAILURE() << "interferer at " << interferer.mhz << " MHz, blocks "
                          << interferer.strong_blocks.size();
        }
        EXPECT_TRUE(report.block_findings.burst_blocks.empty());
        EXPECT_EQ(report.verdict, Verdict::kPass) << report.reason;
    }
}

}  // namespace
