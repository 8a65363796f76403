// The radio band table from 0 MHz, and the hints it gives on the files'
// axis, which is the frequency on the cable (the offset included).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "known_noise.h"
#include "radio_bands.h"
#include "record_analysis.h"
#include "source_hints.h"

namespace {

TEST(RadioBandTable, BandsBelowTheOldStartAndBetween) {
    struct Case {
        double mhz;
        const char* bands;
    };
    const Case cases[] = {
        {0.5, ""},
        {0.5265, "medium-wave broadcast"},
        {1.0, "medium-wave broadcast"},
        {1.6875, "medium-wave broadcast"},  // Region 2 reaches 1705 kHz
        {1.75, ""},
        {2.5, "2.5 MHz standard-frequency and time-signal"},
        {5.0, "60 m broadcast and 5 MHz standard-frequency and time-signal"},
        {10.0, "10 MHz standard-frequency and time-signal"},
        {10.0625, ""},
        {15.0, "15 MHz standard-frequency and time-signal"},
        {20.0, "20 MHz standard-frequency and time-signal"},
        {25.0, "25 MHz standard-frequency and time-signal"},
        {24.9375, "12 m amateur"},
        {26.9375, ""},
        {27.0, "11 m CB"},
        {27.375, "11 m CB"},
        {27.4375, ""},
        {1.8, "160 m amateur"},  // the table from 1.8 MHz stays as it was
        {7.25, "40 m amateur and 41 m broadcast"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(radio_bands_at(c.mhz), c.bands) << c.mhz;
    }
}

// The hint names the band at the files' frequency: the converter's
// frequency plus the offset, the frequency on the cable. A CB carrier at
// 27.0 MHz on the cable reaches the converter at 19.0 MHz (offset 8).
TEST(RadioBandTable, HintsLookAtTheFrequencyOnTheCable) {
    KnownStation station;
    station.mac = "00:0e:5c:00:02:01";
    station.seed = 3;
    station.blocks = 8;
    station.tones.push_back({27.0 - kKnownOffsetMhz, -135, {}, {}});
    station.tones.push_back({10.0 - kKnownOffsetMhz + 8, -135, {}, {}});  // 18 MHz: no band
    MeasurementSet set;
    std::string reason;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(read_known_station(station, set, block_reading_for({}), reason)) << reason;
    testing::internal::GetCapturedStdout();
    const RecordReport report = analyse_set(set, {}).at(0);
    ASSERT_EQ(report.interferers.size(), 2u);
    std::vector<std::string> radio;
    for (const SourceHint& hint : report.hints) {
        if (hint.kind == HintKind::kRadio) {
            radio.push_back(hint.text);
        }
    }
    EXPECT_THAT(radio, testing::ElementsAre("27.0000 MHz inside the 11 m CB band: radio ingress?"
                                            " check the shield and connectors of the drop"));
}

// A broadcast band comes in as a cluster of carriers: one hint for the
// band, naming its lines, in the order of the band's strongest line.
TEST(RadioBandTable, OneHintPerBandForAllItsLines) {
    RecordReport report;
    for (const auto& [mhz, level] : std::vector<std::pair<double, double>>{{21.5625, -130},
                                                                           {9.875, -134},
                                                                           {9.625, -136},
                                                                           {0.625, -137},
                                                                           {1.0, -138},
                                                                           {1.3125, -139},
                                                                           {0.75, -140},
                                                                           {23.0, -141}}) {
        Interferer& interferer = report.interferers.emplace_back();
        interferer.mhz = mhz;
        interferer.level = level;
    }
    add_source_hints(report);
    std::vector<std::string> texts;
    for (const SourceHint& hint : report.hints) {
        texts.push_back(hint.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "21.5625 MHz inside the 13 m broadcast band: radio ingress?"
                         " check the shield and connectors of the drop",
                         "9.6250, 9.8750 MHz inside the 31 m broadcast band: radio ingress?"
                         " check the shield and connectors of the drop",
                         "4 lines 0.6250-1.3125 MHz inside the medium-wave broadcast band: radio "
                         "ingress? check the shield and connectors of the drop"}));
    ASSERT_EQ(report.hints.size(), 3u);
    EXPECT_EQ(report.hints[2].lines_mhz, (std::vector<double>{0.625, 0.75, 1.0, 1.3125}));
    // every line still carries its band
    EXPECT_EQ(report.interferers[4].radio_band, "medium-wave broadcast");
    EXPECT_EQ(report.interferers[7].radio_band, "");
}

}  // namespace
