// What the report says of the noise beyond the verdict, from files written
// as the measurement writes them: the blocks one by one (steady and
// intermittent interferers, bursts, max and min hold), the hints at the
// source, and the stations of a visit side by side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "block_findings.h"
#include "known_noise.h"
#include "measurement_files.h"
#include "measurement_lines.h"
#include "measurement_records.h"
#include "network_interferers.h"
#include "radio_bands.h"
#include "record_analysis.h"
#include "source_hints.h"
#include "spectrum.h"

namespace {

using testing::HasSubstr;

constexpr int kSamples = kKnownSamples;

using Station = KnownStation;

// A station of the floor alone, bursts in the blocks given.
Station station_of(std::string mac, uint32_t seed, int blocks, std::vector<int> burst_blocks = {},
                   double burst_sigma = 0) {
    Station station;
    station.mac = std::move(mac);
    station.seed = seed;
    station.blocks = blocks;
    station.burst_blocks = std::move(burst_blocks);
    station.burst_sigma = burst_sigma;
    return station;
}

// The station's spectrum and samples files, as the measurement writes
// them, read into set.
void measure(const Station& station, MeasurementSet& set, const BlockReading& reading = {}) {
    std::string reason;
    testing::internal::CaptureStdout();
    const bool read = read_known_station(station, set, reading, reason);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(read) << reason;
}

const Interferer* interferer_near(const RecordReport& report, double mhz) {
    for (const Interferer& interferer : report.interferers) {
        if (std::abs(interferer.mhz - mhz) <= 0.07) {
            return &interferer;
        }
    }
    return nullptr;
}

const SourceHint* hint_of(const RecordReport& report, HintKind kind) {
    for (const SourceHint& hint : report.hints) {
        if (hint.kind == kind) {
            return &hint;
        }
    }
    return nullptr;
}

std::vector<RecordReport> report_on(const std::vector<Station>& stations, MeasurementSet& set,
                                    AnalysisSettings settings = {}) {
    for (const Station& station : stations) {
        measure(station, set, block_reading_for(settings));
    }
    return analyse_set(set, settings);
}

TEST(NoiseDiagnosis, SteadyAndIntermittentInterferersByTheirBlocks) {
    // 11 dB over a floor of about -165 dBm/Hz: steady; in 4 of 32 blocks,
    // 20 dB over it when there (9 dB less on the average): intermittent,
    // and over the mask in those blocks while the average passes
    Station station = station_of("00:0e:5c:00:00:31", 7, 32);
    station.tones.push_back({10.0, -154.0, {}, {}});
    station.tones.push_back({20.0, -145.0, {3, 11, 12, 30}, {}});
    MeasurementSet set;
    const std::vector<RecordReport> reports = report_on({station}, set);
    ASSERT_EQ(reports.size(), 1u);
    const RecordReport& report = reports[0];
    ASSERT_EQ(report.block_findings.not_used, "");
    EXPECT_EQ(report.block_findings.blocks, 32);
    EXPECT_NEAR(report.floor, -165.4, 1.0);

    const Interferer* steady = interferer_near(report, 18.0);
    ASSERT_NE(steady, nullptr);
    EXPECT_EQ(steady->kind, InterfererClass::kSteady);
    EXPECT_EQ(steady->present_blocks, 32);
    const Interferer* intermittent = interferer_near(report, 28.0);
    ASSERT_NE(intermittent, nullptr);
    EXPECT_EQ(intermittent->kind, InterfererClass::kIntermittent);
    EXPECT_EQ(intermittent->present_blocks, 4);
    ASSERT_TRUE(intermittent->present_level);
    EXPECT_NEAR(*intermittent->present_level, -145.0, 1.5);
    EXPECT_NEAR(intermittent->level, -154.0, 1.5);  // diluted by 32 / 4

    // passes on the average, not in its blocks
    EXPECT_GT(report.margin_db, 3);
    EXPECT_EQ(report.verdict, Verdict::kMarginal);
    EXPECT_THAT(report.reason, HasSubstr("the intermittent interferer at 28.0000 MHz reaches"));
    EXPECT_THAT(report.reason, HasSubstr("in 4 of 32 blocks, over the mask"));

    // the holds bracket the average, and the tone's blocks show in the max
    const std::size_t line = intermittent->line;
    ASSERT_EQ(report.block_findings.lines(), 1024u);
    for (std::size_t j = 0; j < 1024; ++j) {
        ASSERT_LE(report.block_findings.min_level(j), report.record->points[j].level + 1e-3);
        ASSERT_GE(report.block_findings.max_level(j), report.record->points[j].level - 1e-3);
    }
    EXPECT_NEAR(report.block_findings.max_level(line), -145, 3);
    EXPECT_TRUE(report.block_findings.burst_blocks.empty());
}

TEST(NoiseDiagnosis, PresenceInABlockIsRareForNoiseAndSureForAnInterferer) {
    // noise alone: a line stands out of its block's floor in about 2 blocks
    // of 1000; a tone 10.5 dB over the floor on the average, in nearly all
    Station station = station_of("00:0e:5c:00:00:35", 13, 64);
    station.tones.push_back({15.0, -155.0, {}, {}});
    MeasurementSet set;
    const std::vector<RecordReport> reports = report_on({station}, set);
    const BlockStatistics& blocks = set.samples[0].blocks;
    ASSERT_EQ(blocks.blocks, 64);
    const Interferer* tone = interferer_near(reports[0], 23.0);
    ASSERT_NE(tone, nullptr);
    EXPECT_NEAR(tone->height_db, 10.5, 1.5);
    EXPECT_EQ(tone->kind, InterfererClass::kSteady);
    EXPECT_GE(tone->present_blocks, 63);
    double noise_presence = 0;
    int noise_lines = 0;
    for (std::size_t j = 64; j <= 512; ++j) {
        if (j + 4 < tone->line || j > tone->line + 4) {
            noise_presence += blocks.present_blocks[j];
            ++noise_lines;
        }
    }
    EXPECT_LT(noise_presence / noise_lines / 64, 0.005);
}

TEST(NoiseDiagnosis, BurstsAreImpulsiveEvenWhenTheAveragePasses) {
    // 2 of 32 blocks about 18 dB louder over the whole band: the average
    // rises about 7 dB and passes; those blocks lie over the mask
    Station station = station_of("00:0e:5c:00:00:32", 9, 32, {2, 9}, 12.4);
    MeasurementSet set;
    const std::vector<RecordReport> reports = report_on({station}, set);
    ASSERT_EQ(reports.size(), 1u);
    const RecordReport& report = reports[0];
    const BlockFindings& blocks = report.block_findings;
    EXPECT_EQ(blocks.burst_blocks, (std::vector<int>{3, 10}));  // counted from 1
    EXPECT_NEAR(blocks.burst_db, 18.4, 1.0);
    EXPECT_GT(blocks.burst_level, -150);
    EXPECT_GT(report.margin_db, 3);
    EXPECT_EQ(report.verdict, Verdict::kMarginal);
    EXPECT_THAT(report.reason, HasSubstr("bursts in 2 of 32 blocks lift the band to"));
    const SourceHint* hint = hint_of(report, HintKind::kImpulsive);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text, "impulsive: appliances, dimmers, motors? look for them near the outlet");

    // a burst of 5 dB is no burst; without the blocks there is none either
    Station mild =
        station_of("00:0e:5c:00:00:33", 9, 32, {2, 9}, 1.5 * std::sqrt(std::pow(10, 0.5) - 1));
    MeasurementSet mild_set;
    EXPECT_TRUE(report_on({mild}, mild_set)[0].block_findings.burst_blocks.empty());
    AnalysisSettings averages_only;
    averages_only.block_analysis = false;
    MeasurementSet plain_set;
    const RecordReport plain = report_on({station}, plain_set, averages_only)[0];
    EXPECT_EQ(plain.block_findings.blocks, 0);
    EXPECT_EQ(plain.verdict, Verdict::kPass);
}

TEST(NoiseDiagnosis, HintsAtTheSource) {
    Station station = station_of("00:0e:5c:00:00:34", 11, 8);
    // a comb every 0.25 MHz, weaker upwards, outside any radio band
    // (30.25-31.25 MHz on the files' axis)
    for (int k = 0; k < 5; ++k) {
        station.tones.push_back({22.25 + 0.25 * k, -130.0 - 2 * k, {}, {}});
    }
    // a carrier in the 19 m broadcast band (15.41 MHz on the axis)
    station.tones.push_back({7.41, -135.0, {}, {}});
    MeasurementSet set;
    const RecordReport report = report_on({station}, set)[0];
    const SourceHint* comb = hint_of(report, HintKind::kComb);
    ASSERT_NE(comb, nullptr);
    EXPECT_NEAR(comb->fundamental_mhz, 0.25, 1e-9);
    EXPECT_EQ(comb->lines_mhz.size(), 5u);
    EXPECT_THAT(comb->text, HasSubstr("comb every 0.250 MHz"));
    EXPECT_THAT(comb->text, HasSubstr("a switching power supply or motor drive?"));
    const SourceHint* radio = hint_of(report, HintKind::kRadio);
    ASSERT_NE(radio, nullptr);
    EXPECT_THAT(radio->text, HasSubstr("inside the 19 m broadcast band: radio ingress?"));
    const Interferer* carrier = interferer_near(report, 15.41);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->radio_band, "19 m broadcast");
    EXPECT_EQ(hint_of(report, HintKind::kImpulsive), nullptr);
}

TEST(NoiseDiagnosis, CombsAreEvenlySpacedRunsOfThreeOrMore) {
    struct Case {
        std::vector<double> frequencies;
        std::size_t lines;  // of the longest run; 0: no comb
        double spacing;
    };
    const Case cases[] = {
        {{20.25, 20.5, 20.75}, 3, 0.25},
        {{20.25, 20.5}, 0, 0},                           // two are no comb
        {{31.0, 30.5, 30.0, 12.0, 29.5}, 4, 0.5},        // in any order, a stray line apart
        {{20.0, 20.5625, 21.0}, 3, 0.5},                 // each within a line of its place
        {{20.0, 20.625, 21.0}, 0, 0},                    // not within a line
        {{20.0, 20.125, 20.25, 20.375}, 0, 0},           // closer than a quarter MHz
        {{14.0, 15.0, 17.0, 19.0, 21.0, 23.0}, 5, 2.0},  // the longest run wins
    };
    for (const Case& c : cases) {
        const std::vector<double> comb = longest_comb(c.frequencies);
        ASSERT_EQ(comb.size(), c.lines) << c.frequencies.front();
        if (c.lines > 0) {
            EXPECT_NEAR((comb.back() - comb.front()) / static_cast<double>(comb.size() - 1),
                        c.spacing, 0.07);
        }
    }
}

TEST(NoiseDiagnosis, RadioBandsOfTheTable) {
    struct Case {
        double mhz;
        const char* bands;
    };
    const Case cases[] = {
        {7.1, "40 m amateur"},
        {7.25, "40 m amateur and 41 m broadcast"},
        {7.3, "41 m broadcast"},  // the upper edge belongs to the next band
        {14.2, "20 m amateur"},
        {15.41, "19 m broadcast"},
        {21.45, "13 m broadcast"},
        {28.5, "10 m amateur"},
        {30.5, ""},
        {52.0, "Band I television broadcast and 6 m amateur"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(radio_bands_at(c.mhz), c.bands) << c.mhz;
    }
}

TEST(NoiseDiagnosis, CommonAndLocalInterferersOfAVisit) {
    // a broadcast carrier at three stations of four, at different heights;
    // a comb at one; a tone with its mirror image in the band at another;
    // bursts at the fourth
    std::vector<Station> stations;
    const double heights[] = {-128, -140, -134};
    for (int s = 0; s < 3; ++s) {
        Station station =
            station_of("00:0e:5c:00:00:4" + std::to_string(s), static_cast<uint32_t>(20 + s), 8);
        station.tones.push_back({7.41, heights[s], {}, {}});
        stations.push_back(station);
    }
    for (int k = 0; k < 4; ++k) {
        stations[1].tones.push_back({22.25 + 0.5 * k, -132.0, {}, {}});
    }
    stations[2].tones.push_back({30.0, -133.0, {}, {}});  // 38 MHz; its mirror at 42 MHz
    stations.push_back(station_of("00:0e:5c:00:00:43", 30, 8, {4}, 12.4));
    MeasurementSet set;
    const std::vector<RecordReport> reports = report_on(stations, set);
    ASSERT_EQ(reports.size(), 4u);
    const Interferer* mirrored = interferer_near(reports[2], 38.0);
    ASSERT_NE(mirrored, nullptr);
    ASSERT_TRUE(mirrored->mirror_mhz);
    EXPECT_NEAR(*mirrored->mirror_mhz, 42.0, 0.07);
    EXPECT_EQ(interferer_near(reports[2], 42.0), nullptr);

    const NetworkView view = network_view(reports);
    ASSERT_EQ(view.stations.size(), 4u);
    // the carrier, the comb as one entry, the mirrored tone
    ASSERT_EQ(view.interferers.size(), 3u);
    const NetworkInterferer& common = view.interferers.front();
    EXPECT_TRUE(common.common());
    EXPECT_NEAR(common.mhz, 15.41, 0.1);
    EXPECT_EQ(common.radio_band, "19 m broadcast");
    // the view carries its hints worded, for the writers to print as they are
    EXPECT_EQ(common.hint,
              "inside the 19 m broadcast band: radio ingress? check the shield and connectors of "
              "the drop");
    ASSERT_EQ(common.sightings.size(), 3u);
    // ranked by height, strongest first
    EXPECT_EQ(common.sightings[0].report->mac, "00:0e:5c:00:00:40");
    EXPECT_EQ(common.sightings[1].report->mac, "00:0e:5c:00:00:42");
    EXPECT_EQ(common.sightings[2].report->mac, "00:0e:5c:00:00:41");
    int locals = 0;
    int mirrors = 0;
    for (std::size_t g = 1; g < view.interferers.size(); ++g) {
        const NetworkInterferer& group = view.interferers[g];
        EXPECT_FALSE(group.common()) << group.mhz;
        locals += group.common() ? 0 : 1;
        mirrors += std::abs(group.mhz - 42.0) < 0.1 ? 1 : 0;
    }
    EXPECT_EQ(locals, static_cast<int>(view.interferers.size()) - 1);
    EXPECT_EQ(mirrors, 0);  // the mirror image is no interferer of its own
    const auto comb = std::find_if(view.interferers.begin(), view.interferers.end(),
                                   [](const NetworkInterferer& group) { return group.comb; });
    ASSERT_NE(comb, view.interferers.end());
    EXPECT_EQ(comb->sightings[0].report->mac, "00:0e:5c:00:00:41");
    EXPECT_EQ(comb->comb->lines_mhz.size(), 4u);
    EXPECT_NEAR(comb->comb->fundamental_mhz, 0.5, 0.01);
    ASSERT_EQ(view.impulsive.size(), 1u);
    EXPECT_EQ(view.impulsive[0]->mac, "00:0e:5c:00:00:43");
    EXPECT_EQ(view.impulsive_hint,
              "appliances, dimmers, motors near it? look for them near the outlet");

    // one station is no network
    const std::vector<RecordReport> one(reports.begin(), reports.begin() + 1);
    EXPECT_EQ(network_view(one).stations.size(), 1u);
}

TEST(NoiseDiagnosis, BlocksThatAreNotTheSpectrumsAreNotUsed) {
    // the samples of one station beside the spectrum of another
    Station first = station_of("00:0e:5c:00:00:51", 40, 4);
    Station second = station_of("00:0e:5c:00:00:51", 41, 4);
    MeasurementSet a;
    MeasurementSet b;
    measure(first, a);
    measure(second, b);
    a.samples = b.samples;
    const RecordReport report = analyse_set(a, {})[0];
    EXPECT_EQ(report.block_findings.blocks, 0);
    EXPECT_THAT(report.block_findings.not_used,
                HasSubstr("its samples record does not give its spectrum"));
    EXPECT_TRUE(is_judged(report.verdict));
    // nor do they lend their block count to the allowance for chance
    EXPECT_EQ(report.averages_from, AveragesFrom::kUnknown);
    EXPECT_EQ(report.blocks, 0);
    EXPECT_EQ(report.chance_over_mask_db, 0);

    // a line that is no sample stops the look at the blocks, not the verdict
    MeasurementSet broken;
    std::string reason;
    ASSERT_TRUE(parse_measurement_file(
        "visit/samples_51",
        "# type=samples, hw_cfg=674,hw_str=x, chip_id=1,version=1.2.3, mac=m\n0.0000001\nten\n",
        broken, reason));
    EXPECT_EQ(broken.samples[0].blocks.fault, "samples line 2 is not a sample of 12 bits");
}

TEST(NoiseDiagnosis, SampleLinesAsTheWriterPrintsThem) {
    for (const int count : {2048, 2560}) {
        for (int sample = -2048; sample <= 2047; ++sample) {
            std::string line = sample_line(static_cast<int16_t>(sample), count);
            line.pop_back();  // the newline
            int16_t read = 0;
            ASSERT_TRUE(parse_sample_line(line, count, read)) << line;
            ASSERT_EQ(read, sample) << line;
        }
    }
    int16_t read = 0;
    for (const char* bad : {"", "-", ".5", "1.0x", "1.0000001", "-1.1", "nan", "1e3"}) {
        EXPECT_FALSE(parse_sample_line(bad, 2048, read)) << bad;
    }
    EXPECT_TRUE(parse_sample_line("0.5\r", 2048, read));
    EXPECT_EQ(read, 1024);
}

// Samples lines are read in integers where that cannot differ from the
// rounding in doubles: any line, hand-made or cut, gives the sample (or the
// refusal) the doubles give.
TEST(NoiseDiagnosis, SampleLinesReadInIntegersAsInDoubles) {
    std::mt19937 random(20261213);
    for (int trial = 0; trial < 200000; ++trial) {
        const bool negative = random() % 2 == 0;
        const std::uint64_t whole = random() % 8 == 0 ? random() % 3000 : random() % 2;
        const int digits = static_cast<int>(random() % 16);
        std::string line = (negative ? "-" : "") + std::to_string(whole);
        std::uint64_t fraction = 0;
        double divisor = 1;
        if (digits > 0 || random() % 2 == 0) {
            line += '.';
        }
        for (int d = 0; d < digits; ++d) {
            const int digit = static_cast<int>(random() % 10);
            line += static_cast<char>('0' + digit);
            fraction = fraction * 10 + static_cast<std::uint64_t>(digit);
            divisor *= 10;
        }
        for (const int count : {2048, 2560, 512, 20}) {
            int16_t expected = 0;
            int16_t read = 0;
            const bool expected_ok =
                sample_of_value(negative, whole, fraction, divisor, count, expected);
            ASSERT_EQ(parse_sample_text(line, count, read), expected_ok) << line << " x " << count;
            if (expected_ok) {
                ASSERT_EQ(read, expected) << line << " x " << count;
            }
        }
    }
    // ties, read in doubles: half a step rounds away from zero
    int16_t read = 0;
    ASSERT_TRUE(parse_sample_text("0.000244140625", 2048, read));
    EXPECT_EQ(read, 1);
    ASSERT_TRUE(parse_sample_text("-0.000244140625", 2048, read));
    EXPECT_EQ(read, -1);
    // the edges of 12 bits
    EXPECT_TRUE(parse_sample_text("-1.0000000", 2048, read));
    EXPECT_EQ(read, -2048);
    EXPECT_FALSE(parse_sample_text("1.0000000", 2048, read));
    EXPECT_FALSE(parse_sample_text("-1.0004", 2048, read));
}

}  // namespace
