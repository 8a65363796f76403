// hushreport's figures on records built by hand: band placement, floor,
// integrated power, bins above the mask, interferers, verdicts; and the
// scan of samples lines for records and full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "estimate_spread.h"
#include "measurement_records.h"
#include "noise_generator.h"
#include "record_analysis.h"
#include "spectrum.h"

namespace {

std::string format_line(double level, double mhz) {
    char text[64];
    std::snprintf(text, sizeof text, "%f\t%f\n", level, mhz);
    return text;
}

// hw_cfg 674 without calibration: band 0-40 MHz, mask -155 dBm/Hz.
SpectrumRecord flat_record(double level, double offset = 8, int bins = 1024) {
    SpectrumRecord record;
    record.file = "spectrum.txt";
    record.header.hw_cfg = 674;
    record.header.chip_id = 1;
    record.header.mac = "00:0e:5c:00:00:10";
    for (int j = 0; j < bins; ++j) {
        record.points.push_back({level, offset + j * 0.0625});
    }
    return record;
}

void set_level(SpectrumRecord& record, double mhz, double level) {
    for (SpectrumPoint& point : record.points) {
        if (std::abs(point.mhz - mhz) < 1e-9) {
            point.level = level;
        }
    }
}

RecordReport analyse(const SpectrumRecord& record, AnalysisSettings settings = {}, int blocks = 0) {
    RecordReport report = analyse_record(record, settings, blocks);
    EXPECT_TRUE(is_judged(report.verdict)) << report.reason;
    return report;
}

TEST(ReportAnalysis, FlatNoiseOnTheRecordsOwnAxis) {
    const SpectrumRecord record = flat_record(-160);
    const RecordReport r = analyse(record);
    EXPECT_EQ(r.band_start_mhz, 8);
    EXPECT_EQ(r.band_end_mhz, 48);
    EXPECT_EQ(r.mask, -155);
    // 0 to 32 MHz of the band judged: 513 lines; 32 to 40 MHz mirror 24 to 32
    EXPECT_EQ(r.bins_in_band, 513);
    EXPECT_EQ(r.judged_from_mhz, 8);
    EXPECT_EQ(r.judged_to_mhz, 40);
    EXPECT_EQ(r.half_sampling_mhz, 40);
    EXPECT_DOUBLE_EQ(r.floor, -160);
    // 511 lines of 62.5 kHz at -160 dBm/Hz: no line counted twice, the
    // converter's two lines (0 and 1) not counted
    EXPECT_NEAR(r.power_dbm, -160 + 10 * std::log10(511 * 62500.0), 1e-9);
    EXPECT_DOUBLE_EQ(r.margin_db, 5);
    EXPECT_EQ(r.verdict, Verdict::kPass);
    EXPECT_TRUE(r.interferers.empty());
    EXPECT_TRUE(r.above_mask.empty());
    // another offset moves the band with the axis
    EXPECT_EQ(analyse(flat_record(-160, 0)).band_start_mhz, 0);
}

TEST(ReportAnalysis, CalibrationGivesBandAndMask) {
    SpectrumRecord record = flat_record(-160);
    record.calibration.valid = true;
    record.calibration.record.fstart = 12;
    record.calibration.record.fend = 44;
    record.calibration.record.mask = 150;
    record.calibration.record.factor = 94 * 64;
    const RecordReport r = analyse(record);
    EXPECT_TRUE(r.calibrated);
    EXPECT_EQ(r.band_start_mhz, 20);
    EXPECT_EQ(r.band_end_mhz, 52);
    EXPECT_EQ(r.mask, -150);
}

// A flat record has no scatter: chance moves its lines by hundredths of a
// dB, and a line over the mask by more is a FAIL. With few blocks averaged
// a line over the mask by less than chance allows is MARGINAL.
TEST(ReportAnalysis, VerdictsAndTheirThresholds) {
    struct Case {
        double peak;
        double warning;
        int blocks;
        Verdict verdict;
    };
    for (const Case& c :
         {Case{-158, 3, 0, Verdict::kPass}, Case{-157.5, 3, 0, Verdict::kMarginal},
          Case{-155, 3, 0, Verdict::kMarginal}, Case{-154.99, 3, 0, Verdict::kMarginal},
          Case{-154.9, 3, 0, Verdict::kFail}, Case{-157.5, 2, 0, Verdict::kPass},
          Case{-158, 0, 0, Verdict::kPass}, Case{-154, 3, 32, Verdict::kMarginal},
          Case{-153, 3, 32, Verdict::kFail}, Case{-149, 3, 1, Verdict::kMarginal},
          Case{-146, 3, 1, Verdict::kFail}}) {
        SpectrumRecord record = flat_record(-160);
        set_level(record, 30, c.peak);
        AnalysisSettings settings;
        settings.warning_margin_db = c.warning;
        const RecordReport r = analyse(record, settings, c.blocks);
        EXPECT_EQ(r.verdict, c.verdict) << c.peak << " " << c.warning << " " << c.blocks;
        if (r.verdict == Verdict::kMarginal && c.peak > -155) {
            // at least 32 blocks, else twice as many (no blocks known: 32)
            const std::string longer =
                "measure longer (-R " + std::to_string(c.blocks < 16 ? 32 : 2 * c.blocks) + ")";
            EXPECT_NE(r.reason.find(longer), std::string::npos) << r.reason;
        }
    }
    // where the averages come from, and how far chance reaches with them
    const RecordReport blocks = analyse(flat_record(-160), {}, 32);
    EXPECT_EQ(blocks.averages_from, AveragesFrom::kBlocks);
    EXPECT_EQ(blocks.blocks, 32);
    EXPECT_NEAR(blocks.dof, 32 * 5.7857, 0.01);
    EXPECT_NEAR(blocks.chance_over_mask_db, 1.75, 0.15);
    EXPECT_NEAR(blocks.floor_uncertainty_db, 0.95, 0.1);
    const RecordReport one = analyse(flat_record(-160), {}, 1);
    EXPECT_NEAR(one.chance_over_mask_db, 7.5, 0.6);
    EXPECT_EQ(analyse(flat_record(-160)).averages_from, AveragesFrom::kScatter);
}

// What cannot be judged says why, and is never a pass.
TEST(ReportAnalysis, RecordsThatCannotBeJudged) {
    struct Case {
        const char* name;
        SpectrumRecord record;
        Verdict verdict;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", flat_record(-160, 8, 200), Verdict::kIncomplete,
                     "it holds 200 of the 1024 lines of a 2048-sample estimate"});
    SpectrumRecord cut = flat_record(-160);
    cut.cut_off = true;
    cases.push_back({"cut off", cut, Verdict::kIncomplete, "the last one cut off"});
    cases.push_back({"too many", flat_record(-160, 8, 1100), Verdict::kMalformed,
                     "it holds 1100 lines; a 2048-sample estimate has 1024"});
    SpectrumRecord reversed = flat_record(-160);
    std::reverse(reversed.points.begin(), reversed.points.end());
    cases.push_back({"reversed", reversed, Verdict::kMalformed, "not evenly spaced"});
    SpectrumRecord uneven = flat_record(-160);
    uneven.points[500].mhz += 0.01;
    cases.push_back({"uneven", uneven, Verdict::kMalformed, "line 501 is at"});
    SpectrumRecord wide = flat_record(-160);
    for (std::size_t j = 0; j < wide.points.size(); ++j) {
        wide.points[j].mhz = 8 + j * 0.125;
    }
    cases.push_back({"other spacing", wide, Verdict::kMalformed, "0.0625 MHz"});
    SpectrumRecord faulty = flat_record(-160);
    faulty.fault = "line 7 is not a spectrum line (level, frequency)";
    cases.push_back({"bad line", faulty, Verdict::kMalformed, "line 7 is not a spectrum line"});
    cases.push_back({"constant samples", flat_record(-INFINITY), Verdict::kNoSignal,
                     "every sample was the same"});
    cases.push_back({"stuck pattern", flat_record(-342), Verdict::kNoSignal,
                     "below what the A/D's own rounding gives"});
    for (Case& c : cases) {
        c.record.points.shrink_to_fit();
        const RecordReport r = analyse_record(c.record, {}, 32);
        EXPECT_EQ(r.verdict, c.verdict) << c.name << ": " << r.reason;
        EXPECT_FALSE(is_judged(r.verdict)) << c.name;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.name << ": " << r.reason;
        EXPECT_TRUE(r.interferers.empty()) << c.name;
    }
}

// Lines above half the sampling rate are the mirror images of those below
// it: a tone and its image are one interferer, and no line counts twice.
TEST(ReportAnalysis, ToneAndItsMirrorAreOneInterferer) {
    SpectrumRecord record = flat_record(-160);
    // 27 MHz on the sampled axis (35 on the file's, offset 8): lines 432 and 592
    set_level(record, 35, -130);
    set_level(record, 45, -130);
    const RecordReport r = analyse(record);
    ASSERT_EQ(r.interferers.size(), 1u);
    EXPECT_EQ(r.interferers[0].mhz, 35);
    ASSERT_TRUE(r.interferers[0].mirror_mhz.has_value());
    EXPECT_EQ(*r.interferers[0].mirror_mhz, 45);
    // its power over the window's noise bandwidth (1.5 lines)
    EXPECT_NEAR(r.interferers[0].power_dbm, -130 + 10 * std::log10(1.5 * 62500), 1e-9);
    const double expected =
        10 * std::log10(510 * std::pow(10, -16.0) + std::pow(10, -13.0)) + 10 * std::log10(62500.0);
    EXPECT_NEAR(r.power_dbm, expected, 1e-9);
    // a tone below 24 MHz (sampled) has its image outside the band
    SpectrumRecord low = flat_record(-160);
    set_level(low, 20, -130);
    const RecordReport l = analyse(low);
    ASSERT_EQ(l.interferers.size(), 1u);
    EXPECT_FALSE(l.interferers[0].mirror_mhz.has_value());
}

TEST(ReportAnalysis, LinesAboveTheMaskMergeIntoRanges) {
    SpectrumRecord record = flat_record(-160);
    for (double mhz : {20.0, 20.0625, 20.125, 30.0}) {
        set_level(record, mhz, -150);
    }
    set_level(record, 60, -100);  // outside the band: not counted
    const RecordReport r = analyse(record);
    ASSERT_EQ(r.above_mask.size(), 2u);
    EXPECT_EQ(r.above_mask[0].from_mhz, 20);
    EXPECT_EQ(r.above_mask[0].to_mhz, 20.125);
    EXPECT_EQ(r.above_mask[1].from_mhz, 30);
    EXPECT_EQ(r.above_mask[1].to_mhz, 30);
    EXPECT_EQ(r.verdict, Verdict::kFail);
    EXPECT_EQ(r.peak, -150);
    EXPECT_EQ(r.peak_mhz, 20);  // the first of equal peaks
}

TEST(ReportAnalysis, InterferersStandAboveTheLocalFloor) {
    SpectrumRecord record = flat_record(-160);
    // a tone with its neighbours, a weak bump, and a peak on a raised floor
    set_level(record, 22.25, -135);
    set_level(record, 22.3125, -130);
    set_level(record, 22.375, -138);
    set_level(record, 26, -152);  // 8 dB: below the threshold
    for (double mhz = 33; mhz <= 37.001; mhz += 0.0625) {
        set_level(record, mhz, -148);  // a raised floor 4 MHz wide
    }
    set_level(record, 35, -140);  // 8 dB above its own floor, 20 above the band's
    const RecordReport r = analyse(record);
    ASSERT_EQ(r.interferers.size(), 1u);
    EXPECT_EQ(r.interferers[0].mhz, 22.3125);
    EXPECT_EQ(r.interferers[0].level, -130);
    EXPECT_NEAR(r.interferers[0].height_db, 30, 0.01);  // the floor lifted for the spread
    EXPECT_TRUE(r.interferers[0].above_mask);
    EXPECT_NEAR(r.interferers[0].power_dbm, -130 + 10 * std::log10(93750.0), 1e-9);

    AnalysisSettings low;
    low.interferer_threshold_db = 7;
    const RecordReport more = analyse(record, low);
    ASSERT_EQ(more.interferers.size(), 3u);  // strongest first
    EXPECT_EQ(more.interferers[0].mhz, 22.3125);
    EXPECT_EQ(more.interferers[1].mhz, 35);
    EXPECT_NEAR(more.interferers[1].height_db, 8, 0.01);
    EXPECT_EQ(more.interferers[2].mhz, 26);
    EXPECT_TRUE(more.interferers[2].above_mask);  // -152 is above -155
}

std::string lines(std::initializer_list<const char*> texts) {
    std::string text;
    for (const char* line : texts) {
        text += line;
        text += "\n";
    }
    return text;
}

TEST(ReportSamples, FullScaleLinesAndRecordEnds) {
    struct Case {
        std::string text;
        int sample_count;
        bool clipped;
        std::size_t end;  // where the next record begins (npos: the end)
    };
    const std::string quiet = lines({"0.0100001", "-0.0200001", "0.0000001"});
    std::string many;
    for (int i = 0; i < 200; ++i) {
        many += quiet;
    }
    const Case cases[] = {
        {quiet, 2048, false, std::string::npos},
        {quiet + lines({"0.9995121"}), 2048, true, std::string::npos},
        {quiet + lines({"-1.0000001"}), 2048, true, std::string::npos},
        {many + lines({"-1.0000001"}) + many, 2048, true, std::string::npos},
        {many + lines({"0.9995121"}) + many, 2048, true, std::string::npos},
        {"-1.0000001\n" + many, 2048, true, std::string::npos},  // the first line
        {many + "0.9995121", 2048, true, std::string::npos},     // the last, without newline
        {many + lines({"-0.9995121", "0.9990231", "0.99951211"}), 2048, false, std::string::npos},
        {many + lines({"0.7996091"}) + many, 2560, true, std::string::npos},
        {many + lines({"-0.8000001"}), 2560, true, std::string::npos},
        {many + lines({"0.9995121"}), 2560, false, std::string::npos},  // not full scale there
        {many + "# type=samples\n" + lines({"-1.0000001"}), 2048, false, many.size()},
        // CR LF line ends: the full-scale check reads the line as the blocks do
        {many + "0.9995121\r\n" + many, 2048, true, std::string::npos},
        {"-1.0000001\r\n" + many, 2048, true, std::string::npos},
        {many + "-0.8000001\r\n", 2560, true, std::string::npos},
        {many + "0.9995121\r", 2048, true, std::string::npos},
        {many + "0.9995121\r\r\n" + many, 2048, false, std::string::npos},
        {many + lines({"-1.0000001"}) + "# type=samples\n", 2048, true, many.size() + 11},
    };
    for (const BlockFinder finder : block_finders_here()) {
        for (const Case& c : cases) {
            bool clipped = !c.clipped;
            std::uint64_t newlines = 12345;
            const std::size_t end =
                scan_samples(c.text, 0, c.sample_count, clipped, newlines, finder);
            EXPECT_EQ(newlines, static_cast<std::uint64_t>(
                                    std::count(c.text.begin(), c.text.begin() + end, '\n')))
                << static_cast<int>(finder);
            EXPECT_EQ(clipped, c.clipped)
                << static_cast<int>(finder) << ": "
                << c.text.substr(c.text.size() > 60 ? c.text.size() - 60 : 0);
            EXPECT_EQ(end, c.end == std::string::npos ? c.text.size() : c.end)
                << static_cast<int>(finder);
        }
    }
}

// A full-scale line or a header at every place within the blocks that are
// searched, and in the tail: each way of searching finds it.
TEST(ReportSamples, EveryPlaceInABlockAndTheTail) {
    for (const BlockFinder finder : block_finders_here()) {
        for (std::size_t before = 0; before < 3 * kCandidateBlock; ++before) {
            // lines of 10 and 11 bytes: the marks fall at every offset
            std::string text;
            while (text.size() < before) {
                text += text.size() % 2 == 0 ? "0.0100001\n" : "-0.0200001\n";
            }
            for (const char* line : {"0.9995121\n", "-1.0000001\n", "# type=samples\n"}) {
                for (const std::size_t after :
                     {std::size_t{0}, std::size_t{50}, std::size_t{200}}) {
                    std::string tail;
                    while (tail.size() < after) {
                        tail += "0.0300001\n";
                    }
                    const std::string lines_text = text + line + tail;
                    const bool header = line[0] == '#';
                    bool clipped = header;
                    std::uint64_t newlines = 0;
                    const std::size_t end =
                        scan_samples(lines_text, 0, 2048, clipped, newlines, finder);
                    EXPECT_EQ(newlines, static_cast<std::uint64_t>(std::count(
                                            lines_text.begin(), lines_text.begin() + end, '\n')))
                        << static_cast<int>(finder) << " " << before << " " << after;
                    EXPECT_EQ(clipped, !header)
                        << static_cast<int>(finder) << " " << before << " " << line << after;
                    EXPECT_EQ(end, header ? text.size() : lines_text.size())
                        << static_cast<int>(finder) << " " << before << " " << after;
                }
            }
        }
    }
}

TEST(ReportSamples, AppendedFileGivesOneRecordPerBlock) {
    const std::string header =
        "# type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=1,version=1.2.3, "
        "mac=00:0e:5c:00:00:10\n";
    const std::string file = header + lines({"0.0100001", "0.9995121"}) + header +
                             lines({"0.0100001"}) + "# a comment\n" + header + "0.5000001\n";
    MeasurementSet set;
    std::string reason;
    ASSERT_TRUE(parse_measurement_file("samples.txt", file, set, reason)) << reason;
    ASSERT_EQ(set.samples.size(), 3u);
    EXPECT_TRUE(set.samples[0].clipped);
    EXPECT_FALSE(set.samples[1].clipped);
    EXPECT_FALSE(set.samples[2].clipped);
    EXPECT_EQ(set.samples[2].number, 3);
}

// While the blocks are looked at, each samples line is read once, by its
// parser, and the scan takes over after a line that is no sample: the
// records' lines, full scale and ends are what the scan alone finds, in
// pieces of every size.
TEST(ReportSamples, ReadingTheBlocksFindsWhatTheScanFinds) {
    const std::string chip1 =
        "# type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=1,version=1.2.3, "
        "mac=00:0e:5c:00:00:10\n";
    const std::string chip2 =
        "# type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=2,version=1.2.3, "
        "mac=00:0e:5c:00:00:10\n";
    std::string many;
    for (int i = 0; i < 3000; ++i) {
        many += i % 2 == 0 ? "0.0100001\n" : "-0.0200001\n";
    }
    struct Case {
        std::string file;
        std::vector<bool> clipped;  // per record
        std::string fault;          // of the first record's blocks
    };
    const Case cases[] = {
        {chip1 + many, {false}, ""},
        {chip1 + many + "0.9995121\n" + many, {true}, ""},
        {chip1 + "-1.0000001\r\n" + many, {true}, ""},
        {chip2 + many + "-0.8000001\n", {true}, ""},
        // a sample beyond 12 bits there
        {chip2 + many + "0.9995121\n", {false}, "samples line 3001 is not a sample of 12 bits"},
        // read as 2047, but not as the writer prints it
        {chip1 + many + "0.99951211\n" + many, {false}, ""},
        {chip1 + many + "0.9995121\r\r\n" + many,
         {false},
         "samples line 3001 is not a sample of 12 bits"},
        // a line that is no sample, then full scale: the scan finds it
        {chip1 + "0.01\n" + "x\n" + many + "0.9995121\n" + many,
         {true},
         "samples line 2 is not a sample of 12 bits"},
        {chip1 + many + "0.9995121\n" + chip1 + many + "# a comment\n" + chip2 + many,
         {true, false, false},
         ""},
        {chip1 + many + "\n" + chip1 + "-1.0000001\n",
         {false, true},
         "samples line 3001 is not a sample of 12 bits"},
        {chip1 + many + "0.9995121", {false}, ""},  // cut off: the last line is not read
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {kReadPieceBytes, std::size_t{4096}, std::size_t{128}}) {
            MeasurementSet looked;
            MeasurementSet scanned;
            std::string reason;
            ASSERT_TRUE(parse_measurement_file("s", c.file, looked, reason, piece));
            ASSERT_TRUE(parse_measurement_file("s", c.file, scanned, reason, piece, {false, 6}));
            ASSERT_EQ(looked.samples.size(), c.clipped.size()) << c.file.substr(0, 200);
            ASSERT_EQ(scanned.samples.size(), c.clipped.size());
            EXPECT_EQ(looked.samples[0].blocks.fault, c.fault) << piece;
            for (std::size_t r = 0; r < c.clipped.size(); ++r) {
                EXPECT_EQ(looked.samples[r].clipped, c.clipped[r]) << r << " " << piece;
                EXPECT_EQ(scanned.samples[r].clipped, c.clipped[r]) << r << " " << piece;
                EXPECT_EQ(looked.samples[r].lines, scanned.samples[r].lines) << r << " " << piece;
                EXPECT_EQ(looked.samples[r].cut_off, scanned.samples[r].cut_off) << r;
            }
        }
    }
}

// Every value the writer can print ("%f", from 8 digits before the point
// to none) is read exactly as the C library reads it, at the end of the
// file too.
TEST(ReportSpectrum, WriterFormReadAsTheLibraryReadsIt) {
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> magnitude(-8, 8);
    std::string file;
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        const double value = std::pow(10.0, magnitude(generator)) * (i % 2 == 0 ? -1 : 1);
        std::snprintf(text, sizeof text, "%f", value);
        texts.push_back(text);
        file += (i % 1000 == 0 ? "# type=spectrum, mac=m\n" : "") + texts.back() + "\t" +
                texts[i / 2] + "\n";
    }
    MeasurementSet set;
    std::string reason;
    ASSERT_TRUE(parse_measurement_file("f", file, set, reason)) << reason;
    ASSERT_EQ(set.spectra.size(), 20u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const SpectrumRecord& record = set.spectra[i / 1000];
        ASSERT_EQ(record.points.at(i % 1000).level, std::strtod(texts[i].c_str(), nullptr))
            << texts[i];
        ASSERT_EQ(record.points[i % 1000].mhz, std::strtod(texts[i / 2].c_str(), nullptr))
            << texts[i / 2];
    }
}

// Levels and frequencies are read exactly as the C library reads them,
// whatever their form.
TEST(ReportSpectrum, NumbersReadAsTheLibraryReadsThem) {
    const char* texts[] = {
        "-152.123456", "8.000000", "0.062500",         "-0.000001", "63.937500",
        "-1e2",        "1.5E-3",   "123456789.123456", "-inf",      "0.1234567890123456789",
        "7",           "-7."};
    std::string file = "# type=spectrum, mac=m\n";
    for (const char* text : texts) {
        file += std::string(text) + "\t" + text + "\r\n";
    }
    MeasurementSet set;
    std::string reason;
    ASSERT_TRUE(parse_measurement_file("f", file, set, reason)) << reason;
    ASSERT_EQ(set.spectra.size(), 1u);
    ASSERT_EQ(set.spectra[0].points.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const double expected = std::strtod(texts[i], nullptr);
        EXPECT_EQ(set.spectra[0].points[i].level, expected) << texts[i];
        EXPECT_EQ(set.spectra[0].points[i].mhz, expected) << texts[i];
    }
    // not a number is no level: nothing could be said of the record
    for (const char* bad : {"x\t1\n", "-\t1\n", "1\t\n", "1 2 3\n", "1\n", ".\t1\n", "nan\t1\n",
                            "-160.000000\tnan\n", "-nan\t8.000000\n"}) {
        MeasurementSet other;
        ASSERT_TRUE(parse_measurement_file("f", "# type=spectrum\n-160.0\t8.0\n" + std::string(bad),
                                           other, reason))
            << bad;
        ASSERT_EQ(other.spectra.size(), 1u);
        EXPECT_EQ(other.spectra[0].fault, "line 2 is not a spectrum line (level, frequency)")
            << bad;
    }
}

// A file read in pieces of any size gives the same records as read whole:
// the pieces end where lines end. A line longer than a piece ends the
// reading of the file, which is then not judged.
TEST(ReportFiles, PiecesOfAnySizeGiveTheSameRecords) {
    const std::string spectrum_header =
        "# type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, version=1.2.3, "
        "mac=00:0e:5c:00:00:10\n";
    const std::string samples_header =
        "# type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=1,version=1.2.3, "
        "mac=00:0e:5c:00:00:10\n";
    std::string file = spectrum_header;
    for (int j = 0; j < 1024; ++j) {
        file += format_line(-160.0 + j % 7, 8 + j * 0.0625);
    }
    file += spectrum_header + "-150.000000\t8.000000\n";  // a second record, cut short
    std::string samples = samples_header;
    for (int i = 0; i < 2 * 2048; ++i) {
        samples += i == 3000 ? "-1.0000001\n" : "0.0100001\n";
    }
    samples += samples_header + "0.0100001\n0.0200001\n0.03";  // cut off inside a line

    MeasurementSet whole;
    std::string reason;
    ASSERT_TRUE(parse_measurement_file("s", file, whole, reason));
    ASSERT_TRUE(parse_measurement_file("t", samples, whole, reason));
    ASSERT_EQ(whole.spectra.size(), 2u);
    EXPECT_EQ(whole.spectra[0].points.size(), 1024u);
    EXPECT_EQ(whole.spectra[1].points.size(), 1u);
    ASSERT_EQ(whole.samples.size(), 2u);
    EXPECT_EQ(whole.samples[0].lines, 4096u);
    EXPECT_TRUE(whole.samples[0].clipped);
    EXPECT_FALSE(whole.samples[0].cut_off);
    EXPECT_EQ(whole.samples[1].lines, 2u);
    EXPECT_TRUE(whole.samples[1].cut_off);
    EXPECT_TRUE(whole.unjudged.empty());

    for (const std::size_t piece : {std::size_t{200}, std::size_t{4096}, std::size_t{65537}}) {
        MeasurementSet set;
        ASSERT_TRUE(parse_measurement_file("s", file, set, reason, piece));
        ASSERT_TRUE(parse_measurement_file("t", samples, set, reason, piece));
        ASSERT_EQ(set.spectra.size(), 2u) << piece;
        for (std::size_t r = 0; r < 2; ++r) {
            ASSERT_EQ(set.spectra[r].points.size(), whole.spectra[r].points.size()) << piece;
            for (std::size_t j = 0; j < set.spectra[r].points.size(); ++j) {
                ASSERT_EQ(set.spectra[r].points[j].level, whole.spectra[r].points[j].level);
                ASSERT_EQ(set.spectra[r].points[j].mhz, whole.spectra[r].points[j].mhz);
            }
        }
        ASSERT_EQ(set.samples.size(), 2u) << piece;
        EXPECT_EQ(set.samples[0].lines, 4096u) << piece;
        EXPECT_TRUE(set.samples[0].clipped) << piece;
        EXPECT_EQ(set.samples[1].lines, 2u) << piece;
        EXPECT_TRUE(set.samples[1].cut_off) << piece;
    }

    // a header line longer than a piece: what came before stays, the file is not judged
    MeasurementSet set;
    ASSERT_TRUE(parse_measurement_file(
        "s", file + "# type=spectrum, mac=" + std::string(300, 'a') + "\n", set, reason, 200));
    EXPECT_EQ(set.spectra.size(), 2u);
    ASSERT_EQ(set.unjudged.size(), 1u);
    EXPECT_EQ(set.unjudged[0].reason, "record 2: a line is longer than 200 bytes");

    // decided from the first line
    MeasurementSet other;
    EXPECT_FALSE(parse_measurement_file("n", "notes\n# type=spectrum\n", other, reason));
    EXPECT_FALSE(parse_measurement_file("n", "", other, reason));
    EXPECT_EQ(reason, "not a measurement file (its first line is no \"# type\" header line)");
}

// The measurement writes these beside its files; a report passes over them.
TEST(ReportFiles, SideFilesOfTheMeasurement) {
    for (const char* name : {"freqdomainscript.txt", "timedomainscript.txt", "_filelist.tmp",
                             "spectrum.gif", "samples.GIF", "00-0e-5c-00-00-10.png"}) {
        EXPECT_TRUE(is_side_file_name(name)) << name;
    }
    for (const char* name :
         {"spectrum.txt", "samples_00-0E-5C-00-00-10", "notes.txt", ".gif", "gif"}) {
        EXPECT_FALSE(is_side_file_name(name)) << name;
    }
}

// The spread of a line's level: the tail of the chi-square law, and the
// degrees of freedom of the estimate's three half-overlapping segments.
TEST(ReportSpread, ChiSquareFiguresAndDegreesOfFreedom) {
    // the classic table values
    EXPECT_NEAR(chi_square_tail(1, 3.841459), 0.05, 1e-6);
    EXPECT_NEAR(chi_square_tail(10, 18.307038), 0.05, 1e-6);
    EXPECT_NEAR(chi_square_tail(10, 23.209251), 0.01, 1e-6);
    EXPECT_NEAR(chi_square_tail(2, 20), std::exp(-10.0), 1e-12);
    EXPECT_NEAR(chi_square_tail(100, 135.806723), 0.01, 1e-6);
    EXPECT_NEAR(chance_level_db(2, std::exp(-10.0)), 10 * std::log10(10.0), 1e-6);
    // the window's overlap makes three segments worth about 2.9
    EXPECT_NEAR(dof_per_block(2048), 5.7857, 1e-3);
    EXPECT_NEAR(dof_per_block(2560), 5.7857, 1e-3);
    for (const double dof : {1.0, 5.2, 40.0, 167.0, 5000.0}) {
        EXPECT_NEAR(dof_from_quartile_spread(quartile_spread_db(dof)), dof, dof * 1e-6);
    }
}

// chance_level_db keeps what it has worked out: asked again, in any order,
// each pair of dof and tail gives its own level to the last bit, the level
// rises as the tail falls, and it stays the quantile
// at which chi_square_tail answers the tail.
TEST(ReportSpread, ChanceLevelsAskedAgainAreTheSame) {
    const std::vector<double> dofs{2.0, 5.7857, 57.857, 185.14, 5000.0};
    const std::vector<double> tails{0.975, 0.75, 0.5, 0.25, 0.025, 1e-4};
    std::vector<double> first;
    for (const double dof : dofs) {
        for (const double tail : tails) {
            first.push_back(chance_level_db(dof, tail));
            const double x = dof * std::pow(10.0, first.back() / 10);
            EXPECT_NEAR(chi_square_tail(dof, x), tail, tail * 1e-9) << dof << " " << tail;
        }
    }
    for (std::size_t d = 0; d < dofs.size(); ++d) {
        for (std::size_t t = 1; t < tails.size(); ++t) {
            EXPECT_GT(first[d * tails.size() + t], first[d * tails.size() + t - 1]);
        }
    }
    // again, the other way round
    for (std::size_t i = first.size(); i-- > 0;) {
        EXPECT_EQ(chance_level_db(dofs[i / tails.size()], tails[i % tails.size()]), first[i]) << i;
    }
    // figures that are not numbers are worked out, never kept for another
    EXPECT_TRUE(std::isnan(chance_level_db(std::nan(""), 0.5)));
    EXPECT_EQ(chance_level_db(dofs[1], tails[2]), first[1 * tails.size() + 2]);
}

// The verdict's rule checked by simulation: the simulator's noise, its
// level placed against the mask by a calibration record, estimated as the
// measurement does. Noise 1 dB under the mask must fail in fewer than 1 of
// 100 records whatever the number of blocks; a tone 3 dB over it must
// fail in at least 99 of 100 at 32 blocks.
class SimulatedRecords {
public:
    // sigma 8 A/D steps: 10 log10(2 * 64 / 64 MHz) = -57.0 dB before the
    // calibration's 94 dB, so the noise lies at -151.0 dBm/Hz, 1 dB under a
    // -150 mask
    static constexpr double kSigma = 8;

    // with_blocks: the block count is known; rejected: samples were read and
    // not used (no allowance for chance); neither: the scatter of the levels
    // mask: its magnitude in dB (the noise lies at -151 dBm/Hz)
    RecordReport record(uint64_t seed, int blocks, double tone_amplitude, bool with_blocks,
                        bool rejected = false, uint8_t mask = 150) {
        linkapi_sim::NoiseModel model;
        model.seed = seed;
        model.sigma = kSigma;
        if (tone_amplitude > 0) {
            model.tones.push_back({14.3125, tone_amplitude});
        }
        SpectrumEstimator estimator;
        EXPECT_EQ(prepare_spectrum(estimator, 2048), 0);
        std::vector<uint16_t> words(2048);
        std::vector<int16_t> samples(2048);
        for (int b = 0; b < blocks; ++b) {
            linkapi_sim::synthesize_block(model, 1, static_cast<uint64_t>(b), words);
            for (std::size_t k = 0; k < words.size(); ++k) {
                const int value = words[k] & 0x0fff;
                samples[k] = static_cast<int16_t>(value >= 2048 ? value - 4096 : value);
            }
            EXPECT_EQ(accumulate_block(estimator, samples), 0);
        }
        CalibrationCache calibration;
        calibration.valid = true;
        calibration.record = {0, 30, 0, 94 * 64, mask};
        std::vector<SpectrumLine> lines;
        EXPECT_EQ(finish_spectrum(estimator, blocks, 1, 1.0, 0, calibration, lines), 0);
        record_.file = "s";
        record_.header.hw_cfg = 674;
        record_.header.chip_id = 1;
        record_.header.mac = "00:0e:5c:00:00:10";
        record_.calibration = calibration;
        record_.points.clear();
        for (const SpectrumLine& line : lines) {
            // as the file holds them: six decimals
            record_.points.push_back(
                {std::round(line.level * 1e6) / 1e6, std::round(line.frequency * 1e6) / 1e6});
        }
        return analyse_record(record_, {}, with_blocks ? blocks : 0, rejected);
    }

private:
    SpectrumRecord record_;
};

TEST(ReportSpread, NoiseUnderTheMaskDoesNotFailByChance) {
    SimulatedRecords simulated;
    for (const int blocks : {1, 4, 32}) {
        for (const bool with_blocks : {true, false}) {
            int fails = 0;
            double peak_over_truth = 0;
            for (int n = 0; n < 100; ++n) {
                const RecordReport r =
                    simulated.record(1000 + static_cast<uint64_t>(n), blocks, 0, with_blocks);
                ASSERT_TRUE(is_judged(r.verdict)) << r.reason;
                fails += r.verdict == Verdict::kFail ? 1 : 0;
                peak_over_truth += (r.peak + 151) / 100;
            }
            EXPECT_LT(fails, 1) << blocks << " blocks, " << (with_blocks ? "counted" : "scatter");
            // the highest line does read over the mask with few blocks
            if (blocks == 1) {
                EXPECT_GT(peak_over_truth, 3) << (with_blocks ? "counted" : "scatter");
            }
        }
    }
}

// Without a block count to trust (samples read and not used) no allowance
// is made: a record fails exactly when a line reads over the mask, so that
// noise near the mask fails as often as chance lifts one of its lines over
// it: the price of never letting such samples turn a FAIL into a pass.
// Measured here on 100 records each, and written in hushreport(1): noise
// 1 dB under the mask fails in 100, 100 and 98 of 100 with 1, 4 and 32
// blocks; 3 dB under it in 100, 79 and 0 of 100.
TEST(ReportSpread, WithoutACountToTrustNoAllowanceIsMade) {
    SimulatedRecords simulated;
    struct Case {
        uint8_t mask;  // the noise lies at -151 dBm/Hz
        int blocks;
        int fewest_fails;
        int most_fails;
    };
    for (const Case& c : {Case{150, 1, 100, 100}, Case{150, 4, 100, 100}, Case{150, 32, 95, 100},
                          Case{148, 1, 100, 100}, Case{148, 4, 70, 90}, Case{148, 32, 0, 0}}) {
        int fails = 0;
        for (int n = 0; n < 100; ++n) {
            const RecordReport r =
                simulated.record(1000 + static_cast<uint64_t>(n), c.blocks, 0, false, true, c.mask);
            ASSERT_TRUE(is_judged(r.verdict)) << r.reason;
            EXPECT_EQ(r.averages_from, AveragesFrom::kUnknown);
            EXPECT_EQ(r.verdict == Verdict::kFail, r.margin_db < 0) << c.blocks;
            fails += r.verdict == Verdict::kFail ? 1 : 0;
        }
        EXPECT_GE(fails, c.fewest_fails) << int{c.mask} << " " << c.blocks;
        EXPECT_LE(fails, c.most_fails) << int{c.mask} << " " << c.blocks;
    }
}

TEST(ReportSpread, ToneOverTheMaskFails) {
    SimulatedRecords simulated;
    // the tone's line: A^2 P / (8 fs U) over the noise's 2 sigma^2 / fs, so
    // that the two read 3 dB over the mask: -147 dBm/Hz
    const double noise = std::pow(10, -5.7);
    const double tone = std::pow(10, -5.3) - noise;
    const double amplitude = std::sqrt(tone * 8 * 64e6 * 0.3749991 / 1024);
    int fails = 0;
    double level = 0;
    for (int n = 0; n < 100; ++n) {
        const RecordReport r =
            simulated.record(5000 + static_cast<uint64_t>(n), 32, amplitude, true);
        fails += r.verdict == Verdict::kFail ? 1 : 0;
        level += r.peak / 100;
    }
    EXPECT_NEAR(level, -147, 0.5);
    EXPECT_GE(fails, 99);
}

}  // namespace
