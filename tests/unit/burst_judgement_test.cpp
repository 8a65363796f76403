// Bursts are judged on what is broadband: a strong carrier, steady or
// coming and going, neither makes bursts of its blocks nor hides the
// bursts beside it, and bursts of +7 dB or more are found in their exact
// blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "known_noise.h"
#include "record_analysis.h"

namespace {

// The floor of a station of known content with the default sigma, in
// dBm/Hz on a line.
constexpr double kFloor = -165.4;

RecordReport judged(const KnownStation& station, MeasurementSet& set) {
    std::vector<RecordReport> reports;
    std::string reason;
    testing::internal::CaptureStdout();
    const bool read = judge_known_stations({station}, set, {}, reports, reason);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(read) << reason;
    return reports.empty() ? RecordReport{} : reports[0];
}

KnownStation station_of(uint32_t seed) {
    KnownStation station;
    station.mac = "00:0e:5c:00:08:" + std::to_string(10 + seed % 90);
    station.seed = seed;
    station.blocks = 32;
    return station;
}

// The added noise that lifts a block's floor by db.
double burst_sigma_for(double db, double floor_sigma) {
    return floor_sigma * std::sqrt(std::pow(10, db / 10) - 1);
}

// Blocks 0, step, 2 step, ... : count of them, from first.
std::vector<int> spread_blocks(int count, int first) {
    std::vector<int> blocks;
    for (int k = 0; k < count; ++k) {
        blocks.push_back((first + k * 32 / count) % 32);
    }
    return blocks;
}

std::vector<int> from_one(const std::vector<int>& blocks) {
    std::vector<int> numbers;
    for (const int block : blocks) {
        numbers.push_back(block + 1);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

TEST(BurstJudgement, AnIntermittentCarrierIsNoBurst) {
    uint32_t seed = 200;
    for (const double over : {30.0, 35.0, 45.0}) {
        for (const int count : {1, 2, 3, 5, 8, 12, 16}) {
            const std::vector<int> on = spread_blocks(count, count % 7);
            SCOPED_TRACE(testing::Message()
                         << "+" << over << " dB in " << count << " blocks, seed " << seed);
            KnownStation station = station_of(seed++);
            station.tones.push_back({12.0 + 0.3 * count, kFloor + over, on, {}});
            MeasurementSet set;
            const RecordReport report = judged(station, set);
            EXPECT_TRUE(report.block_findings.burst_blocks.empty());
            for (const SourceHint& hint : report.hints) {
                EXPECT_NE(hint.kind, HintKind::kImpulsive) << hint.text;
            }
            // it is the carrier that is named, intermittent, in its blocks
            ASSERT_FALSE(report.interferers.empty());
            const Interferer& carrier = report.interferers[0];
            EXPECT_NEAR(carrier.mhz, 12.0 + 0.3 * count + kKnownOffsetMhz, 0.07);
            EXPECT_EQ(carrier.kind, InterfererClass::kIntermittent);
            EXPECT_EQ(carrier.strong_blocks, from_one(on));
        }
    }
}

TEST(BurstJudgement, BurstsBesideASteadyCarrierAreFoundInTheirBlocks) {
    struct Case {
        double carrier_db;  // over the floor; 0: none
        double burst_db;    // the bursts lift the floor by this
        std::vector<int> blocks;
    };
    const std::vector<Case> cases = {
        {30, 10, {5, 17, 18}},   {40, 10, {0, 31}}, {40, 10, {9}},
        {45, 12, {2, 3, 4, 20}}, {0, 7, {3, 11}},   {0, 8, {0, 15, 30}},
        {0, 10, {22}},           {30, 7, {6, 26}},  {40, 7, {1, 12, 13}},
    };
    uint32_t seed = 300;
    for (const Case& c : cases) {
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(testing::Message() << "carrier +" << c.carrier_db << " dB, bursts +"
                                            << c.burst_db << " dB, seed " << seed);
            KnownStation station = station_of(seed++);
            if (c.carrier_db > 0) {
                station.tones.push_back({19.0, kFloor + c.carrier_db, {}, {}});
            }
            station.burst_blocks = c.blocks;
            station.burst_sigma = burst_sigma_for(c.burst_db, station.floor_sigma);
            MeasurementSet set;
            const RecordReport report = judged(station, set);
            EXPECT_EQ(report.block_findings.burst_blocks, from_one(c.blocks));
            EXPECT_NEAR(report.block_findings.burst_db, c.burst_db, 1.0);
            // the level the bursts lift the band to is the floor's, not the
            // carrier's
            EXPECT_NEAR(report.block_findings.burst_level, kFloor + c.burst_db, 1.0);
        }
    }
}

}  // namespace
