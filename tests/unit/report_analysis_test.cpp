// hushreport's figures on records built by hand: band placement, floor,
// integrated power, bins above the mask, interferers, verdicts; and the
// scan of samples lines for records and full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "measurement_records.h"
#include "record_analysis.h"

namespace {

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

RecordReport analyse(const SpectrumRecord& record, AnalysisSettings settings = {}) {
    RecordReport report;
    std::string reason;
    EXPECT_TRUE(analyse_record(record, settings, report, reason)) << reason;
    return report;
}

TEST(ReportAnalysis, FlatNoiseOnTheRecordsOwnAxis) {
    const SpectrumRecord record = flat_record(-160);
    const RecordReport r = analyse(record);
    EXPECT_EQ(r.band_start_mhz, 8);
    EXPECT_EQ(r.band_end_mhz, 48);
    EXPECT_EQ(r.mask, -155);
    EXPECT_EQ(r.bins_in_band, 641);
    EXPECT_DOUBLE_EQ(r.floor, -160);
    // 641 lines of 62.5 kHz at -160 dBm/Hz
    EXPECT_NEAR(r.power_dbm, -160 + 10 * std::log10(641 * 62500.0), 1e-9);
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
    const RecordReport r = analyse(record);
    EXPECT_TRUE(r.calibrated);
    EXPECT_EQ(r.band_start_mhz, 20);
    EXPECT_EQ(r.band_end_mhz, 52);
    EXPECT_EQ(r.mask, -150);
}

TEST(ReportAnalysis, VerdictsAndTheirThresholds) {
    struct Case {
        double peak;
        double warning;
        Verdict verdict;
    };
    for (const Case& c : {Case{-158, 3, Verdict::kPass}, Case{-157.5, 3, Verdict::kMarginal},
                          Case{-155, 3, Verdict::kMarginal}, Case{-154.99, 3, Verdict::kFail},
                          Case{-157.5, 2, Verdict::kPass}, Case{-158, 0, Verdict::kPass}}) {
        SpectrumRecord record = flat_record(-160);
        set_level(record, 30, c.peak);
        AnalysisSettings settings;
        settings.warning_margin_db = c.warning;
        EXPECT_EQ(analyse(record, settings).verdict, c.verdict) << c.peak << " " << c.warning;
    }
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
    EXPECT_DOUBLE_EQ(r.interferers[0].height_db, 30);
    EXPECT_TRUE(r.interferers[0].above_mask);

    AnalysisSettings low;
    low.interferer_threshold_db = 7;
    const RecordReport more = analyse(record, low);
    ASSERT_EQ(more.interferers.size(), 3u);  // strongest first
    EXPECT_EQ(more.interferers[0].mhz, 22.3125);
    EXPECT_EQ(more.interferers[1].mhz, 35);
    EXPECT_DOUBLE_EQ(more.interferers[1].height_db, 8);
    EXPECT_EQ(more.interferers[2].mhz, 26);
    EXPECT_TRUE(more.interferers[2].above_mask);  // -152 is above -155
}

TEST(ReportAnalysis, RecordWithoutLinesInItsBand) {
    RecordReport report;
    std::string reason;
    SpectrumRecord record = flat_record(-160, 0, 10);  // 0 to 0.5625 MHz
    record.header.hw_cfg = 146;                        // band 32-64 MHz
    EXPECT_FALSE(analyse_record(record, {}, report, reason));
    EXPECT_EQ(reason, "record 1 has no line in its band");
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
        {many + lines({"-1.0000001"}) + "# type=samples\n", 2048, true, many.size() + 11},
    };
    for (const BlockFinder finder : block_finders_here()) {
        for (const Case& c : cases) {
            bool clipped = !c.clipped;
            const std::size_t end = scan_samples(c.text, 0, c.sample_count, clipped, finder);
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
                    const std::size_t end = scan_samples(lines_text, 0, 2048, clipped, finder);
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

// Every value the writer can print ("%f", from 8 digits before the point
// to none) is read exactly as the C library reads it, at the end of the
// file too.
TEST(ReportSpectrum, WriterFormReadAsTheLibraryReadsIt) {
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> magnitude(-8, 8);
    std::string file = "# type=spectrum, mac=m\n";
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        const double value = std::pow(10.0, magnitude(generator)) * (i % 2 == 0 ? -1 : 1);
        std::snprintf(text, sizeof text, "%f", value);
        texts.push_back(text);
        file += texts.back() + "\t" + texts[i / 2] + (i + 1 < 20000 ? "\n" : "");
    }
    MeasurementSet set;
    std::string reason;
    ASSERT_TRUE(parse_measurement_file("f", file, set, reason)) << reason;
    ASSERT_EQ(set.spectra.at(0).points.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(set.spectra[0].points[i].level, std::strtod(texts[i].c_str(), nullptr))
            << texts[i];
        ASSERT_EQ(set.spectra[0].points[i].mhz, std::strtod(texts[i / 2].c_str(), nullptr))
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
        EXPECT_FALSE(
            parse_measurement_file("f", "# type=spectrum\n" + std::string(bad), other, reason))
            << bad;
    }
}

}  // namespace
