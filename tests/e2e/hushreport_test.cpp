// hushreport on measurement files made by hushmeter against the simulator:
// verdicts, interferers, calibration, appended records, clipping, two
// visits compared, the JSON layout of the manual page, pictures, exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tool_test.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using json = nlohmann::json;
namespace fs = std::filesystem;

// MAC of the local device in the network that JsonFollowsTheSchemaOfTheManualPage describes by
// hand; there it is marked local and kept out of the table, so it never shows up as a record.
const char* kLocal = "00:0e:5c:00:00:01";
// The one station every Report test measures. Records and rows are checked against this MAC, and
// picture names are checked against it with its colons turned to dashes.
const char* kStation = "00:0e:5c:00:00:10";
// hw_cfg 674: band 0-40 MHz, mask -155 dBm/Hz, offset 8 MHz (band 8-48 in the files)
constexpr double kOffset = 8;
constexpr double kMask = -155;
constexpr double kToneMhz = 14.3;
// Spacing of the spectrum lines in MHz. A tone is reported at the nearest line, so frequencies are
// compared with this as the tolerance.
constexpr double kBin = 0.0625;

// Builds the simulator's noise for one station. The seed is fixed at 7, so every run draws the
// same noise. Tones are given as (MHz, amplitude) pairs. "tones" is written as an empty array even
// when no pair is given. In these tests amplitude 3 rises above the mask, 0.5 stays under it, and
// sigma 3000 makes the capture clip.
json station_noise(double sigma, std::vector<std::pair<double, double>> tones = {}) {
    json noise = {{"seed", 7}, {"sigma", sigma}};
    noise["tones"] = json::array();
    for (const auto& [mhz, amplitude] : tones) {
        noise["tones"].push_back({{"mhz", mhz}, {"amplitude", amplitude}});
    }
    return noise;
}

class Report : public ToolTest {
protected:
    // Measures the station once into dir (spectrum.txt and samples.txt there).
    void measure(const std::string& dir, const json& noise, bool append = false,
                 std::optional<json> calibration = std::nullopt) {
        // The calibration, when given, is put on devices[1] before describe, so the simulator
        // already holds it when hushmeter reads the station's header.
        json network = one_station_network(kStation, noise);
        if (calibration) {
            network["devices"][1]["calibration"] = *calibration;
        }
        // describe must come before measure_station, so the measurement sees this network and not
        // one left from an earlier call.
        describe(network);
        // With append true, the new run is added as a further record in the existing files; with
        // false, the files hold this run alone.
        const ToolRun run = measure_station(kStation, dir, 8, append);
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }

    // Runs the hushreport binary with args and returns its exit code, stdout and stderr.
    ToolRun report(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }

    // Parent directories are created so nested names like "after/broken" work. Binary mode writes
    // the text byte for byte, so CR, NUL and ESC reach the file as given.
    void write_file_for_test(const std::string& name, const std::string& text) const {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    // --json goes first, ahead of every other option. A wrong exit code is an EXPECT, not an
    // ASSERT, so the document is still parsed and checked; json::parse throws if stdout is not
    // JSON.
    json report_json(std::vector<std::string> args, int expected_exit) {
        args.insert(args.begin(), "--json");
        const ToolRun run = report(args);
        EXPECT_EQ(run.exit_code, expected_exit) << run.err;
        return json::parse(run.out);
    }
};

// Sigma 1 with no tone stays well under the mask: one record, PASS, exit code 0.
TEST_F(Report, CleanStationPassesWithoutInterferers) {
    measure("visit", station_noise(1));
    const json doc = report_json({"visit"}, 0);
    ASSERT_EQ(doc["records"].size(), 1u);
    const json& r = doc["records"][0];
    EXPECT_EQ(r["mac"], kStation);
    EXPECT_EQ(r["chip_name"], "KT5600");
    EXPECT_EQ(r["version"], "1.2.3");
    EXPECT_EQ(r["hw_cfg"], 674);
    EXPECT_EQ(r["hw_str"], "Coax 12-44  #1.0");
    EXPECT_EQ(r["calibrated"], false);
    EXPECT_EQ(r["record"], 1);
    EXPECT_EQ(r["band_start_mhz"], kOffset + 0);
    EXPECT_EQ(r["band_end_mhz"], kOffset + 40);
    EXPECT_EQ(r["mask_dbm_hz"], kMask);
    // 8.0 to 40.0 in steps of 0.0625: 40 to 48 mirror 32 to 40
    EXPECT_EQ(r["bins_in_band"], 513);
    EXPECT_EQ(r["verdict"], "PASS");
    // A PASS needs a margin of at least 3 dB, the default warning margin;
    // ToneBelowTheMaskIsListedAndJudgedByItsMargin relies on the same bound.
    EXPECT_GE(r["margin_db"].get<double>(), 3);
    EXPECT_THAT(r["interferers"], IsEmpty());
    EXPECT_THAT(r["above_mask"], IsEmpty());
    EXPECT_EQ(r["clipped"], false);
    EXPECT_EQ(r["samples_file"], "visit/samples.txt");
    // the floor is the median, below the peak; the power integrates the band
    EXPECT_LT(r["floor_dbm_hz"].get<double>(), r["peak_dbm_hz"].get<double>());
    const double floor = r["floor_dbm_hz"];
    const double width_hz = 40e6;
    // Floor plus 10*log10(40e6) is floor + 76.02 dB; a floor of -170 dBm/Hz gives about -94 dBm.
    // The 2 dB tolerance leaves room for the floor being a median rather than the band's mean.
    EXPECT_NEAR(r["power_dbm"].get<double>(), floor + 10 * std::log10(width_hz), 2.0);

    const ToolRun table = report({"visit"});
    EXPECT_EQ(table.exit_code, 0);
    EXPECT_THAT(table.out, HasSubstr("1 record: 1 PASS, 0 MARGINAL, 0 FAIL\n"));
    // An escape sequence would mean colour codes; stdout here is a pipe, so none may appear.
    EXPECT_THAT(table.out, Not(HasSubstr("\033[")));  // no colour into a pipe
    EXPECT_THAT(table.out, Not(HasSubstr("Failing")));
}

TEST_F(Report, ToneAboveTheMaskFails) {
    // Amplitude 3 lifts the tone above the mask, so the record fails and the run exits with 1.
    measure("visit", station_noise(1, {{kToneMhz, 3}}));
    const json doc = report_json({"visit"}, 1);
    const json& r = doc["records"][0];
    EXPECT_EQ(r["verdict"], "FAIL");
    ASSERT_EQ(r["interferers"].size(), 1u);
    const json& tone = r["interferers"][0];
    EXPECT_NEAR(tone["mhz"].get<double>(), kOffset + kToneMhz, kBin);
    EXPECT_EQ(tone["above_mask"], true);
    EXPECT_GE(tone["height_db"].get<double>(), 10);
    // The tone is the band's highest line, so its level and frequency equal the record's peak.
    EXPECT_EQ(tone["level_dbm_hz"], r["peak_dbm_hz"]);
    EXPECT_EQ(r["peak_mhz"], tone["mhz"]);
    // The margin is mask minus peak, negative when over: a peak of -140 gives -155 - (-140) = -15
    // dB. The 0.011 tolerance allows for each value being rounded to hundredths.
    EXPECT_NEAR(r["margin_db"].get<double>(), kMask - r["peak_dbm_hz"].get<double>(), 0.011);
    // the lines above the mask: one range around the tone
    ASSERT_EQ(r["above_mask"].size(), 1u);
    EXPECT_LE(r["above_mask"][0]["from_mhz"].get<double>(), tone["mhz"].get<double>());
    EXPECT_GE(r["above_mask"][0]["to_mhz"].get<double>(), tone["mhz"].get<double>());
    EXPECT_LE(
        r["above_mask"][0]["to_mhz"].get<double>() - r["above_mask"][0]["from_mhz"].get<double>(),
        4 * kBin);

    const ToolRun table = report({"visit"});
    EXPECT_EQ(table.exit_code, 1);
    EXPECT_THAT(table.out, HasSubstr("1 record: 0 PASS, 0 MARGINAL, 1 FAIL\n"));
    EXPECT_THAT(table.out, HasSubstr("Failing and marginal records:\n00:0e:5c:00:00:10 FAIL"));
    // 22.3125 is kOffset + kToneMhz at the nearest line (see kToneMhz).
    EXPECT_THAT(table.out, HasSubstr("  interferer    22.3125 MHz"));
    EXPECT_THAT(table.out, HasSubstr("above the mask  steady, 8 of 8 blocks\n"));
}

TEST_F(Report, ToneBelowTheMaskIsListedAndJudgedByItsMargin) {
    // Amplitude 0.5 puts the tone under the mask: it is still an interferer, but not one above the
    // mask, and it leaves no range of lines above the mask.
    measure("visit", station_noise(1, {{kToneMhz, 0.5}}));
    // The table run comes before the JSON run, so its exit code is checked against the same files.
    const ToolRun table = report({"visit"});
    const json doc = report_json({"visit"}, 0);
    const json& r = doc["records"][0];
    const double margin = r["margin_db"];
    EXPECT_GT(margin, 0);
    // Which verdict the margin gives depends on the drawn noise. Against the default 3 dB, a
    // margin of 2.4 gives MARGINAL and 4.0 gives PASS, so the expected verdict is worked out from
    // the margin itself.
    EXPECT_EQ(r["verdict"], margin >= 3 ? "PASS" : "MARGINAL");
    ASSERT_EQ(r["interferers"].size(), 1u);
    EXPECT_NEAR(r["interferers"][0]["mhz"].get<double>(), kOffset + kToneMhz, kBin);
    EXPECT_EQ(r["interferers"][0]["above_mask"], false);
    EXPECT_THAT(r["above_mask"], IsEmpty());
    EXPECT_EQ(table.exit_code, 0);  // MARGINAL counts as a pass

    // the warning margin moves the verdict, the threshold the interferers
    const json strict = report_json({"--warning-margin", std::to_string(margin + 1), "visit"}, 0);
    // A warning margin 1 dB above the record's margin turns the verdict to MARGINAL, yet the exit
    // code stays 0. The option is passed as a separate value here and with "=" below, so both
    // forms are covered.
    EXPECT_EQ(strict["records"][0]["verdict"], "MARGINAL");
    EXPECT_NEAR(strict["settings"]["warning_margin_db"].get<double>(), margin + 1, 1e-9);
    // A warning margin of 0 makes any positive margin a PASS. A 60 dB threshold is above the
    // tone's height, so the tone is no longer listed as an interferer.
    const json lenient = report_json({"--warning-margin=0", "--threshold", "60", "visit"}, 0);
    EXPECT_EQ(lenient["records"][0]["verdict"], "PASS");
    EXPECT_THAT(lenient["records"][0]["interferers"], IsEmpty());
}

// The band comes from the calibration as offset plus fstart..fend, 8 + 12 to 8 + 44 MHz, and the
// mask is its value negated: 150 becomes -150 dBm/Hz.
TEST_F(Report, CalibratedStationTakesBandAndMaskFromItsCalibration) {
    measure(
        "visit", station_noise(1), false,
        json{{"fstart", 12}, {"fend", 44}, {"freq_offset", 8}, {"factor", 6016}, {"mask", 150}});
    const json doc = report_json({"visit"}, 0);
    const json& r = doc["records"][0];
    EXPECT_EQ(r["calibrated"], true);
    EXPECT_EQ(r["offset_mhz"], 8);
    EXPECT_EQ(r["band_start_mhz"], 8 + 12);
    EXPECT_EQ(r["band_end_mhz"], 8 + 44);
    EXPECT_EQ(r["mask_dbm_hz"], -150);
}

TEST_F(Report, AppendedFileReportsEachRecordAndDrawsAWaterfall) {
    // Real pictures need the system gnuplot; without it the test is skipped, not failed.
    if (!fs::exists("/usr/bin/gnuplot")) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    measure("visit", station_noise(1));
    // The second run is appended, so one file holds records 1 and 2. The second record's tone
    // makes the whole run exit with 1.
    measure("visit", station_noise(1, {{kToneMhz, 3}}), true);
    fs::create_directories(dir_ / "pictures");
    use_real_gnuplot();
    const json doc = report_json({"--plot", "pictures", "visit"}, 1);
    ASSERT_EQ(doc["records"].size(), 2u);
    EXPECT_EQ(doc["records"][0]["record"], 1);
    EXPECT_EQ(doc["records"][0]["verdict"], "PASS");
    EXPECT_EQ(doc["records"][1]["record"], 2);
    EXPECT_EQ(doc["records"][1]["verdict"], "FAIL");
    // each spectrum record goes with the samples record of the same run
    EXPECT_EQ(doc["records"][1]["clipped"], false);

    // Two pictures, one spectrum and one waterfall. Each is accepted as PNG or GIF by its magic
    // bytes, and each must be over 2000 bytes, so a stub file does not count.
    std::vector<std::string> pictures = doc["pictures"];
    ASSERT_EQ(pictures.size(), 2u);
    const std::vector<std::string> picture_names{
        "pictures/00-0e-5c-00-00-10.png", "pictures/00-0e-5c-00-00-10.gif",
        "pictures/00-0e-5c-00-00-10_waterfall.png", "pictures/00-0e-5c-00-00-10_waterfall.gif"};
    for (const std::string& picture : pictures) {
        EXPECT_THAT(picture_names, Contains(picture));
        const std::string bytes = read_text(dir_ / picture);
        const bool png = bytes.starts_with("\x89PNG");
        const bool gif = bytes.starts_with("GIF8");
        EXPECT_TRUE(png || gif) << picture;
        EXPECT_GT(bytes.size(), 2000u) << picture;
    }
    EXPECT_THAT(pictures[1], HasSubstr("_waterfall."));
    // the scripts are gone, nothing else was left in the picture directory
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_ / "pictures")) {
        left.push_back("pictures/" + entry.path().filename().string());
    }
    // The directory listing must equal the reported pictures exactly, so any script or temporary
    // file left behind fails the test.
    EXPECT_THAT(left, ::testing::UnorderedElementsAreArray(pictures));
}

// A file of very many records: its waterfall shows the last 1000, which
// is all a picture has rows for, and the rows of the others are dropped
// (here once, at the 2001st record).
TEST_F(Report, WaterfallOfTheLastThousandRecords) {
    measure("visit", station_noise(1));
    // The single record's text is kept so it can be repeated; with samples.txt removed, only
    // spectrum records remain to be read.
    const std::string record = read_text(dir_ / "visit/spectrum.txt");
    fs::remove(dir_ / "visit/samples.txt");
    {
        std::ofstream many(dir_ / "visit/spectrum.txt", std::ios::binary | std::ios::app);
        // The loop runs 2000 times, so with the original record the file holds 2001 records.
        for (int i = 1; i < 2001; ++i) {
            many << record;
        }
    }
    // a stand-in gnuplot that keeps each script it is given
    std::ofstream(dir_ / ".bin/gnuplot")
        << "#!/bin/sh\necho \"$*\" >> '" << (dir_ / ".gnuplot.log").string() << "'\ncp \"$2\" '"
        << (dir_ / "script.").string() << "'$(wc -l < '" << (dir_ / ".gnuplot.log").string()
        << "')\n";
    // The picture directory "pictures" is not created beforehand.
    const ToolRun run = report({"--plot", "pictures", "visit"});
    // one station: its last run stands, the 2000 before it are its history
    EXPECT_THAT(run.out, HasSubstr("1 record: 1 PASS, 0 MARGINAL, 0 FAIL\n"
                                   "2000 older records of a station shown apart as history, not "
                                   "counted\n"));
    // Of the 2000 older records, only the newest 16 are listed in the history.
    EXPECT_THAT(run.out, HasSubstr("  00:0e:5c:00:00:10: 2000 older records; the newest 16 of "
                                   "them:\n"));
    // gnuplot is called twice, for the spectrum picture and then the waterfall; each call leaves
    // one line in .gnuplot.log.
    const std::vector<std::string> runs = gnuplot_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_THAT(runs[1], ::testing::EndsWith(" 00:0e:5c:00:00:10  the last 1000 of 2001 records of "
                                             "visit/spectrum.txt"));
    // The shell script copies "$2" to script.N, where N is the log's line count after its own
    // echo, so the waterfall's script, from the second call, is script.2.
    const std::string script = read_text(dir_ / "script.2");
    // 1001.5 to 2001.5 frames exactly rows 1002..2001, the last 1000 records, each centred on its
    // number.
    EXPECT_THAT(script, HasSubstr("set yrange [1001.5:2001.5]\n"));
    // 1024 lines of each of the records drawn, and a blank line after each
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n') -
                  std::count(script.begin(), script.end(), '\n') % 1025,
              1000 * 1025);
    // The first record drawn is 2001 - 1000 + 1 = 1002; record 1001 is the one dropped.
    EXPECT_THAT(script, HasSubstr(" 1002 "));
    EXPECT_THAT(script, HasSubstr(" 2001 "));
    EXPECT_THAT(script, Not(HasSubstr(" 1001 ")));
}

// gnuplot's scripts never take a name in the picture directory: a link
// there under a script's name, and a user's own file of that name, stay as
// they were; a picture's name that is a link another user planted in a
// sticky directory is not followed, and the run says so with 2.
TEST_F(Report, PicturesTakeNoNameOfTheUsersAndFollowNoPlantedLink) {
    if (!fs::exists("/usr/bin/gnuplot")) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    measure("visit", station_noise(1));
    use_real_gnuplot();
    // The file that must survive, with a user's own file named like a compare script beside it.
    // The link is named like the station's picture script and points at the precious file, so
    // writing a script under that name would overwrite it through the link.
    write_file_for_test("outside/precious", "precious\n");
    write_file_for_test("pics/00-0e-5c-00-00-10_compare.gp", "the user's own script\n");
    fs::create_symlink("../outside/precious", dir_ / "pics/00-0e-5c-00-00-10.gp");
    const json doc = report_json({"--plot", "pics", "visit"}, 0);
    ASSERT_EQ(doc["pictures"].size(), 1u);
    EXPECT_EQ(read_text(dir_ / "outside/precious"), "precious\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "pics/00-0e-5c-00-00-10.gp"));
    EXPECT_EQ(read_text(dir_ / "pics/00-0e-5c-00-00-10_compare.gp"), "the user's own script\n");
    const std::string picture = doc["pictures"][0];
    const std::string bytes = read_text(dir_ / picture);
    // A complete PNG ends with its IEND chunk and that chunk's CRC, and a GIF ends with the
    // trailer byte 0x3b, so a truncated picture fails here.
    EXPECT_TRUE(bytes.ends_with(std::string("IEND\xae\x42\x60\x82", 8)) || bytes.ends_with("\x3b"))
        << picture;

    // a planted link under the picture's own name
    if (::geteuid() != 0) {
        return;  // the link cannot be given to another user
    }
    fs::create_directories(dir_ / "shared");
    // Mode 01777 makes the directory world-writable and sticky, like /tmp.
    ASSERT_EQ(::chmod((dir_ / "shared").c_str(), 01777), 0);
    for (const char* extension : {".png", ".gif"}) {
        const fs::path link = dir_ / ("shared/00-0e-5c-00-00-10" + std::string(extension));
        fs::create_symlink(dir_ / "outside/precious", link);
        // Both picture names, .png and .gif, are links owned by uid 1 that point at the precious
        // file.
        ASSERT_EQ(::lchown(link.c_str(), 1, 1), 0);  // daemon's
    }
    const ToolRun run = report({"--json", "--plot", "shared", "visit"});
    // A picture that cannot be drawn makes the exit code 2, and the run names the .png link first.
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_THAT(run.err,
                HasSubstr("shared/00-0e-5c-00-00-10.png not drawn: it is not a regular file"));
    EXPECT_EQ(read_text(dir_ / "outside/precious"), "precious\n");
    EXPECT_TRUE(json::parse(run.out)["pictures"].empty());
}

TEST_F(Report, ClippedCaptureIsFlagged) {
    // Sigma 3000 drives the capture to full scale, so the record is flagged as clipped; the run
    // exits with 1.
    measure("visit", station_noise(3000));
    const json doc = report_json({"visit"}, 1);
    EXPECT_EQ(doc["records"][0]["clipped"], true);
    EXPECT_EQ(doc["summary"]["clipped"], 1);
    const ToolRun table = report({"visit"});
    EXPECT_THAT(table.out,
                ::testing::ContainsRegex("00:0e:5c:00:00:10 .* yes +visit/spectrum.txt#1"));
    // with CR LF line ends (files written on Windows) the same: the
    // full-scale check reads each line as the look at the blocks does
    for (const char* name : {"visit/samples.txt", "visit/spectrum.txt"}) {
        std::string text = read_text(dir_ / name);
        std::string crlf;
        // Every LF in both files becomes CR LF; nothing else is changed.
        for (const char c : text) {
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        write_file_for_test(name, crlf);
    }
    const json crlf_doc = report_json({"visit"}, 1);
    EXPECT_EQ(crlf_doc["records"][0]["clipped"], true);
    // All 8 blocks are still read from the CR LF samples file.
    EXPECT_EQ(crlf_doc["records"][0]["blocks_looked_at"]["blocks"], 8);
    EXPECT_THAT(report({"visit"}).out,
                ::testing::ContainsRegex("00:0e:5c:00:00:10 .* yes +visit/spectrum.txt#1"));
    // without its samples file there is nothing to say
    fs::remove(dir_ / "visit/samples.txt");
    // Without samples the clipped field is null, meaning unknown rather than false; the exit code
    // stays 1.
    EXPECT_EQ(report_json({"visit"}, 1)["records"][0]["clipped"], nullptr);
}

TEST_F(Report, CompareShowsTheInterfererGoneAndTheMarginsChange) {
    measure("before", station_noise(1, {{kToneMhz, 3}}));
    measure("after", station_noise(1));
    // The tone is only in "before". The exit code 0 follows the later visit's PASS; swapped, as in
    // the reverse run below, it is 1.
    const json doc = report_json({"--compare", "before", "after"}, 0);
    EXPECT_EQ(doc["mode"], "compare");
    ASSERT_EQ(doc["stations"].size(), 1u);
    const json& s = doc["stations"][0];
    EXPECT_EQ(s["mac"], kStation);
    EXPECT_EQ(s["verdict_before"], "FAIL");
    EXPECT_EQ(s["verdict_after"], "PASS");
    ASSERT_EQ(s["interferers_gone"].size(), 1u);
    EXPECT_NEAR(s["interferers_gone"][0]["mhz"].get<double>(), kOffset + kToneMhz, kBin);
    EXPECT_THAT(s["interferers_appeared"], IsEmpty());
    const double before = s["before"]["margin_db"];
    const double after = s["after"]["margin_db"];
    EXPECT_LT(before, 0);
    EXPECT_GT(after, 0);
    // The change is after minus before: a margin of -5.0 before and 7.0 after gives +12.0.
    EXPECT_NEAR(s["change"]["margin_db"].get<double>(), after - before, 0.011);

    const ToolRun table = report({"--compare", "before", "after"});
    EXPECT_EQ(table.exit_code, 0);
    EXPECT_THAT(table.out, HasSubstr("FAIL -> PASS"));
    EXPECT_THAT(table.out, HasSubstr("  gone       22.3125 MHz"));
    // classed over the blocks of the visit it was seen in
    EXPECT_THAT(table.out, HasSubstr("above the mask  steady, 8 of 8 blocks\n"));
    // the other way round the interferer appears, and the later visit fails
    const ToolRun reverse = report({"--compare", "after", "before"});
    EXPECT_EQ(reverse.exit_code, 1);
    EXPECT_THAT(reverse.out, HasSubstr("  new        22.3125 MHz"));

    const ToolRun csv = report({"--csv", "--compare", "before", "after"});
    // The compare CSV starts with the station's MAC and then the floor columns before, after and
    // their change.
    EXPECT_THAT(csv.out, ::testing::StartsWith(
                             "mac,floor_before_dbm_hz,floor_after_dbm_hz,floor_change_db,"));
    // The two verdicts are followed by the gone interferer's frequency, with empty fields on each
    // side.
    EXPECT_THAT(csv.out, HasSubstr(",FAIL,PASS,,22.3125,,,"));
}

// The fields of a CSV line: commas inside quotes belong to the field.
std::vector<std::string> csv_fields(const std::string& line) {
    // Starting with one empty field makes an empty line count as one field. A quote flips the
    // quoted state and is kept in the field, so a,"b,c",d gives a, "b,c" and d: three fields. A
    // doubled quote flips the state twice and leaves it unchanged.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
            continue;
        }
        fields.back() += c;
    }
    return fields;
}

// Every kind of CSV row has the columns its header names, for records
// judged and not, files that gave no record, and a comparison.
TEST_F(Report, EveryCsvRowHasTheColumnsOfItsHeader) {
    // "before" holds one tone over the mask and one under it; "after" is calibrated. Together they
    // yield rows of every kind.
    measure("before", station_noise(1, {{kToneMhz, 3}, {20.5, 0.5}}));
    measure(
        "after", station_noise(1), false,
        json{{"fstart", 12}, {"fend", 44}, {"freq_offset", 8}, {"factor", 6016}, {"mask", 150}});
    // A single spectrum line gives a record that cannot be judged. The header below has a quoted
    // value with a comma, a row that CSV output has to quote.
    write_file_for_test("after/broken", "# type=spectrum, mac=00:0e:5c:00:00:99\n-160.0\t8.0\n");
    write_file_for_test("after/bad_header", "# type=spectrum, colour=blue,x=\"a,b\"\n");
    // Each CSV kind is checked: records, interferers, lines, network and comparison.
    const std::vector<std::vector<std::string>> runs = {
        {"--csv", "before", "after"},
        {"--csv-interferers", "before", "after"},
        {"--csv-lines", "before", "after"},
        {"--csv-network", "before"},  // one station here: its interferers
        {"--csv", "--compare", "before", "after"}};
    for (const std::vector<std::string>& args : runs) {
        const ToolRun run = report(args);
        std::istringstream in(run.out);
        std::string header;
        // The first line is the header; each line after it must have the same field count, and at
        // least one row must follow.
        ASSERT_TRUE(std::getline(in, header)) << args[0];
        const std::size_t columns = csv_fields(header).size();
        int rows = 0;
        for (std::string line; std::getline(in, line); ++rows) {
            EXPECT_EQ(csv_fields(line).size(), columns) << args[0] << ": " << line;
        }
        EXPECT_GT(rows, 0) << args[0];
    }
}

// A small validator for the JSON Schema keywords the manual page uses.
class SchemaChecker {
public:
    // The whole schema is kept so that "$ref" can be resolved from any nested schema.
    explicit SchemaChecker(json schema) : root_(std::move(schema)) {}

    // Walks value and schema together; where is the path printed with each failure. An ASSERT
    // inside returns from this call only, so checking goes on at the caller's level.
    void check(const json& value, const json& schema, const std::string& where) {
        // Only local references of the form "#/$defs/NAME" are followed; substr(8) strips that
        // eight-character prefix, so "#/$defs/record" becomes "record". Other keywords beside
        // "$ref" are not checked.
        if (schema.contains("$ref")) {
            const std::string ref = schema["$ref"];
            ASSERT_TRUE(ref.starts_with("#/$defs/")) << ref;
            check(value, root_["$defs"][ref.substr(8)], where);
            return;
        }
        // Each option is tried on a separate probe whose failures are caught, not reported, and
        // exactly one option must match. Other keywords beside "oneOf" are not checked.
        if (schema.contains("oneOf")) {
            int matching = 0;
            for (const json& option : schema["oneOf"]) {
                // The probe is built from root_, so references inside an option still resolve.
                SchemaChecker probe(root_);
                if (probe.matches(value, option)) {
                    ++matching;
                }
            }
            EXPECT_EQ(matching, 1) << where;
            return;
        }
        if (schema.contains("enum")) {
            bool found = false;
            for (const json& allowed : schema["enum"]) {
                found = found || allowed == value;
            }
            EXPECT_TRUE(found) << where << ": " << value.dump();
        }
        if (schema.contains("type")) {
            // "type" may be one name or a list of names, so a single name is wrapped into a
            // one-element array.
            const json types = schema["type"].is_array() ? schema["type"] : json{schema["type"]};
            bool found = false;
            for (const json& type : types) {
                found = found || has_type(value, type);
            }
            // An ASSERT here stops before properties or items are walked for a value of the wrong
            // type.
            ASSERT_TRUE(found) << where << ": " << value.dump() << " is not " << types.dump();
        }
        if (value.is_object()) {
            for (const json& key : schema.value("required", json::array())) {
                EXPECT_TRUE(value.contains(key.get<std::string>())) << where << " lacks " << key;
            }
            // Each known member is checked under where.key. An unknown member fails only if
            // additionalProperties is false, and that key is taken as true when absent.
            const json properties = schema.value("properties", json::object());
            for (const auto& [key, member] : value.items()) {
                if (properties.contains(key)) {
                    check(member, properties[key], where + "." + key);
                } else {
                    EXPECT_NE(schema.value("additionalProperties", true), false)
                        << where << " has " << key << ", which the manual does not describe";
                }
            }
        }
        // The same "items" schema is applied to each element, with the path where[i].
        if (value.is_array() && schema.contains("items")) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                check(value[i], schema["items"], where + "[" + std::to_string(i) + "]");
            }
        }
    }

private:
    // Failures raised by check are caught in results while the reporter is in scope; the scope
    // closes before the count is read. No failure means the schema matches.
    bool matches(const json& value, const json& schema) {
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            check(value, schema, "");
        }
        return results.size() == 0;
    }
    // "integer" accepts only values stored as integers, so 3.0 fails it while "number" accepts
    // both forms. A type name not listed here matches nothing.
    static bool has_type(const json& value, const std::string& type) {
        if (type == "object")
            return value.is_object();
        if (type == "array")
            return value.is_array();
        if (type == "string")
            return value.is_string();
        if (type == "integer")
            return value.is_number_integer();
        if (type == "number")
            return value.is_number();
        if (type == "boolean")
            return value.is_boolean();
        if (type == "null")
            return value.is_null();
        return false;
    }
    json root_;
};

// Gathers the lines between the two marker comments in hushreport.1 and skips lines starting with
// "." as roff requests. If the page is missing or has no such block, text is empty and json::parse
// throws.
json manual_schema() {
    std::ifstream page(std::string(MAN_PAGE_DIR) + "/hushreport.1");
    std::string line;
    std::string text;
    bool inside = false;
    while (std::getline(page, line)) {
        if (line == ".\\\" json-schema-begin") {
            inside = true;
        } else if (line == ".\\\" json-schema-end") {
            inside = false;
        } else if (inside && !line.starts_with(".")) {
            text += line + "\n";
        }
    }
    return json::parse(text);
}

TEST_F(Report, JsonFollowsTheSchemaOfTheManualPage) {
    const json schema = manual_schema();
    measure("before", station_noise(1, {{kToneMhz, 3}, {20.5, 0.5}}));
    measure(
        "after", station_noise(3000), false,
        json{{"fstart", 12}, {"fend", 44}, {"freq_offset", 8}, {"factor", 6016}, {"mask", 150}});
    // notes.txt is the one skipped file. The two files below make the two records that are not
    // judged.
    write_file_for_test("after/notes.txt", "not a measurement\n");
    // a record not judged and a file that gave none have their own layout
    write_file_for_test("after/broken", "# type=spectrum, mac=00:0e:5c:00:00:99\n-160.0\t8.0\n");
    write_file_for_test("after/bad_header", "# type=spectrum, colour=blue\n");
    SchemaChecker checker(schema);
    const json report_doc = report_json({"before", "after"}, 1);
    // The document's schema number is pinned at 5.
    EXPECT_EQ(report_doc["schema"], 5);
    EXPECT_EQ(report_doc["mode"], "report");
    EXPECT_EQ(report_doc["skipped"].size(), 1u);
    EXPECT_EQ(report_doc["summary"]["not_judged"], 2);
    checker.check(report_doc, schema, "report");
    const json compare_doc = report_json({"--compare", "before", "after"}, 1);
    checker.check(compare_doc, schema, "compare");
    // "third" holds kStation; a second network then adds a station 00:0e:5c:00:00:77 in files s2
    // and f2, so the comparison with "before" has one station in both visits and one only in the
    // later one.
    measure("third", station_noise(1));
    // a station on one side only
    describe({{"adapters", {"127.0.0.1", "192.168.77.10"}},
              {"devices",
               {{{"mac", kLocal}, {"local", true}, {"in_table", false}},
                {{"mac", "00:0e:5c:00:00:77"},
                 {"chip_id", 1},
                 {"hw_cfg", 674},
                 {"version", "1.2.3"},
                 {"noise", station_noise(1)}}}}});
    // As in the other calls, -t names the samples file and -f the spectrum file.
    ASSERT_EQ(
        hushmeter({"-p", "-s", "00:0e:5c:00:00:77", "-R", "2", "-t", "third/s2", "-f", "third/f2"})
            .exit_code,
        0);
    checker.check(report_json({"--compare", "before", "third"}, 0), schema, "one side");
}

// Nothing judged: JSON still gets a document, which says so and why, with
// the same exit code; the table and CSV print nothing.
// A site's directory that holds one directory per visit and no
// measurement of its own: the report names the visits instead of listing
// every other file it skipped. A FIFO among them is never opened.
TEST_F(Report, ADirectoryOfVisitsNamesThem) {
    // visit2 is measured first, yet the message lists visit1 before visit2.
    measure("site/visit2", station_noise(1));
    measure("site/visit1", station_noise(1));
    write_file_for_test("site/notes.txt", "not a measurement\n");
    write_file_for_test("site/photos/outlet.txt", "a photo's caption\n");
    fs::create_directories(dir_ / "site/empty");
    // Opening a FIFO to read blocks until a writer comes, so timed_out being false shows it was
    // never opened.
    ASSERT_EQ(mkfifo((dir_ / "site/photos/pipe").c_str(), 0600), 0);
    // The same message is expected from the table, the JSON output and --compare.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"site"}, {"--json", "site"}, {"--compare", "site", "site"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolRun run = report(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_FALSE(run.timed_out);
        EXPECT_THAT(run.err, HasSubstr("hushreport: no measurement in site itself; the directories "
                                       "in it that hold some: visit1, visit2 (name one, or two "
                                       "with --compare)\n"));
        EXPECT_THAT(run.err, Not(HasSubstr("skipped")));
        EXPECT_THAT(run.err, HasSubstr("no spectrum record could be read"));
    }
    // a directory whose directories hold no measurement either: its files, as before
    const ToolRun photos = report({"site/photos"});
    EXPECT_EQ(photos.exit_code, 2);
    EXPECT_THAT(photos.err, HasSubstr("hushreport: skipped site/photos/outlet.txt"));
    EXPECT_THAT(photos.err, Not(HasSubstr("no measurement in")));
}

TEST_F(Report, NothingJudgedIsStillAJsonDocument) {
    measure("visit", station_noise(1));
    fs::create_directories(dir_ / "empty");
    write_file_for_test("notes/visit.txt", "not a measurement\n");
    SchemaChecker checker(manual_schema());
    struct Case {
        std::vector<std::string> args;
        const char* mode;
        const char* why;
        std::size_t skipped;
    };
    const Case cases[] = {
        {{"empty"}, "report", "no spectrum record could be read", 0},
        {{"notes"}, "report", "no spectrum record could be read", 1},
        {{"--compare", "visit", "empty"},
         "compare",
         "no spectrum record could be read from AFTER",
         0},
        {{"--compare", "notes", "visit"},
         "compare",
         "no spectrum record could be read from BEFORE",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Exit code 2 in every case. A report leaves records empty; a comparison leaves stations
        // empty.
        const json doc = report_json(c.args, 2);
        EXPECT_EQ(doc["mode"], c.mode);
        EXPECT_EQ(doc["nothing_judged"], c.why);
        EXPECT_EQ(doc["skipped"].size(), c.skipped);
        if (std::string(c.mode) == "report") {
            EXPECT_EQ(doc["records"], json::array());
            EXPECT_EQ(doc["summary"]["records"], 0);
            EXPECT_EQ(doc["summary"]["exit_code"], 2);
        } else {
            EXPECT_EQ(doc["stations"], json::array());
        }
        // The schema is read from the manual page again for each case.
        checker.check(doc, manual_schema(), c.mode);
        const ToolRun table = report(c.args);
        EXPECT_EQ(table.exit_code, 2);
        EXPECT_EQ(table.out, "");
        EXPECT_THAT(table.err, HasSubstr(std::string("hushreport: ") + c.why + "\n"));
        // a CSV with no row: the header of its kind, and the same exit code
        std::vector<std::string> csv_args = c.args;
        csv_args.insert(csv_args.begin(), "--csv");
        const ToolRun csv = report(csv_args);
        EXPECT_EQ(csv.exit_code, 2);
        // A report's CSV header starts with "file,", a comparison's with "mac,". A single newline
        // means the header and no row.
        const std::string first_column = std::string(c.mode) == "report" ? "file," : "mac,";
        EXPECT_THAT(csv.out, ::testing::StartsWith(first_column));
        EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1) << csv.out;
        EXPECT_THAT(csv.err, HasSubstr(std::string("hushreport: ") + c.why + "\n"));
    }
    // a report of records none of which could be judged is a report
    write_file_for_test("cut/spectrum", "# type=spectrum, mac=m\n-150.0\t8.0\n");
    const json cut = report_json({"cut"}, 2);
    EXPECT_FALSE(cut.contains("nothing_judged"));
    EXPECT_EQ(cut["summary"]["incomplete"], 1);
}

TEST_F(Report, ExitCodesAndUsage) {
    measure("pass", station_noise(1));
    measure("fail", station_noise(1, {{kToneMhz, 3}}));
    fs::create_directories(dir_ / "empty");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string err;
    };
    // An empty err expectation matches any stderr. The codes: 0 all pass, 1 a failure, 2 usage
    // errors or nothing read.
    const Case cases[] = {
        {{"pass"}, 0, ""},
        {{"fail"}, 1, ""},
        {{"pass", "fail"}, 1, ""},
        {{"pass/spectrum.txt"}, 0, ""},
        {{"empty"}, 2, "hushreport: no spectrum record could be read\n"},
        {{"no/such"}, 2, ""},  // a row that says why: nothing judged
        {{}, 2, "no file or directory given"},
        {{"--colour", "pass"}, 2, "unknown option --colour"},
        {{"--json", "--csv", "pass"}, 2, "cannot be used together"},
        {{"--threshold", "x", "pass"}, 2, "--threshold needs a number of dB"},
        {{"--threshold"}, 2, "--threshold needs a value"},
        {{"--compare", "pass"}, 2, "exactly two paths"},
        {{"--compare", "pass", "empty"}, 2, "no spectrum record could be read from AFTER"},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = report(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << ::testing::PrintToString(c.args) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.err)) << ::testing::PrintToString(c.args);
    }
    EXPECT_THAT(report({"-h"}).out, ::testing::StartsWith("usage: hushreport"));
    // An unreadable path still gets a row under "Not judged", with "-" in place of a MAC.
    EXPECT_THAT(report({"no/such"}).out,
                HasSubstr("\nNot judged:\n- UNREADABLE (no/such): no such file or directory\n"));
    // A passing record next to an unreadable path gives 3, not 0.
    EXPECT_EQ(report({"pass", "no/such"}).exit_code, 3);

    // the report is the result: a lost one is an error, never a pass
    for (const char* redirect : {">&-", ">/dev/full"}) {
        const ToolRun lost =
            run("/bin/sh", {"-c", std::string("exec ") + HUSHREPORT_PATH + " pass " + redirect});
        EXPECT_EQ(lost.exit_code, 2) << redirect;
        EXPECT_THAT(lost.err, HasSubstr("the report cannot be written")) << redirect;
    }
}

// Files from elsewhere: only regular files are opened, what is not a
// measurement file is skipped in one line, control characters are shown
// escaped, names and values with commas stay whole in CSV.
TEST_F(Report, HostileDirectory) {
    measure("d", station_noise(1));
    // Files that are empty or binary count as "not a measurement file" and are skipped with one
    // line each.
    write_file_for_test("d/empty", "");
    write_file_for_test("d/binary", std::string("\x00\x01\xff\n", 4));
    write_file_for_test("d/bad_header", "# type=spectrum, colour=blue\n-150.0\t1.0\n");
    write_file_for_test("d/bad_line", "# type=spectrum, mac=m\n-150.0 1.0 x\n");
    // A 70000-character header line is over the 65535-character limit, so the record is reported
    // MALFORMED.
    write_file_for_test("d/long_line", "# type=spectrum, mac=" + std::string(70000, 'a') + "\n");
    // Both the file name and the MAC carry escape sequences, hw_str holds a comma and a trailing
    // space, and the two spectrum lines of 1024 make the record INCOMPLETE.
    write_file_for_test("d/esc\x1b]0;x\x07",
                        "# type=spectrum,hw_cfg=30,hw_str=Coax c M1,4-20 ,chip_id=0, "
                        "version=1.0.0, mac=a\x1b[2Jb\n-160.000000\t0.000000\n-160.000000\t"
                        "0.062500\n");
    ASSERT_EQ(mkfifo((dir_ / "d/fifo").c_str(), 0600), 0);
    // A link to /dev/zero is not a regular file; reading it would never end, so it must be
    // skipped.
    fs::create_symlink("/dev/zero", dir_ / "d/zero");
    fs::create_directories(dir_ / "d/subdir");
    const ToolRun run = report({"d"});
    EXPECT_FALSE(run.timed_out);
    // measurement files that cannot be judged are rows: not a pass
    EXPECT_EQ(run.exit_code, 3) << run.err;
    for (const char* line : {
             "hushreport: skipped d/binary: not a measurement file",
             "hushreport: skipped d/empty: not a measurement file",
             "hushreport: skipped d/fifo: not a regular file\n",
             "hushreport: skipped d/zero: not a regular file\n",
         }) {
        EXPECT_THAT(run.err, HasSubstr(line));
    }
    for (const char* line : {
             "- MALFORMED (d/bad_header): record 1: a \"# type\" header line does not parse\n",
             "m MALFORMED (d/bad_line#1): line 1 is not a spectrum line (level, frequency)\n",
             "- MALFORMED (d/long_line): record 1: a header line is longer than 65535 "
             "characters\n",
             "INCOMPLETE (d/esc\\x1B]0;x\\x07#1): it holds 2 of the 1024 lines",
         }) {
        EXPECT_THAT(run.out, HasSubstr(line));
    }
    EXPECT_THAT(run.out, HasSubstr("a\\x1B[2Jb"));
    EXPECT_THAT(run.out, HasSubstr("d/esc\\x1B]0;x\\x07#1"));
    // ESC may appear in neither stream; it is shown as \x1B wherever it occurs.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);

    const ToolRun csv = report({"--csv", "d"});
    EXPECT_EQ(csv.out.find('\x1b'), std::string::npos);
    // hw_str is quoted because of its comma, and its trailing space is gone.
    EXPECT_THAT(csv.out, HasSubstr(",30,\"Coax c M1,4-20\",no,0,0,32,,,-155.00,"));
}

}  // namespace
