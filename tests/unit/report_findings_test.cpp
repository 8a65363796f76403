// Levels that are not numbers and wide regions over the mask, on files of
// known content, and what the table, JSON and CSV print of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "known_noise.h"
#include "network_interferers.h"
#include "portable_test_io.h"
#include "record_analysis.h"
#include "report_exit_code.h"
#include "report_writer.h"
#include "wideband_regions.h"

namespace {

// The station's files, the spectrum's text changed by edit, read as the
// report reads them, and judged.
template <typename Edit>
std::vector<RecordReport> judged(const KnownStation& station, MeasurementSet& set, Edit edit) {
    testing::internal::CaptureStdout();
    KnownFiles files = known_station_files(station);
    testing::internal::GetCapturedStdout();
    edit(files.spectrum);
    std::string reason;
    const BlockReading reading = block_reading_for({});
    EXPECT_TRUE(parse_measurement_file(files.spectrum_name, files.spectrum, set, reason,
                                       kReadPieceBytes, reading) &&
                parse_measurement_file(files.samples_name, files.samples, set, reason,
                                       kReadPieceBytes, reading))
        << reason;
    return analyse_set(set, {});
}

// What each format prints of the reports.
std::vector<std::string> written(const std::vector<RecordReport>& reports) {
    std::vector<std::string> texts;
    for (const OutputFormat format :
         {OutputFormat::kTable, OutputFormat::kJson, OutputFormat::kCsv}) {
        OutputContext context;
        context.format = format;
        std::unique_ptr<ReportWriter> writer =
            format == OutputFormat::kTable  ? make_table_writer(context)
            : format == OutputFormat::kJson ? make_json_writer(context)
                                            : make_csv_writer(context);
        ExitFacts facts;
        for (const RecordReport& report : reports) {
            writer->add_record(report);
            count_for_exit(facts, report, context.settings);
        }
        std::FILE* out = stream_holding("");
        EXPECT_NE(out, nullptr);
        if (out == nullptr) {
            return texts;
        }
        writer->write_report(out, facts, network_view(reports));
        texts.push_back(text_of(out));
    }
    return texts;
}

KnownStation quiet_station(const char* mac) {
    KnownStation station;
    station.mac = mac;
    station.seed = 7;
    station.blocks = 8;
    station.tones = {{14, -135, {}, {}}};  // a tone, so that a line is "above the floor"
    return station;
}

// The spectrum line of the n-th level (from the record's first line)
// given the level text.
void set_level_text(std::string& spectrum, std::size_t line, const char* text) {
    std::size_t at = 0;
    for (int headers = 0; headers < 2; ++headers) {  // header and calibration lines
        at = spectrum.find('\n', at) + 1;
    }
    for (std::size_t k = 0; k < line; ++k) {
        at = spectrum.find('\n', at) + 1;
    }
    const std::size_t tab = spectrum.find('\t', at);
    spectrum.replace(at, tab - at, text);
}

struct NonFiniteCase {
    const char* name;
    std::vector<std::size_t> lines;  // from the record's first line
    const char* text;
    const char* said;  // in the reason
    bool counted;      // the reason counts the lines
};

class NonFiniteLevels : public testing::TestWithParam<NonFiniteCase> {};

TEST_P(NonFiniteLevels, RecordIsNotJudgedAndNoInfinityIsPrinted) {
    const NonFiniteCase& c = GetParam();
    MeasurementSet set;
    std::vector<RecordReport> reports =
        judged(quiet_station("00:0e:5c:00:00:41"), set, [&](std::string& spectrum) {
            for (const std::size_t line : c.lines) {
                set_level_text(spectrum, line, c.text);
            }
        });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].verdict, Verdict::kMalformed) << c.name;
    EXPECT_NE(reports[0].reason.find(c.said), std::string::npos)
        << reports[0].reason << " " << static_cast<int>(reports[0].verdict);
    if (c.counted) {
        EXPECT_NE(reports[0].reason.find(std::to_string(c.lines.size()) + " of its levels"),
                  std::string::npos)
            << reports[0].reason;
    }
    EXPECT_TRUE(reports[0].interferers.empty());
    // no figure printed as an infinity or not a number (the reason says
    // so in words)
    const std::regex number_not_a_number("(^|[^a-z])[-+]?(inf|nan|infinity)([^a-z]|$)",
                                         std::regex::icase);
    for (std::string text : written(reports)) {
        for (std::size_t at; (at = text.find(reports[0].reason)) != std::string::npos;) {
            text.erase(at, reports[0].reason.size());
        }
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, number_not_a_number))
            << c.name << ": " << found.str() << " in " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, NonFiniteLevels,
    testing::Values(
        // 12 MHz on the files' axis is line 64, the band's first; the tone
        // at 22 MHz is line 224
        NonFiniteCase{
            "minus_infinity_in_the_band", {300, 301, 302}, "-inf", "minus infinity", true},
        NonFiniteCase{"minus_infinity_beside_a_tone",
                      {220, 221, 222, 226, 227},
                      "-inf",
                      "minus infinity",
                      true},
        // the reader refuses the line itself
        NonFiniteCase{"not_a_number", {400}, "nan", "is not a spectrum line", false},
        NonFiniteCase{"plus_infinity", {100}, "inf", "plus infinity", true},
        NonFiniteCase{"outside_the_band_below_half", {10}, "-inf", "minus infinity", true}),
    [](const testing::TestParamInfo<NonFiniteCase>& info) { return std::string(info.param.name); });

struct WidebandCase {
    const char* name;
    double from_mhz;  // at the converter
    double to_mhz;
    double over_mask_db;
    int regions;
};

class WidebandRegions : public testing::TestWithParam<WidebandCase> {};

TEST_P(WidebandRegions, AWideRegionOverTheMaskIsItsOwnClassWithAHint) {
    const WidebandCase& c = GetParam();
    KnownStation station;
    station.mac = "00:0e:5c:00:00:51";
    station.seed = 11;
    station.blocks = 16;
    if (c.to_mhz > c.from_mhz) {
        station.humps = {{c.from_mhz, c.to_mhz, -150 + c.over_mask_db}};
    }
    MeasurementSet set;
    const std::vector<RecordReport> reports = judged(station, set, [](std::string&) {});
    ASSERT_EQ(reports.size(), 1u);
    const RecordReport& r = reports[0];
    ASSERT_EQ(r.wideband.size(), static_cast<std::size_t>(c.regions)) << c.name;
    int hints = 0;
    for (const SourceHint& hint : r.hints) {
        hints += hint.kind == HintKind::kWideband ? 1 : 0;
    }
    EXPECT_EQ(hints, c.regions) << c.name;
    if (c.regions == 0) {
        return;
    }
    // its span within a quarter MHz of the hump's, on the files' axis
    EXPECT_NEAR(r.wideband[0].from_mhz, kKnownOffsetMhz + c.from_mhz, 0.25) << c.name;
    EXPECT_NEAR(r.wideband[0].to_mhz, kKnownOffsetMhz + c.to_mhz, 0.25) << c.name;
    EXPECT_NEAR(r.wideband[0].over_mask_db, c.over_mask_db, 1.0) << c.name;
    EXPECT_EQ(r.verdict, Verdict::kFail);
    const std::vector<std::string> texts = written(reports);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("  wideband   "), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("hint: wideband"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("\"wideband\": [\n"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("\"kind\": \"wideband\""), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("wideband_mhz"), std::string::npos) << texts[2];
}

INSTANTIATE_TEST_SUITE_P(Humps, WidebandRegions,
                         testing::Values(WidebandCase{"none", 0, 0, 0, 0},
                                         WidebandCase{"four_mhz", 12, 16, 6, 1},
                                         WidebandCase{"one_and_a_half_mhz", 20, 21.5, 5, 1},
                                         WidebandCase{"half_a_mhz_is_no_region", 20, 20.5, 6, 0},
                                         WidebandCase{"under_the_mask", 12, 16, -4, 0}),
                         [](const testing::TestParamInfo<WidebandCase>& info) {
                             return std::string(info.param.name);
                         });

// The running median over +-4 lines decides line by line, at its edges
// too (where the window is shorter, of an even count the higher middle
// one): a median at the bar is not over it, a region ends where fewer than
// the median's count of lines stand over it, and one of less than 1 MHz is
// none. Mask -150, floor -160 dBm/Hz: the bar is the mask.
TEST(WidebandRegionsByLine, TheMedianDecidesAtTheBarAndAtTheEdges) {
    struct Case {
        const char* name;
        std::size_t high_from;  // lines high_from .. high_to at high_db, the rest at -160
        std::size_t high_to;
        double high_db;
        std::vector<std::pair<std::size_t, std::size_t>> regions;  // first and last line
    };
    const std::vector<Case> cases{
        {"all at the bar", 0, 63, -150.0, {}},
        {"all just over it", 0, 63, -149.999999, {{0, 63}}},
        {"a hump in the middle", 10, 39, -140.0, {{10, 39}}},
        {"a hump at the low edge", 0, 17, -140.0, {{0, 17}}},
        {"a hump at the high edge", 46, 63, -140.0, {{46, 63}}},
        {"two lines at the low edge", 0, 1, -140.0, {}},
        {"fifteen lines: under 1 MHz", 20, 34, -140.0, {}},
        // lines 61-63 low: at 62 the window 58-63 holds three over the bar
        // and three under, and its higher middle one is over
        {"the higher middle at an even window", 0, 60, -140.0, {{0, 62}}},
    };
    for (const Case& c : cases) {
        std::vector<SpectrumPoint> points;
        std::vector<std::size_t> lines;
        for (std::size_t u = 0; u < 64; ++u) {
            const bool high = u >= c.high_from && u <= c.high_to;
            points.push_back({high ? c.high_db : -160.0, 8 + 0.0625 * static_cast<double>(u)});
            lines.push_back(u);
        }
        const std::vector<WidebandRegion> regions =
            find_wideband_regions(points, lines, -150, -160);
        ASSERT_EQ(regions.size(), c.regions.size()) << c.name;
        for (std::size_t r = 0; r < regions.size(); ++r) {
            EXPECT_DOUBLE_EQ(regions[r].from_mhz, points[c.regions[r].first].mhz) << c.name;
            EXPECT_DOUBLE_EQ(regions[r].to_mhz, points[c.regions[r].second].mhz) << c.name;
            double linear = 0;
            for (std::size_t u = c.regions[r].first; u <= c.regions[r].second; ++u) {
                linear += std::pow(10.0, points[u].level / 10);
            }
            const double level =
                10 * std::log10(linear /
                                static_cast<double>(c.regions[r].second - c.regions[r].first + 1));
            EXPECT_NEAR(regions[r].level, level, 1e-9) << c.name;
            EXPECT_NEAR(regions[r].over_mask_db, level + 150, 1e-9) << c.name;
        }
    }
    // a bar that is not a number: no region
    std::vector<SpectrumPoint> points(64, SpectrumPoint{-140, 10});
    std::vector<std::size_t> lines(64);
    for (std::size_t u = 0; u < lines.size(); ++u) {
        lines[u] = u;
        points[u].mhz = 8 + 0.0625 * static_cast<double>(u);
    }
    EXPECT_TRUE(find_wideband_regions(points, lines, std::nan(""), -160).empty());
}

}  // namespace

namespace {

// Wide regions 3 dB over the mask found, with their span within a quarter
// MHz, over fixed seeds (HPNA_RATE_STATIONS per width, default 8).
TEST(WidebandRegions, DetectionMeasured) {
    const char* text = std::getenv("HPNA_RATE_STATIONS");
    const int stations = text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 8;
    for (const double width : {1.5, 4.0}) {
        int found = 0;
        int spans = 0;
        for (int s = 0; s < stations; ++s) {
            KnownStation station;
            station.mac = "00:0e:5c:00:00:52";
            station.seed = static_cast<uint32_t>(4000 + s);
            station.blocks = 8;
            const double from = 6 + 0.25 * (s % 40);
            station.humps = {{from, from + width, -147}};
            MeasurementSet set;
            const std::vector<RecordReport> reports = judged(station, set, [](std::string&) {});
            if (reports.size() != 1 || reports[0].wideband.size() != 1) {
                continue;
            }
            ++found;
            const WidebandRegion& region = reports[0].wideband[0];
            spans += std::abs(region.from_mhz - (kKnownOffsetMhz + from)) <= 0.25 &&
                             std::abs(region.to_mhz - (kKnownOffsetMhz + from + width)) <= 0.25
                         ? 1
                         : 0;
        }
        std::printf(
            "[ rate     ] wideband %.1f MHz, 3 dB over the mask, -R 8: found as one region "
            "at %d of %d stations, its span within 0.25 MHz at %d\n",
            width, found, stations, spans);
        EXPECT_GE(found, stations * 9 / 10) << width;
        EXPECT_GE(spans, stations * 8 / 10) << width;
    }
}

}  // namespace
