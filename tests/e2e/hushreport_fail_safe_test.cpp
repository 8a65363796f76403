// hushreport never passes what it could not judge: unreadable, malformed,
// truncated and half-appended files, a receiver whose samples never moved,
// a samples file with fewer records, files of any size; one tone and its
// mirror image are one interferer; two visits compared name what changed
// and what cannot be compared; pictures asked for and not made are an error.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;
namespace fs = std::filesystem;

const char* kStation = "00:0e:5c:00:00:10";
const char* kOther = "00:0e:5c:00:00:11";

json quiet_noise(std::vector<std::pair<double, double>> tones = {}, double sigma = 1) {
    json noise = {{"seed", 7}, {"sigma", sigma}, {"tones", json::array()}};
    for (const auto& [mhz, amplitude] : tones) {
        noise["tones"].push_back({{"mhz", mhz}, {"amplitude", amplitude}});
    }
    return noise;
}

class FailSafeReport : public ToolTest {
public:
    // Measures one station (hw_cfg 674 unless told) into dir/spectrum.txt and dir/samples.txt.
    void measure(const std::string& dir, const json& noise, bool append = false, int hw_cfg = 674,
                 const char* mac = kStation, int blocks = 4) {
        describe(one_station_network(mac, noise, hw_cfg));
        const ToolRun run = measure_station(mac, dir, blocks, append);
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }

    ToolRun report(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }

    json report_json(std::vector<std::string> args, int expected_exit) {
        args.insert(args.begin(), "--json");
        const ToolRun run = report(args);
        EXPECT_EQ(run.exit_code, expected_exit) << run.err << run.out;
        return json::parse(run.out);
    }

    std::string text(const std::string& name) const { return read_text(dir_ / name); }
    void put(const std::string& name, const std::string& content) const {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << content;
    }

    // The lines of a file, each with its newline.
    std::vector<std::string> lines_of(const std::string& name) const {
        std::vector<std::string> lines;
        const std::string all = text(name);
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = all.find('\n', at);
            lines.push_back(all.substr(at, end - at + 1));
            at = end + 1;
        }
        return lines;
    }
};

json row_of(const json& doc, const std::string& file) {
    for (const json& record : doc["records"]) {
        if (record["file"] == file) {
            return record;
        }
    }
    ADD_FAILURE() << "no row for " << file << " in " << doc.dump();
    return json::object();
}

// Each way a record or file cannot be judged: its own row and verdict,
// the reason, counted in the summary, and never exit 0.
TEST_F(FailSafeReport, WhatCannotBeJudgedIsARowAndNeverAPass) {
    struct Case {
        const char* name;
        std::function<void(FailSafeReport&)> spoil;  // on d/spectrum.txt beside a passing e/
        const char* verdict;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"one bad line",
         [](FailSafeReport& t) {
             auto lines = t.lines_of("d/spectrum.txt");
             lines[100] = "-160.0 garbage\n";
             std::string all;
             for (const auto& line : lines)
                 all += line;
             t.put("d/spectrum.txt", all);
         },
         "MALFORMED", "line 100 is not a spectrum line"},
        {"truncated to 200 lines",
         [](FailSafeReport& t) {
             auto lines = t.lines_of("d/spectrum.txt");
             std::string all;
             for (std::size_t i = 0; i < 201; ++i)
                 all += lines[i];
             t.put("d/spectrum.txt", all);
         },
         "INCOMPLETE", "it holds 200 of the 1024 lines"},
        {"cut inside a line",
         [](FailSafeReport& t) {
             const std::string all = t.text("d/spectrum.txt");
             t.put("d/spectrum.txt", all.substr(0, all.size() - 5));
         },
         "INCOMPLETE", "the last one cut off"},
        {"axis backwards",
         [](FailSafeReport& t) {
             auto lines = t.lines_of("d/spectrum.txt");
             std::reverse(lines.begin() + 1, lines.end());
             std::string all;
             for (const auto& line : lines)
                 all += line;
             t.put("d/spectrum.txt", all);
         },
         "MALFORMED", "not evenly spaced"},
    };
    for (const Case& c : cases) {
        measure("e", quiet_noise());
        measure("d", quiet_noise());
        c.spoil(*this);
        const json doc = report_json({"d", "e"}, 3);
        const json row = row_of(doc, "d/spectrum.txt");
        EXPECT_EQ(row["verdict"], c.verdict) << c.name;
        EXPECT_THAT(row["reason"].get<std::string>(), HasSubstr(c.reason)) << c.name;
        EXPECT_EQ(row_of(doc, "e/spectrum.txt")["verdict"], "PASS") << c.name;
        EXPECT_EQ(doc["summary"]["not_judged"], 1) << c.name;
        EXPECT_EQ(doc["summary"]["exit_code"], 3) << c.name;
        const ToolRun table = report({"d", "e"});
        EXPECT_EQ(table.exit_code, 3) << c.name;
        EXPECT_THAT(table.out, HasSubstr(std::string("1 not judged (1 ") + c.verdict + ")"))
            << c.name;
        EXPECT_THAT(table.out, HasSubstr("Not judged:\n00:0e:5c:00:00:10 " +
                                         std::string(c.verdict) + " (d/spectrum.txt#1): "))
            << c.name;
        const ToolRun csv = report({"--csv", "d", "e"});
        EXPECT_EQ(csv.exit_code, 3) << c.name;
        EXPECT_THAT(csv.out, HasSubstr(std::string(",") + c.verdict + ",")) << c.name;
        // nothing judged at all is exit 2
        EXPECT_EQ(report({"d"}).exit_code, 2) << c.name;
        fs::remove_all(dir_ / "d");
        fs::remove_all(dir_ / "e");
    }
}

TEST_F(FailSafeReport, UnreadableFileOfAnotherUser) {
    const passwd* user = ::getpwnam("nobody");
    if (::geteuid() != 0 || user == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as nobody";
    }
    measure("d", quiet_noise(), false, 674, kStation);
    measure("d2", quiet_noise(), false, 674, kOther);
    fs::rename(dir_ / "d2/spectrum.txt", dir_ / "d/spectrum_B");
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(dir_ / "d", fs::perms::all);
    fs::permissions(dir_ / "d/spectrum_B", fs::perms::none);
    const ToolRun run = this->run(
        "/usr/bin/setpriv",
        {"--reuid=nobody", "--regid=nogroup", "--clear-groups", HUSHREPORT_PATH, "--json", "d"});
    EXPECT_EQ(run.exit_code, 3) << run.err;
    const json doc = json::parse(run.out);
    const json row = row_of(doc, "d/spectrum_B");
    EXPECT_EQ(row["verdict"], "UNREADABLE");
    EXPECT_EQ(row["reason"], "it could not be opened");
    EXPECT_EQ(doc["summary"]["pass"], 1);
    EXPECT_EQ(doc["summary"]["unreadable"], 1);
}

// A file read while a run still appends to it: the whole records before
// are judged, the cut one is not.
TEST_F(FailSafeReport, HalfAppendedFile) {
    measure("d", quiet_noise());
    measure("d", quiet_noise(), true);
    const std::string all = text("d/spectrum.txt");
    const std::size_t second = all.find("# type", 10);
    put("d/spectrum.txt", all.substr(0, second + (all.size() - second) / 2));
    const json doc = report_json({"d"}, 3);
    ASSERT_EQ(doc["records"].size(), 2u);
    EXPECT_EQ(doc["records"][0]["verdict"], "PASS");
    EXPECT_EQ(doc["records"][1]["verdict"], "INCOMPLETE");
}

// A receiver whose samples never moved: constant words, or a stuck +-1.
TEST_F(FailSafeReport, DeadReceiverIsNoSignal) {
    for (const json& words : {json{"0x0000"}, json{"0x0001", "0x0fff"}}) {
        measure("d", json{{"words", words}});
        const json doc = report_json({"d"}, 2);
        EXPECT_EQ(doc["records"][0]["verdict"], "NO SIGNAL") << words;
        EXPECT_THAT(doc["records"][0]["reason"].get<std::string>(),
                    ::testing::AnyOf(HasSubstr("every sample was the same"),
                                     HasSubstr("the samples did not move")))
            << words;
        fs::remove_all(dir_ / "d");
    }
}

// The n-th spectrum record goes with the n-th samples record only: a record
// without one has no clipping flag and no block count.
TEST_F(FailSafeReport, FewerSamplesRecordsLendNothing) {
    measure("d", quiet_noise({}, 3000));  // clipped
    measure("d", quiet_noise(), true);
    const std::string samples = text("d/samples.txt");
    put("d/samples.txt", samples.substr(0, samples.find("# type", 10)));
    // the clipped first run is the station's history: the second decides
    const json doc = report_json({"d"}, 0);
    ASSERT_EQ(doc["records"].size(), 2u);
    EXPECT_EQ(doc["records"][0]["history"], true);
    EXPECT_EQ(doc["records"][1]["history"], false);
    EXPECT_EQ(doc["records"][0]["clipped"], true);
    EXPECT_EQ(doc["records"][0]["averages"]["from"], "blocks");
    EXPECT_EQ(doc["records"][0]["averages"]["blocks"], 4);
    EXPECT_EQ(doc["records"][1]["clipped"], nullptr);
    EXPECT_EQ(doc["records"][1]["samples_file"], nullptr);
    EXPECT_EQ(doc["records"][1]["averages"]["from"], "scatter");
}

// Samples the report does not use give it nothing, not the block count
// behind the allowance for chance either: a spectrum 2 dB over the mask
// with 32 blocks fails (the allowance is 1.7 dB), and beside samples cut to
// one block, a block of nan lines, of zeros or of another station's lines
// (with 1 block the allowance would be 7.3 dB: MARGINAL, exit 0) it still
// fails, with no allowance made, and every output says so.
TEST_F(FailSafeReport, RejectedSamplesLendNoBlockCount) {
    measure("d", quiet_noise({{14.3, 0.7}}), false, 674, kStation, 32);
    measure("o", quiet_noise({}, 2), false, 674, kOther, 1);
    const json whole = report_json({"d"}, 1)["records"][0];
    ASSERT_EQ(whole["verdict"], "FAIL");
    ASSERT_EQ(whole["averages"]["blocks"], 32);
    const double over = -whole["margin_db"].get<double>();
    ASSERT_GT(over, whole["chance_over_mask_db"].get<double>());
    ASSERT_LT(over, 7.3);  // within what chance gives one block
    const std::vector<std::string> lines = lines_of("d/samples.txt");
    const std::vector<std::string> others = lines_of("o/samples.txt");
    const auto block_of = [](const std::string& line) {
        std::string block;
        for (int i = 0; i < 2048; ++i) {
            block += line;
        }
        return block;
    };
    std::string first_block;
    std::string other_block;
    for (std::size_t i = 1; i <= 2048; ++i) {
        first_block += lines[i];
        other_block += others[i];
    }
    struct Case {
        const char* name;
        std::string samples;
        const char* not_used;
    };
    const Case cases[] = {
        {"cut to one block (head -n 2049)", lines[0] + first_block, "not the same measurement"},
        {"a block of nan", lines[0] + block_of("nan\n"), "is not a sample of 12 bits"},
        {"a block of zeros", lines[0] + block_of("0.0000001\n"), "not the same measurement"},
        {"another station's lines", lines[0] + other_block, "not the same measurement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("d/samples.txt", c.samples);
        const json r = report_json({"d"}, 1)["records"][0];
        EXPECT_EQ(r["verdict"], "FAIL");
        EXPECT_EQ(r["averages"]["from"], "unknown");
        EXPECT_EQ(r["averages"]["blocks"], nullptr);
        EXPECT_EQ(r["averages"]["dof"], nullptr);
        EXPECT_EQ(r["chance_over_mask_db"], 0.0);
        EXPECT_EQ(r["floor_uncertainty_db"], nullptr);
        EXPECT_EQ(r["margin_db"], whole["margin_db"]);
        EXPECT_THAT(r["blocks_looked_at"]["not_used"].get<std::string>(), HasSubstr(c.not_used));
        // no spread, no allowance: dashes in LINE+- and ALLOW (--wide), ALLOW's by default
        const ToolRun wide = report({"--wide", "d"});
        EXPECT_EQ(wide.exit_code, 1);
        EXPECT_THAT(wide.out, ::testing::ContainsRegex("  -  +-  FAIL .* d/spectrum.txt#1\n"));
        const ToolRun table = report({"d"});
        EXPECT_EQ(table.exit_code, 1);
        EXPECT_THAT(table.out, ::testing::ContainsRegex(" - FAIL .* d/spectrum.txt#1\n"));
        EXPECT_THAT(table.out, HasSubstr("\n  no allowance for chance: its samples were not used "
                                         "and its header tells no block count, so any line over "
                                         "the mask fails\n"));
        const ToolRun csv = report({"--csv", "d"});
        EXPECT_EQ(csv.exit_code, 1);
        EXPECT_THAT(csv.out, HasSubstr(",0.00,unknown,,FAIL,"));
    }
}

// A spectrum file read before its samples file (its name sorts first):
// each record still goes with its own samples record, as when the samples
// come first; the report reads the files again to pair them.
TEST_F(FailSafeReport, SpectrumFileBeforeItsSamplesFile) {
    measure("d", quiet_noise({}, 3000));  // clipped
    measure("d", quiet_noise(), true);
    // the clipped first run is the station's history: the second decides
    const json in_order = report_json({"d"}, 0);
    fs::rename(dir_ / "d/spectrum.txt", dir_ / "d/a_spectrum.txt");
    fs::rename(dir_ / "d/samples.txt", dir_ / "d/b_samples.txt");
    const json reversed = report_json({"d"}, 0);
    ASSERT_EQ(reversed["records"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        json expected = in_order["records"][i];
        expected["file"] = "d/a_spectrum.txt";
        expected["samples_file"] = "d/b_samples.txt";
        EXPECT_EQ(reversed["records"][i], expected) << i;
    }
    EXPECT_EQ(reversed["records"][0]["clipped"], true);
    EXPECT_EQ(reversed["records"][1]["averages"]["blocks"], 4);
    EXPECT_EQ(reversed["summary"], in_order["summary"]);
}

// Files of any size take bounded memory: decided from the first line, read
// in pieces.
TEST_F(FailSafeReport, HugeSparseFiles) {
    measure("d", quiet_noise());
    {
        const int fd = ::open((dir_ / "d/capture.log").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{40} << 30), 0);
        ::close(fd);
    }
    const ToolRun run = report({"d"});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("hushreport: skipped d/capture.log: not a measurement file"));
    // a header, then 40 GB without a line break
    {
        const int fd = ::open((dir_ / "d/samples_big").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        const std::string header =
            "# type=samples, hw_cfg=674,hw_str=x, chip_id=1,"
            "version=1.2.3, mac=00:0e:5c:00:00:22\n";
        ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
        ASSERT_EQ(::ftruncate(fd, off_t{40} << 30), 0);
        ::close(fd);
    }
    const json doc = report_json({"d"}, 3);
    EXPECT_THAT(row_of(doc, "d/samples_big")["reason"].get<std::string>(),
                HasSubstr("a line is longer than"));
}

// The measurement's own side files are passed over without a word; other
// files get their line and change nothing.
TEST_F(FailSafeReport, SideFilesAndOtherFiles) {
    measure("d", quiet_noise());
    for (const char* name : {"freqdomainscript.txt", "timedomainscript.txt", "spectrum.gif",
                             "samples.gif", "_filelist.tmp"}) {
        put(std::string("d/") + name, "set terminal gif\n");
    }
    put("d/notes.txt", "visit notes\n");
    const ToolRun run = report({"d"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err,
              "hushreport: skipped d/notes.txt: not a measurement file (its first line is no "
              "\"# type\" header line)\n");
}

// One tone at 27 MHz (35 on the file's axis) lies also at 37 MHz (45):
// one interferer, named with its mirror, its power in dBm.
TEST_F(FailSafeReport, ToneAndMirrorAreOneInterferer) {
    measure("d", quiet_noise({{27, 3}}));
    const json doc = report_json({"d"}, 1);
    const json& r = doc["records"][0];
    ASSERT_EQ(r["interferers"].size(), 1u) << r.dump();
    EXPECT_EQ(r["interferers"][0]["mhz"], 35);
    EXPECT_EQ(r["interferers"][0]["mirror_mhz"], 45);
    EXPECT_NEAR(r["interferers"][0]["power_dbm"].get<double>(),
                r["interferers"][0]["level_dbm_hz"].get<double>() + 10 * std::log10(93750.0),
                0.011);
    EXPECT_EQ(r["judged_to_mhz"], 40);
    EXPECT_EQ(doc["resolution_bandwidth_khz"], 93.75);
    const ToolRun csv = report({"--csv-interferers", "d"});
    EXPECT_THAT(csv.out, ::testing::StartsWith("file,record,mac,interferer_mhz,mirror_mhz,"));
    EXPECT_THAT(csv.out, HasSubstr("d/spectrum.txt,1,00:0e:5c:00:00:10,35.0000,45.0000,"));
}

TEST_F(FailSafeReport, CompareNamesGrownInterferersAndBandChanges) {
    measure("before", quiet_noise({{14.3, 0.5}}));
    measure("after", quiet_noise({{14.3, 2}}));  // 12 dB higher
    const json doc = report_json({"--compare", "before", "after"}, 1);
    const json& s = doc["stations"][0];
    ASSERT_EQ(s["interferers_changed"].size(), 1u);
    EXPECT_NEAR(s["interferers_changed"][0]["change_db"].get<double>(), 12, 1.5);
    EXPECT_THAT(report({"--compare", "before", "after"}).out,
                HasSubstr("  grown      22.3125 MHz"));

    measure("other", quiet_noise(), false, 146);  // another band plan
    const json changed = report_json({"--compare", "before", "other"}, 0);
    EXPECT_THAT(changed["stations"][0]["not_comparable"].get<std::string>(),
                HasSubstr("hw_cfg 674 before, 146 after"));
    EXPECT_EQ(changed["stations"][0]["change"], nullptr);
}

TEST_F(FailSafeReport, StrictMakesMarginalFail) {
    measure("d", quiet_noise({{14.3, 0.5}}));
    const json doc = report_json({"--warning-margin", "200", "d"}, 0);
    ASSERT_EQ(doc["records"][0]["verdict"], "MARGINAL");
    EXPECT_EQ(report({"--strict", "--warning-margin", "200", "d"}).exit_code, 1);
}

TEST_F(FailSafeReport, PicturesAskedForAndNotMade) {
    measure("d", quiet_noise());
    // no gnuplot on the way: the report comes out, then exit 2
    extra_env_["PATH"] = "/nonexistent";
    const ToolRun none = report({"--plot", "pics", "d"});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_THAT(none.out, HasSubstr("1 record: 1 PASS"));
    EXPECT_THAT(none.err, HasSubstr("not every picture could be made"));
    if (!fs::exists("/usr/bin/gnuplot")) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    use_real_gnuplot();
    // made with its missing parent, as hushmeter -k makes its own
    const json made = report_json({"--plot", "new/pics", "d"}, 0);
    ASSERT_EQ(made["pictures"].size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(dir_ / made["pictures"][0].get<std::string>()));
    // a file in its place is no directory: no pictures, exit 2 after the report
    put("file", "x\n");
    const ToolRun not_directory = report({"--plot", "file", "d"});
    EXPECT_EQ(not_directory.exit_code, 2);
    EXPECT_THAT(not_directory.out, HasSubstr("1 record: 1 PASS"));
}

// Names from elsewhere: control characters escaped in CSV as in the table,
// a name that is not UTF-8 still named in JSON.
TEST_F(FailSafeReport, NamesEscapedAlikeInEveryOutput) {
    measure("d", quiet_noise());
    fs::rename(dir_ / "d/spectrum.txt", dir_ / "d/sp\xff\x1b[2J\xc2\x9b\x7f");
    const ToolRun run = report({"--json", "d"});
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.find('\x7f'), std::string::npos);
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["records"][0]["file"], "d/sp\\xFF\\x1B[2J\\xC2\\x9B\\x7F");
    const ToolRun csv = report({"--csv", "d"});
    EXPECT_EQ(csv.out.find('\x1b'), std::string::npos);
    EXPECT_THAT(csv.out, HasSubstr("d/sp\\xFF\\x1B[2J\\xC2\\x9B\\x7F,1,"));
}

// A reader that went away: the report could not be written, exit 2, not a
// death by SIGPIPE.
TEST_F(FailSafeReport, ClosedPipeIsExitTwo) {
    measure("d", quiet_noise());
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);  // nobody will read
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        if (::chdir(dir_.c_str()) != 0) {
            ::_exit(127);
        }
        ::execl(HUSHREPORT_PATH, HUSHREPORT_PATH, "d", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
