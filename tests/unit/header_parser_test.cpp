// Reading the "# type" header lines of measurement files, and the quoting
// of header values for the gnuplot scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "gnuplot_picture.h"
#include "header_reader.h"
#include "measurement_files.h"
#include "measurement_lines.h"
#include "portable_test_io.h"
#include "replot.h"

// How a failed comparison shows the values.
void PrintTo(const HeaderValues& v, std::ostream* out) {
    *out << "{hw_cfg=" << v.hw_cfg << " chip_id=" << v.chip_id << " hw_str=[" << v.hw_str
         << "] version=[" << v.version << "] mac=[" << v.mac << "] samples=" << v.samples << "}";
}

namespace {

namespace fs = std::filesystem;

// What an earlier header line of the replot left, so that a case shows
// which values a line overwrites and which it keeps.
HeaderValues before() {
    // These values differ from everything the cases set: samples is true, so type=spectrum shows
    // as false, and any field a line does not name must still hold its value here afterwards.
    return {.hw_cfg = 1,
            .chip_id = 0,
            .hw_str = "old band",
            .version = "0.0.1",
            .mac = "00:00:00:00:00:01",
            .samples = true};
}

// Runs the parser with its console captured.
struct Parsed {
    // What parse_header_line returned for the line.
    bool ok = false;
    HeaderValues values;
    // Starts as the cache passed to parse and ends holding whatever the line's calibration keys
    // wrote.
    CalibrationCache calibration;
    // Everything the parser printed: the echoed line, then any error message.
    std::string console;
};

// stream_holding("") gives the FILE the parser prints to, and text_of reads back what was printed,
// so a case can compare the output exactly.
Parsed parse(std::string_view line, const CalibrationCache& calibration = {}) {
    Parsed parsed;
    parsed.values = before();
    parsed.calibration = calibration;
    std::FILE* console = stream_holding("");
    parsed.ok = parse_header_line(line, parsed.values, parsed.calibration, console);
    parsed.console = text_of(console);
    return parsed;
}

struct LineCase {
    const char* name;
    std::string line;
    bool ok;
    // Applied to a copy of before(), this gives the values the parser must leave.
    std::function<void(HeaderValues&)> change;  // from before() to what the line leaves
    std::string message = "";                   // printed after the echoed line
    // Needed only when the printed line differs from the input, for example a newline inside the
    // line that is echoed as "\x0A".
    std::string echo = "";                      // the echo, when it is not the line as given
};

// Prints only the name, so a failure message does not try to show the std::function.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// The band-plan name keeps its trailing blank, "#1.0 ", while the blank before " version" is not
// part of that key.
const std::string kSpectrumLine =
    "# type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, version=1.2.3, "
    "mac=00:0e:5c:00:00:10\n";
// The same header as written for samples: the name here has no trailing blank, and blanks follow
// commas in other places.
const std::string kSamplesLine =
    "# type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=2,version=2.7.6, "
    "mac=00:0e:5c:00:00:2a\n";

// Each case checks ok, the changed values and the console output together, so a line that stops
// early also shows which keys were applied before the stop.
const LineCase kLineCases[] = {
    {"SpectrumHeader", kSpectrumLine, true,
     [](HeaderValues& v) {
         v = {674, 1, "Coax 12-44  #1.0 ", "1.2.3", "00:0e:5c:00:00:10", false};
     }},
    {"SamplesHeader", kSamplesLine, true,
     [](HeaderValues& v) { v = {674, 2, "Coax 12-44  #1.0", "2.7.6", "00:0e:5c:00:00:2a", true}; }},
    {"BandNameWithACommaInASpectrumHeader",
     "# type=spectrum,hw_cfg=30,hw_str=Coax c M1,4-20 ,chip_id=0, version=1.0.4, "
     "mac=00:0e:5c:00:00:30\n",
     true,
     [](HeaderValues& v) { v = {30, 0, "Coax c M1,4-20 ", "1.0.4", "00:0e:5c:00:00:30", false}; }},
    {"BandNameWithACommaInASamplesHeader",
     "# type=samples, hw_cfg=31,hw_str=Coax 4-36 M1,12-28, chip_id=2,version=2.0.0, "
     "mac=00:0e:5c:00:00:31\n",
     true,
     [](HeaderValues& v) {
         // The text after the comma stays in hw_str here. By contrast, "abc,junk", "4-20x" and
         // "Rx=12-44" below are not joined, so those cases mark where joining ends.
         v = {31, 2, "Coax 4-36 M1,12-28", "2.0.0", "00:0e:5c:00:00:31", true};
     }},
    {"CommaNameAtTheEndOfTheLine", "# hw_str=Coax c M1,4-20\n", true,
     [](HeaderValues& v) { v.hw_str = "Coax c M1,4-20"; }},
    {"CommaNameNeverRunsOverTheLineEnd", "# hw_str=Coax c M1,4-20,\nx\n", false,
     [](HeaderValues& v) { v.hw_str = "Coax c M1,4-20"; }, "Parsing Error :unknown parameter : x\n",
     "# hw_str=Coax c M1,4-20,\\x0Ax\n"},
    {"CommaJoinsOnlyABandPlanName", "# hw_str=abc,junk,chip_id=2\n", false,
     [](HeaderValues& v) { v.hw_str = "abc"; }, "Parsing Error :unknown parameter : junk\n"},
    {"CommaNameFollowedByMoreText", "# hw_str=Coax c M1,4-20x,chip_id=2\n", false,
     [](HeaderValues& v) { v.hw_str = "Coax c M1"; }, "Parsing Error :unknown parameter : 4-20x\n"},
    {"DebugNameWithoutACommaIsNotJoined", "# hw_str=Coax,Rx=12-44\n", false,
     [](HeaderValues& v) { v.hw_str = "Coax"; }, "Parsing Error :unknown parameter : Rx\n"},
    {"EmptyTextAfterACommaEndsTheName", "# hw_str=Coax,,chip_id=2\n", true,
     [](HeaderValues& v) {
         // An empty piece between two commas ends the name, and the following chip_id is still
         // read, so the line stays ok.
         v.hw_str = "Coax";
         v.chip_id = 2;
     }},
    {"BandNameWithEqualsAndPlus", "# type=spectrum,hw_str=Coax Rx=12-44 + Notch ,chip_id=2\n", true,
     [](HeaderValues& v) {
         // "=" and "+" inside the name do not split it into a new key.
         v.samples = false;
         v.hw_str = "Coax Rx=12-44 + Notch ";
         v.chip_id = 2;
     }},
    {"OnlySomeKeysKeepTheOthers", "# type=spectrum, mac=aa:bb:cc:dd:ee:ff\n", true,
     [](HeaderValues& v) {
         // Keys the line does not name keep their earlier values rather than being reset.
         v.samples = false;
         v.mac = "aa:bb:cc:dd:ee:ff";
     }},
    {"UnknownKeyStopsTheLine", "# type=spectrum,hw_cfg=12,colour=blue,mac=aa\n", false,
     [](HeaderValues& v) {
         // hw_cfg=12 before the unknown key is applied; mac=aa after it is not, and ok becomes
         // false.
         v.samples = false;
         v.hw_cfg = 12;
     },
     "Parsing Error :unknown parameter : colour\n"},
    {"UnknownKeyRightAfterHwStr", "# hw_str=Coax 4-20 #1.0,colour=blue\n", false,
     [](HeaderValues& v) { v.hw_str = "Coax 4-20 #1.0"; },
     "Parsing Error :unknown parameter : colour\n"},
    {"KeysAreCaseSensitive", "# Type=samples\n", false, [](HeaderValues&) {},
     "Parsing Error :unknown parameter : Type\n"},
    {"KeyWithoutValue", "# type\n", false, [](HeaderValues&) {},
     "Parsing Error :no value for parameter : type\n"},
    {"KeyWithoutValueAtTheEnd", "# type=spectrum, mac=\n", false,
     [](HeaderValues& v) { v.samples = false; }, "Parsing Error :no value for parameter : mac\n"},
    {"NoKeyAtAll", " ,=\n", false, [](HeaderValues&) {}},
    {"EmptyLine", "", false, [](HeaderValues&) {}},
    {"OnlyTheMark", "#\n", true, [](HeaderValues&) {}},
    {"OtherTypeIsNotSamples", "# type=noise\n", true, [](HeaderValues& v) { v.samples = false; }},
    {"BlankBeforeSamplesIsNotSamples", "# type= samples\n", true,
     [](HeaderValues& v) { v.samples = false; }},
    {"LastTypeOfTheLineWins", "# type=spectrum,type=samples\n", true, [](HeaderValues&) {}},
    {"NumbersReadAsStrtolDoes", "# hw_cfg= 679 ,chip_id=-3\n", true,
     [](HeaderValues& v) {
         // " 679 " reads as 679, with the leading blank skipped and the trailing one ignored; the
         // negative -3 is kept as it is.
         v.hw_cfg = 679;
         v.chip_id = -3;
     }},
    {"NumberWithoutDigitsIsZero", "# hw_cfg=abc,chip_id=2x\n", true,
     [](HeaderValues& v) {
         // "abc" has no digits and reads as 0; "2x" stops at the x and reads as 2. Neither is an
         // error.
         v.hw_cfg = 0;
         v.chip_id = 2;
     }},
    {"TextValuesKeepTheirBlanks", "# version= 1.2.3 , mac=a b\n", true,
     [](HeaderValues& v) {
         // Text values keep their blanks, unlike numbers.
         v.version = " 1.2.3 ";
         v.mac = "a b";
     }},
    {"CarriageReturnBelongsToTheLineEnd",
     "# type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, version=1.2.3, "
     "mac=00:0e:5c:00:00:10\r\n",
     true,
     [](HeaderValues& v) {
         // The CR before the newline is not taken into mac, so the result equals that of the plain
         // spectrum line.
         v = {674, 1, "Coax 12-44  #1.0 ", "1.2.3", "00:0e:5c:00:00:10", false};
     }},
    {"LineWithoutNewline", "# mac=00:0e:5c:00:00:10", true,
     [](HeaderValues& v) { v.mac = "00:0e:5c:00:00:10"; }},
    {"NulEndsTheLine", std::string("# type=spectrum\0,mac=x\n", 23), true,
     [](HeaderValues& v) { v.samples = false; }},
    {"QuotesAndBackquotesAreKeptAsText", "# version=`touch x`\", mac=a'b\n", true,
     [](HeaderValues& v) {
         // Quotes and backquotes are stored verbatim; quoting for gnuplot is done separately by
         // the ScriptText functions.
         v.version = "`touch x`\"";
         v.mac = "a'b";
     }},
};

class HeaderLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(HeaderLine, Parses) {
    const LineCase& c = GetParam();
    const Parsed parsed = parse(c.line);
    // The expected values are built the same way as parse builds its start: before(), then the
    // case's change.
    HeaderValues expected = before();
    c.change(expected);
    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_EQ(parsed.values, expected);
    // None of the table's lines has a calibration key, so the cache must stay invalid.
    EXPECT_FALSE(parsed.calibration.valid);
    // The echo stops at the first NUL, which is why NulEndsTheLine echoes only "# type=spectrum".
    // When there is no NUL, find gives npos and substr keeps the whole line. The console text is a
    // blank, the echo, then the message.
    const std::string echoed = c.echo.empty() ? c.line.substr(0, c.line.find('\0')) : c.echo;
    EXPECT_EQ(parsed.console, " " + echoed + c.message);
}

// Test names come from the case names, which gtest needs to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderCalibration, KeysWriteTheCacheAndMarkItValid) {
    CalibrationCache cache;
    // freq_offset is set beforehand to show that parsing leaves untouched the cache fields no key
    // writes.
    cache.record.freq_offset = 8;  // no header carries it: it stays
    const Parsed parsed = parse(
        "# type=spectrum, calibration_factor=6016, calibration_fstart=12, calibration_fend=44 , "
        "calibration_mask=150\n",
        cache);
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.calibration.valid);
    const CalibrationRecord& r = parsed.calibration.record;
    EXPECT_EQ(r.factor, 6016);
    EXPECT_EQ(r.fstart, 12);
    EXPECT_EQ(r.fend, 44);
    EXPECT_EQ(r.mask, 150);
    EXPECT_EQ(r.freq_offset, 8);
    // The calibration keys do not touch the header values; only type=spectrum changes samples.
    HeaderValues expected = before();
    expected.samples = false;
    EXPECT_EQ(parsed.values, expected);
}

TEST(HeaderCalibration, ValuesKeepTheirLowBits) {
    const Parsed parsed = parse(
        "# calibration_factor=70000, calibration_fstart=300, calibration_fend=-1, "
        "calibration_mask=-150\n");
    EXPECT_TRUE(parsed.ok);
    const CalibrationRecord& r = parsed.calibration.record;
    // factor keeps 16 bits: 70000 & 0xFFFF is 4464. fstart keeps 8 bits: 300 becomes 44. -1
    // becomes 255, and -150 becomes 256 - 150 = 106.
    EXPECT_EQ(r.factor, 70000 & 0xFFFF);
    EXPECT_EQ(r.fstart, 300 & 0xFF);
    EXPECT_EQ(r.fend, 255);
    EXPECT_EQ(r.mask, 106);  // -150 in 8 bits
}

TEST(HeaderCalibration, OneKeyIsEnoughAndAnErrorKeepsWhatCameBefore) {
    // calibration_fstart comes before the bad key, so it is applied and the cache becomes valid.
    // calibration_fend comes after it, so it is not applied and fend stays 0.
    const Parsed parsed = parse("# calibration_fstart=4, bogus=1, calibration_fend=20\n");
    EXPECT_FALSE(parsed.ok);
    EXPECT_TRUE(parsed.calibration.valid);
    EXPECT_EQ(parsed.calibration.record.fstart, 4);
    EXPECT_EQ(parsed.calibration.record.fend, 0);
}

// Every band-plan name, in the header lines that the tool's own writers
// produce, reads back whole, with the values around it.
TEST(HeaderRoundTrip, EveryBandPlanNameReadsBack) {
    // The directory is named after the process id, so parallel runs do not share files.
    const fs::path dir =
        fs::temp_directory_path() / ("header_round_trip_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The step is 1 below 128, then 127, giving 0 to 128 followed by 255, 382 and so on up to
    // 4065: 160 configurations in all.
    for (int32_t hw_cfg = 0; hw_cfg < 4096; hw_cfg += hw_cfg < 128 ? 1 : 127) {
        // The four numbers read back as version "3.1.4" and chip_id 2, as the expected values
        // below show.
        MeasurementHeader header{hw_cfg, hw_name_of(hw_cfg), {3, 1, 4, 2}, "00:0e:5c:00:00:10"};
        const std::string spectrum = (dir / "spectrum").string();
        const std::string samples = (dir / "samples").string();
        OutputGroup files;
        ASSERT_EQ(write_spectrum_file(spectrum, false, header, nullptr, {}, files), kStatusOk);
        SampleSpool spool;
        ASSERT_TRUE(spool.open(samples));
        ASSERT_EQ(write_samples_file(samples, false, header, spool, 2560, 0, files), kStatusOk);
        files.release();

        // The spectrum writer's name reads back with a trailing blank and the samples writer's
        // without one, as in kSpectrumLine and kSamplesLine.
        for (const auto& [path, trailing, is_samples] :
             {std::tuple{spectrum, " ", false}, std::tuple{samples, "", true}}) {
            std::ifstream in(path);
            std::string line;
            std::getline(in, line);
            // getline drops the newline, so it is added back to match the form of a line in the
            // file.
            const Parsed parsed = parse(line + "\n");
            EXPECT_TRUE(parsed.ok) << line;
            const HeaderValues expected{
                hw_cfg, 2, header.hw_str + trailing, "3.1.4", "00:0e:5c:00:00:10", is_samples};
            EXPECT_EQ(parsed.values, expected) << line;
        }
    }
    fs::remove_all(dir);
}

// The calibration line and the spectrum lines as the writer prints them
// read back as they were written.
TEST(HeaderRoundTrip, CalibrationAndSpectrumLinesReadBack) {
    for (const CalibrationRecord& record :
         {CalibrationRecord{12, 44, 8, 6016, 150}, CalibrationRecord{0, 255, 0, 65535, 0}}) {
        HeaderValues values;
        CalibrationCache calibration;
        const std::string line = calibration_header_line(record);
        // No console is given here; the round trip is checked through the values alone.
        ASSERT_TRUE(parse_header_line(line, values, calibration, nullptr)) << line;
        EXPECT_TRUE(calibration.valid);
        EXPECT_EQ(calibration.record.factor, record.factor) << line;
        EXPECT_EQ(calibration.record.fstart, record.fstart) << line;
        EXPECT_EQ(calibration.record.fend, record.fend) << line;
        EXPECT_EQ(calibration.record.mask, record.mask) << line;
        EXPECT_FALSE(values.samples);
    }
    for (const auto& [level, mhz] :
         {std::pair{-152.123456, 8.0}, std::pair{-9999.5, 0.0625}, std::pair{0.000001, 71.9375}}) {
        char text[kSpectrumLineRoom];
        const std::size_t length = spectrum_line(level, mhz, text);
        ASSERT_EQ(text[length - 1], '\n');
        SpectrumPoint point;
        const char* stop = nullptr;
        // stop must land at the end of the text, so the newline is consumed as part of the line.
        ASSERT_TRUE(parse_spectrum_line(text, text + length, point, stop)) << text;
        EXPECT_EQ(stop, text + length);
        EXPECT_EQ(point.level, level) << text;
        EXPECT_EQ(point.mhz, mhz) << text;
    }
}

// Letters, digits, blanks and "#()+=,/_:-." stay as they are. Every other byte becomes a backslash
// and three octal digits. For example, a backquote becomes \140 and a newline \012, and each byte
// of a UTF-8 character is escaped on its own, é becoming \303\251.
TEST(ScriptText, DoubleQuotedTextLeavesNothingForGnuplotToRead) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    for (const Case& c : {
             Case{"1.2.3", "1.2.3"},
             Case{"Coax 12-44  #1.0 (x) a+b=c, d/e_f:g", "Coax 12-44  #1.0 (x) a+b=c, d/e_f:g"},
             Case{"`touch m`", "\\140touch m\\140"},
             Case{"a\"b\\c", "a\\042b\\134c"},
             Case{"x\ny\r", "x\\012y\\015"},
             Case{"'@$;!", "\\047\\100\\044\\073\\041"},
             Case{"\xc3\xa9", "\\303\\251"},
             Case{"", ""},
         }) {
        EXPECT_EQ(gnuplot_double_quoted_text(c.text), c.quoted) << c.text;
    }
}

TEST(ScriptText, SingleQuotesCarryOnlyQuotesThatStandAlone) {
    // A quote inside or at the end of the text is allowed. A quote at the start, or next to
    // another quote, makes the text unfit, as the second list shows.
    for (const char* text : {"00:0e:5c:00:00:10", "it's", "a'b'c", "end'", "", "`x` \"y\""}) {
        EXPECT_TRUE(gnuplot_single_quotable(text)) << text;
    }
    for (const char* text : {"'x", "a''b", "x'''", "''"}) {
        EXPECT_FALSE(gnuplot_single_quotable(text)) << text;
    }
}

TEST(ScriptText, SingleQuotedTextDoublesQuotes) {
    EXPECT_EQ(gnuplot_single_quoted_text("00:0e:5c:00:00:10"), "00:0e:5c:00:00:10");
    EXPECT_EQ(gnuplot_single_quoted_text("it's"), "it''s");
    // The quoting function doubles every quote even in text that gnuplot_single_quotable rejects,
    // so callers must check before choosing single quotes.
    EXPECT_EQ(gnuplot_single_quoted_text("''"), "''''");
    EXPECT_EQ(gnuplot_single_quoted_text("`x` \"y\""), "`x` \"y\"");
}

}  // namespace
