// The converter's own lines on stations of known content: an offset
// never makes an interferer or a verdict, and is named when it is large.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "converter_offset.h"
#include "known_noise.h"
#include "known_station_report.h"
#include "record_analysis.h"

namespace {

struct OffsetCase {
    const char* name;
    double dc;
    int band_start_mhz;  // 0: the converter's lines lie in the band
    bool large;
};

class ConverterOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P(ConverterOffset, NeverAnInterfererNorAVerdictAndNamedWhenLarge) {
    const OffsetCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        KnownStation station;
        station.mac = "00:0e:5c:00:00:21";
        station.seed = seed;
        station.blocks = 16;
        station.dc = c.dc;
        station.band_start_mhz = c.band_start_mhz;
        MeasurementSet set;
        const RecordReport r = known_station_report(station, set);
        EXPECT_EQ(r.verdict, Verdict::kPass) << c.name << " seed " << seed << ": " << r.reason;
        EXPECT_TRUE(r.interferers.empty()) << c.name << " seed " << seed << ": first at "
                                           << (r.interferers.empty() ? 0 : r.interferers[0].mhz);
        EXPECT_TRUE(r.hints.empty()) << c.name;
        EXPECT_TRUE(r.above_mask.empty()) << c.name;
        // the peak and the floor are the line's, not the converter's
        EXPECT_GT(r.peak_mhz, kKnownOffsetMhz + 0.1) << c.name;
        EXPECT_LT(r.peak, -155) << c.name;
        EXPECT_EQ(r.large_converter_offset, c.large) << c.name << ": " << r.converter_offset_lsb;
        // the estimate of the offset, in converter steps (its size: the
        // estimate has no sign)
        EXPECT_NEAR(r.converter_offset_lsb, std::abs(c.dc), 0.1 + 0.05 * std::abs(c.dc)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ConverterOffset,
    testing::Values(OffsetCase{"none", 0, 0, false}, OffsetCase{"one_step", 1, 0, false},
                    OffsetCase{"minus_three_steps", -3, 0, false},
                    OffsetCase{"eight_steps", 8, 0, false}, OffsetCase{"gross", 40, 0, true},
                    OffsetCase{"gross_minus", -200, 0, true},
                    OffsetCase{"gross_out_of_band", 40, 4, true}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

TEST(ConverterOffset, NoteIsOneLineThatSaysTheSize) {
    const std::string text = large_offset_text(40.04);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("40.0 LSB"), std::string::npos) << text;
}

}  // namespace
