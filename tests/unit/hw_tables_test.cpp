/*
 * Tests the hardware lookup tables: the board name and chip name for a code, the scale and offset
 * for a code, the band for a code, and the dB scale taken from a calibration record. The scale and
 * band tests pass in an offset of 77, so 77 coming back means the lookup did not write it. The two
 * lookups write the offset for different sets of codes. A valid calibration cache overrides the
 * band table, and read_calibration falls back to that cache.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "case_name.h"
#include "hw_profile_reader.h"

namespace {

// Codes above 127 matter: 268 (12 + 2<<7) and 278 (22 + 2<<7) take the Debug name, while 140 (12 +
// 1<<7) and 406 (22 + 3<<7) keep the plain one, and 25 + 5<<7 is Unknown even though 674 (34 +
// 5<<7) is named.
TEST(HwName, BandPlanNumberChoosesTheName) {
    struct Case {
        int32_t hw_cfg;
        const char* name;
    };
    for (const Case& c : {Case{1, "Phone 4-20 #0.0"},
                          Case{3, "Phone 4-20 #1.0"},
                          Case{8, "Coax 12-28 #2.1"},
                          Case{674, "Coax 12-44  #1.0"},
                          Case{34, "Coax 12-44  #1.0"},
                          Case{40, "Coax 12-44  #2.0"},
                          Case{12, "Coax 4-20 #1.0"},
                          Case{140, "Coax 4-20 #1.0"},
                          Case{268, "Debug Coax 4-20 #1.0"},
                          Case{22, "Coax 12-28 #1.0"},
                          Case{22 + (2 << 7), "Debug Coax 12-28 #1.0"},
                          Case{22 + (3 << 7), "Coax 12-28 #1.0"},
                          Case{30, "Coax c M1,4-20"},
                          Case{31, "Coax 4-36 M1,12-28"},
                          Case{42, "Phone 36-68 #1.0 Robust"},
                          Case{46, "Coax Rx=12-44 + Notch"},
                          Case{48, "Coax Rx=28-44 + Notch"},
                          Case{2, "Unknown"},
                          Case{0, "Unknown"},
                          Case{49, "Unknown"},
                          Case{127, "Unknown"},
                          Case{25 + (5 << 7), "Unknown"},
                          Case{4095, "Unknown"}}) {
        // Streaming the code makes a failing row identify itself, since every row runs inside one
        // test.
        EXPECT_STREQ(hw_name_of(c.hw_cfg), c.name) << c.hw_cfg;
    }
}

// Only indices 0 to 2 have names, and anything else, up to 255, gives UNKNOWN.
TEST(HwName, ChipNames) {
    EXPECT_STREQ(chip_name_of(0), "KT5500");
    EXPECT_STREQ(chip_name_of(1), "KT5600");
    EXPECT_STREQ(chip_name_of(2), "KT5700");
    EXPECT_STREQ(chip_name_of(3), "UNKNOWN");
    EXPECT_STREQ(chip_name_of(255), "UNKNOWN");
}

struct ScaleCase {
    int32_t hw_cfg;
    double scale;
    // The expected offset after the call: 8 or 0 where the scale lookup writes it, 77 where it
    // does not.
    int32_t offset_after;  // with 77 before: 77 when the lookup leaves it
};

class ScaleTableTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTableTest, ScaleAndOffset) {
    // The -1 start value shows that a successful lookup overwrote the scale.
    double scale = -1;
    int32_t offset = 77;
    ASSERT_EQ(hw_scale_of(GetParam().hw_cfg, scale, offset), kStatusOk);
    // Exact equality holds because the table value and the literal here are the same decimal.
    EXPECT_EQ(scale, GetParam().scale);  // the double nearest to the decimal
    EXPECT_EQ(offset, GetParam().offset_after);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScaleTableTest,
    ::testing::Values(ScaleCase{1, 4.002581e-10, 77}, ScaleCase{3, 4.002581e-10, 77},
                      ScaleCase{2, 5.852482e-10, 77}, ScaleCase{9, 5.852482e-10, 77},
                      ScaleCase{10, 4.239749e-10, 77}, ScaleCase{12, 4.239749e-10, 77},
                      ScaleCase{138, 4.239749e-10, 77}, ScaleCase{140, 4.239749e-10, 77},
                      ScaleCase{21, 1.242625e-09, 77}, ScaleCase{22, 1.50432e-09, 77},
                      ScaleCase{23, 1.560774e-09, 77}, ScaleCase{26, 1.365652e-08, 77},
                      ScaleCase{27, 2.794732e-09, 77}, ScaleCase{28, 2.6751e-09, 77},
                      ScaleCase{129, 6.213554e-10, 77}, ScaleCase{130, 5.8525e-10, 77},
                      ScaleCase{131, 4.021056e-10, 77}, ScaleCase{136, 1.825325e-09, 77},
                      ScaleCase{137, 5.062209e-10, 77}, ScaleCase{146, 4.7026e-09, 77},
                      ScaleCase{148, 2.2716e-09, 77}, ScaleCase{152, 2.2716e-09, 77},
                      ScaleCase{149, 7.167044e-10, 77}, ScaleCase{150, 6.766126e-10, 77},
                      ScaleCase{151, 8.817391e-10, 77}, ScaleCase{156, 7.931222e-10, 77},
                      ScaleCase{414, 4.2397e-10, 77}, ScaleCase{415, 5.4493e-10, 77},
                      ScaleCase{663, 2.912997e-10, 8}, ScaleCase{674, 2.071763e-10, 8},
                      ScaleCase{678, 2.75638e-10, 8}, ScaleCase{679, 2.052769e-10, 77},
                      ScaleCase{680, 4.511699e-10, 8}, ScaleCase{681, 5.2481e-10, 8},
                      ScaleCase{682, 1.5848393e-10, 77}, ScaleCase{683, 4.348506e-10, 0},
                      ScaleCase{684, 4.348506e-10, 0}, ScaleCase{685, 4.021056e-10, 8},
                      ScaleCase{688, 4.348506e-10, 8}, ScaleCase{689, 2.491954e-10, 8},
                      ScaleCase{690, 2.491954e-10, 8}),
    named_by([](const ScaleCase& c) { return "hw_cfg " + std::to_string(c.hw_cfg); }));

// Some codes here, such as 268, have a name or a band but no scale, so a failed scale lookup does
// not mean the code is unknown elsewhere.
TEST(ScaleTable, UnknownCodesFailAndLeaveEverything) {
    for (int32_t hw_cfg : {0, 4, 11, 268, 686, 687, 691, 4095}) {
        double scale = 1.25;
        int32_t offset = 77;
        // On failure both outputs must stay as they came in (1.25 and 77), so a caller can keep
        // its defaults.
        EXPECT_EQ(hw_scale_of(hw_cfg, scale, offset), kStatusFailure) << hw_cfg;
        EXPECT_EQ(scale, 1.25);
        EXPECT_EQ(offset, 77);
    }
}

struct BandCase {
    int32_t hw_cfg;
    int32_t start, end, mask;
    int32_t offset_after;  // with 77 before
};

class BandTableTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandTableTest, WithoutCalibration) {
    const BandCase& c = GetParam();
    int32_t offset = 77;
    Band band;
    band_of(c.hw_cfg, 1, CalibrationCache{}, offset, band);
    EXPECT_EQ(band.start, c.start) << c.hw_cfg;
    EXPECT_EQ(band.end, c.end) << c.hw_cfg;
    EXPECT_EQ(band.mask, c.mask) << c.hw_cfg;
    EXPECT_EQ(offset, c.offset_after) << c.hw_cfg;
    EXPECT_EQ(band.chip_name, "KT5600");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BandTableTest,
    ::testing::Values(BandCase{1, 0, 32, -150, 77}, BandCase{2, 0, 32, -150, 77},
                      BandCase{23, 0, 32, -150, 77}, BandCase{156, 0, 32, -150, 77},
                      BandCase{146, 32, 64, -150, 77}, BandCase{148, 32, 64, -145, 77},
                      BandCase{152, 32, 64, -145, 77}, BandCase{414, 0, 40, -155, 77},
                      BandCase{415, 0, 40, -155, 77}, BandCase{663, 0, 40, -145, 8},
                      BandCase{685, 0, 40, -145, 8}, BandCase{674, 0, 40, -155, 8},
                      BandCase{679, 0, 40, -145, 32}, BandCase{682, 0, 40, -145, 32},
                      BandCase{683, 32, 72, -145, 0}, BandCase{684, 32, 72, -145, 0},
                      // not in the table: the default band, offset left alone
                      BandCase{268, 0, 32, -155, 77}, BandCase{688, 0, 32, -155, 77},
                      BandCase{690, 0, 32, -155, 77}, BandCase{22, 0, 32, -155, 77}),
    named_by([](const BandCase& c) { return "hw_cfg " + std::to_string(c.hw_cfg); }));

TEST(BandTable, ValidCalibrationWinsOverTheTable) {
    CalibrationCache cache;
    cache.valid = true;
    // The record holds start 12, end 44, offset 8, factor 6016 and 150, and that last value comes
    // back as mask -150.
    cache.record = {12, 44, 8, 6016, 150};
    int32_t offset = 0;
    Band band;
    // Code 683 alone would give band 32 to 72 and offset 0 from the table, so the expected 12 to
    // 44 and offset 8 prove the cache won. Chip 2 gives KT5700.
    band_of(683, 2, cache, offset, band);
    EXPECT_EQ(band.start, 12);
    EXPECT_EQ(band.end, 44);
    EXPECT_EQ(band.mask, -150);
    EXPECT_EQ(offset, 8);
    EXPECT_EQ(band.chip_name, "KT5700");
}

TEST(BandTable, TheTwoLookupsSetTheOffsetForDifferentCodes) {
    // 679: only the band lookup sets it; 688: only the scale lookup
    double scale = 0;
    int32_t offset = 0;
    // 679 gives a scale but leaves the offset at 0, while the band lookup later sets it to 32.
    hw_scale_of(679, scale, offset);
    EXPECT_EQ(offset, 0);
    Band band;
    band_of(679, 0, CalibrationCache{}, offset, band);
    EXPECT_EQ(offset, 32);
    offset = 0;
    hw_scale_of(688, scale, offset);
    EXPECT_EQ(offset, 8);
    offset = 0;
    // 688 has no band row, so the default band leaves the offset that the scale lookup would have
    // set.
    band_of(688, 0, CalibrationCache{}, offset, band);
    EXPECT_EQ(offset, 0);
}

// The scale is 10^(-n/10), where n = factor / 64 rounded down, so each step of 64 is one dB. For
// example, 6079 / 64 = 94, the same as 6016, giving 10^-9.4, and 65535 gives n = 1023.
TEST(CalibrationScale, WholeDecibelsOnly) {
    struct Case {
        uint16_t factor;
        double scale;
    };
    for (const Case& c : {Case{0, 1.0}, Case{63, 1.0}, Case{64, std::pow(10.0, -0.1)},
                          Case{6016, std::pow(10.0, -9.4)}, Case{6079, std::pow(10.0, -9.4)},
                          Case{65535, std::pow(10.0, -(1023 * 0.1))}}) {
        CalibrationRecord record;
        record.factor = c.factor;
        double scale = 0;
        EXPECT_EQ(calibration_scale(record, scale), kStatusOk);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.factor;
    }
}

TEST(ReadCalibration, WithoutAConnectionHandsOutTheCache) {
    CalibrationCache cache;
    CalibrationRecord record{1, 2, 3, 4, 5};
    // With connection 0 and an invalid cache the call fails and leaves the caller's record
    // untouched.
    EXPECT_EQ(read_calibration(0, cache, record), kStatusFailure);
    EXPECT_EQ(record.fstart, 1);  // left alone
    cache.valid = true;
    cache.record = {12, 44, 8, 6016, 150};
    // Once the cache is valid, the same call succeeds by copying the cached record out, as the end
    // 44 and factor 6016 show.
    EXPECT_EQ(read_calibration(0, cache, record), kStatusOk);
    EXPECT_EQ(record.fend, 44);
    EXPECT_EQ(record.factor, 6016);
}

}  // namespace
