// hushreport on a network measured by hushmeter -n against the simulator,
// each station showing one kind of noise: what kind it is and where it
// comes in, in the table, JSON and CSV.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;
namespace fs = std::filesystem;

const char* kLocal = "00:0e:5c:00:00:01";

// chip id 1, hw_cfg 674 without calibration: mask -155 dBm/Hz, band 8-48
// MHz on the files' axis (the A/D's frequency plus 8), half the sampling
// rate at 40 MHz. Sigma 4 gives a floor near -160 dBm/Hz, sigma 2 -166;
// a tone of amplitude 10 reads -129.6 dBm/Hz.
json station(const std::string& mac, uint64_t seed, double sigma) {
    return {{"mac", mac},   {"role", "EP"},  {"version", "1.2.3"},
            {"chip_id", 1}, {"hw_cfg", 674}, {"noise", {{"seed", seed}, {"sigma", sigma}}}};
}

json tone(double mhz, double amplitude) {
    return {{"mhz", mhz}, {"amplitude", amplitude}};
}

class Diagnosis : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // a shortwave carrier at 15.41 MHz at three stations, strongest
        // at 31; an amateur carrier in 3 of 16 blocks at 33; a comb at 34;
        // bursts in 2 of 16 blocks at 35
        json s31 = station("00:0e:5c:00:00:31", 31, 4);
        s31["noise"]["tones"] = {tone(7.41, 10)};
        json s32 = station("00:0e:5c:00:00:32", 32, 4);
        // and at 32 a tone at 39 MHz, whose mirror image lies at 41 MHz
        s32["noise"]["tones"] = {tone(7.41, 3), tone(31.0, 3)};
        json s33 = station("00:0e:5c:00:00:33", 33, 4);
        json intermittent = tone(20.2, 3);
        intermittent["blocks"] = {2, 5, 11};
        s33["noise"]["tones"] = {tone(7.41, 1.5), intermittent};
        json s34 = station("00:0e:5c:00:00:34", 34, 2);
        s34["noise"]["combs"] = {{{"fundamental_mhz", 0.5},
                                  {"first", 45},
                                  {"count", 4},
                                  {"amplitude", 2},
                                  {"slope_db", -1}}};
        json s35 = station("00:0e:5c:00:00:35", 35, 2);
        s35["noise"]["bursts"] = {{{"blocks", {4, 9}}, {"sigma", 20}}};
        describe(
            {{"adapters", {"127.0.0.1", "192.168.77.10"}},
             {"devices",
              {{{"mac", kLocal}, {"local", true}, {"in_table", false}}, s31, s32, s33, s34, s35}}});
        fs::create_directories(dir_ / "visit");
        const ToolRun measured = hushmeter(
            {"-n", "-p", "-R", "16", "-t", "visit/samples.txt", "-f", "visit/spectrum.txt"});
        ASSERT_EQ(measured.exit_code, 0) << measured.err;
    }

    ToolRun report(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }

    json report_json(std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        const ToolRun run = report(args);
        EXPECT_EQ(run.exit_code, 1) << run.err;  // station 31 fails
        return json::parse(run.out);
    }

    static const json& record_of(const json& doc, const std::string& mac) {
        for (const json& record : doc["records"]) {
            if (record["mac"] == mac) {
                return record;
            }
        }
        static const json none;
        ADD_FAILURE() << "no record of " << mac;
        return none;
    }

    static const json* interferer_near(const json& record, double mhz) {
        for (const json& interferer : record["interferers"]) {
            if (std::abs(interferer["mhz"].get<double>() - mhz) < 0.1) {
                return &interferer;
            }
        }
        return nullptr;
    }
};

TEST_F(Diagnosis, EachKindOfNoiseInJson) {
    const json doc = report_json({"--lines", "visit"});
    ASSERT_EQ(doc["records"].size(), 5u);

    // steady, in a broadcast band, at three stations
    const json& s31 = record_of(doc, "00:0e:5c:00:00:31");
    EXPECT_EQ(s31["blocks_looked_at"]["blocks"], 16);
    const json* carrier = interferer_near(s31, 15.41);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ((*carrier)["class"], "steady");
    EXPECT_EQ((*carrier)["present_blocks"], 16);
    EXPECT_EQ((*carrier)["radio_band"], "19 m broadcast");

    // intermittent: in 3 of 16 blocks, as the description says
    const json& s33 = record_of(doc, "00:0e:5c:00:00:33");
    const json* amateur = interferer_near(s33, 28.2);
    ASSERT_NE(amateur, nullptr);
    EXPECT_EQ((*amateur)["class"], "intermittent");
    EXPECT_EQ((*amateur)["present_blocks"], 3);
    EXPECT_EQ((*amateur)["radio_band"], "10 m amateur");
    EXPECT_GT((*amateur)["present_level_dbm_hz"].get<double>(),
              (*amateur)["level_dbm_hz"].get<double>() + 5);

    // a comb with its fundamental, local to its station
    const json& s34 = record_of(doc, "00:0e:5c:00:00:34");
    bool comb = false;
    for (const json& hint : s34["hints"]) {
        if (hint["kind"] == "comb") {
            comb = true;
            EXPECT_NEAR(hint["fundamental_mhz"].get<double>(), 0.5, 0.01);
            EXPECT_EQ(hint["lines_mhz"].size(), 4u);
        }
    }
    EXPECT_TRUE(comb) << s34["hints"].dump();

    // impulsive: the two burst blocks, counted from 1
    const json& s35 = record_of(doc, "00:0e:5c:00:00:35");
    EXPECT_EQ(s35["blocks_looked_at"]["bursts"]["blocks"], json({5, 10}));
    EXPECT_GT(s35["blocks_looked_at"]["bursts"]["over_median_db"].get<double>(), 15);
    EXPECT_THAT(s35["interferers"], testing::IsEmpty());

    // max and min hold over the judged lines
    const json& lines = s35["lines"];
    ASSERT_EQ(lines["mhz"].size(), 513u);
    ASSERT_EQ(lines["max_dbm_hz"].size(), 513u);
    for (std::size_t j = 0; j < 513; ++j) {
        ASSERT_GE(lines["max_dbm_hz"][j].get<double>() + 0.01,
                  lines["average_dbm_hz"][j].get<double>());
        ASSERT_LE(lines["min_dbm_hz"][j].get<double>() - 0.01,
                  lines["average_dbm_hz"][j].get<double>());
    }

    // the network: the carrier once, common to three stations ranked by
    // height; the comb's lines and the amateur carrier local
    const json& network = doc["network"];
    EXPECT_EQ(network["stations"].size(), 5u);
    const json& common = network["interferers"][0];
    EXPECT_EQ(common["scope"], "common");
    EXPECT_NEAR(common["mhz"].get<double>(), 15.41, 0.1);
    ASSERT_EQ(common["stations"].size(), 3u);
    EXPECT_EQ(common["stations"][0]["mac"], "00:0e:5c:00:00:31");
    EXPECT_EQ(common["stations"][1]["mac"], "00:0e:5c:00:00:32");
    EXPECT_EQ(common["stations"][2]["mac"], "00:0e:5c:00:00:33");
    // then the comb, one entry for its four lines, the amateur carrier and
    // the tone at 39 MHz, once: its mirror image is no interferer
    ASSERT_EQ(network["interferers"].size(), 4u);
    const json& s32 = record_of(doc, "00:0e:5c:00:00:32");
    const json* mirrored = interferer_near(s32, 39.0);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_NEAR((*mirrored)["mirror_mhz"].get<double>(), 41.0, 0.1);
    EXPECT_EQ(interferer_near(s32, 41.0), nullptr);
    for (const json& entry : network["interferers"]) {
        EXPECT_GT(std::abs(entry["mhz"].get<double>() - 41.0), 0.3) << entry;
    }
    for (std::size_t i = 1; i < network["interferers"].size(); ++i) {
        EXPECT_EQ(network["interferers"][i]["scope"], "local") << network["interferers"][i];
    }
    const json& comb_entry = network["interferers"][1]["comb"].is_null()
                                 ? network["interferers"][2]
                                 : network["interferers"][1];
    EXPECT_EQ(comb_entry["stations"][0]["mac"], "00:0e:5c:00:00:34");
    EXPECT_EQ(comb_entry["comb"]["lines_mhz"].size(), 4u);
    ASSERT_EQ(network["impulsive"].size(), 1u);
    EXPECT_EQ(network["impulsive"][0]["mac"], "00:0e:5c:00:00:35");
}

TEST_F(Diagnosis, TheTableSaysWhatAndWhere) {
    const ToolRun table = report({"visit"});
    EXPECT_EQ(table.exit_code, 1) << table.err;
    EXPECT_THAT(table.out, HasSubstr("steady, 16 of 16 blocks"));
    EXPECT_THAT(table.out, HasSubstr("intermittent, 3 of 16 blocks"));
    EXPECT_THAT(table.out, HasSubstr("impulsive: 2 of 16 blocks, +"));
    EXPECT_THAT(table.out, HasSubstr("hint: comb every 0.500 MHz"));
    EXPECT_THAT(table.out, HasSubstr("inside the 19 m broadcast band: radio ingress?"));
    EXPECT_THAT(table.out, HasSubstr("inside the 10 m amateur band: radio ingress?"));
    EXPECT_THAT(table.out, HasSubstr("\nNetwork: 5 stations"));
    EXPECT_THAT(table.out, HasSubstr("common: at 3 of 5 stations"));
    EXPECT_THAT(table.out, HasSubstr("comb every 0.500 MHz, 4 lines 30.5000-32.0000 MHz; local: "
                                     "only at 00:0e:5c:00:00:34"));
    EXPECT_THAT(table.out, HasSubstr("at 00:0e:5c:00:00:35: appliances, dimmers, motors near it?"));
    // the network section comes after the records
    EXPECT_LT(table.out.find("Failing and marginal records:"), table.out.find("\nNetwork:"));

    // one station is no network
    const ToolRun one =
        report({"visit/spectrum_00-0E-5C-00-00-35", "visit/samples_00-0E-5C-00-00-35"});
    EXPECT_THAT(one.out, Not(HasSubstr("Network:")));
    EXPECT_THAT(one.out, HasSubstr("impulsive: 2 of 16 blocks"));
}

TEST_F(Diagnosis, CsvRowsOfInterferersLinesAndTheNetwork) {
    const auto rows_of = [](const std::string& text) {
        std::vector<std::string> rows;
        std::istringstream in(text);
        for (std::string row; std::getline(in, row);) {
            rows.push_back(row);
        }
        return rows;
    };
    const ToolRun interferers = report({"--csv-interferers", "visit"});
    EXPECT_EQ(interferers.exit_code, 1);
    EXPECT_THAT(
        interferers.out,
        HasSubstr(",class,present_blocks,blocks,present_level_dbm_hz,radio_band,history\n"));
    EXPECT_THAT(interferers.out, HasSubstr(",intermittent,3,16,"));
    EXPECT_THAT(interferers.out, HasSubstr(",10 m amateur,no\n"));

    const ToolRun lines = report({"--csv-lines", "visit"});
    const std::vector<std::string> line_rows = rows_of(lines.out);
    ASSERT_FALSE(line_rows.empty());
    EXPECT_EQ(line_rows[0],
              "file,record,mac,mhz,average_dbm_hz,max_dbm_hz,min_dbm_hz,mask_dbm_hz,history");
    EXPECT_EQ(line_rows.size(), 1u + 5 * 513);
    EXPECT_THAT(line_rows[1], HasSubstr(",8.0000,"));
    EXPECT_THAT(line_rows[1], HasSubstr(",-155.00"));

    const ToolRun network = report({"--csv-network", "visit"});
    const std::vector<std::string> network_rows = rows_of(network.out);
    ASSERT_GE(network_rows.size(), 4u);
    EXPECT_EQ(network_rows[0],
              "interferer_mhz,scope,stations_seen,stations,class,radio_band,mac,mhz,level_dbm_hz,"
              "height_db,station_class,present_blocks,blocks,comb_mhz,comb_lines");
    EXPECT_THAT(network_rows[1], HasSubstr(",common,3,5,steady,19 m broadcast,00:0e:5c:00:00:31,"));
    EXPECT_THAT(network.out, HasSubstr(",local,1,5,intermittent,10 m amateur,00:0e:5c:00:00:33,"));

    // the record rows carry the blocks, bursts and hints
    const ToolRun records = report({"--csv", "visit"});
    EXPECT_THAT(records.out,
                HasSubstr(",blocks_looked_at,burst_blocks,burst_over_median_db,hints,wideband_mhz,"
                          "converter_offset_lsb,history\n"));
    EXPECT_THAT(records.out, HasSubstr(",16,2,"));

    // one kind of rows at a time, and none with --compare
    EXPECT_EQ(report({"--csv-lines", "--csv-network", "visit"}).exit_code, 2);
    EXPECT_EQ(report({"--csv-lines", "--compare", "visit", "visit"}).exit_code, 2);
}

TEST_F(Diagnosis, WithoutTheBlocksOnlyTheAveragesAreJudged) {
    const json doc = report_json({"--no-blocks", "visit"});
    EXPECT_EQ(doc["settings"]["block_analysis"], false);
    const json& s33 = record_of(doc, "00:0e:5c:00:00:33");
    EXPECT_EQ(s33["blocks_looked_at"]["blocks"], nullptr);
    for (const json& interferer : s33["interferers"]) {
        EXPECT_EQ(interferer["class"], nullptr);
    }
    EXPECT_EQ(s33["lines"], nullptr);  // not asked for
    EXPECT_EQ(report_json({"--no-blocks", "--lines", "visit"})["records"][2]["lines"]["max_dbm_hz"],
              nullptr);
    // the averages still give the block count and the hints that need no blocks
    EXPECT_EQ(s33["averages"]["blocks"], 16);
    const json& s35 = record_of(doc, "00:0e:5c:00:00:35");
    EXPECT_EQ(s35["blocks_looked_at"]["bursts"]["blocks"], json::array());
    EXPECT_EQ(doc["network"]["impulsive"], json::array());
}

// The pictures say what the table says: the labels of close interferers
// (the comb at 34) stand one above the other, over every curve and the
// mask; the verdict's reasons (the bursts at 35) stand over the graph;
// the mirror half is drawn only when asked.
TEST_F(Diagnosis, PicturesKeepLabelsApartAndSayWhy) {
    // a stand-in gnuplot that keeps each script it is given
    std::ofstream(dir_ / ".bin/gnuplot")
        << "#!/bin/sh\necho \"$*\" >> '" << (dir_ / ".gnuplot.log").string() << "'\ncp \"$2\" '"
        << (dir_ / "script.").string() << "'$(wc -l < '" << (dir_ / ".gnuplot.log").string()
        << "')\n";
    const std::regex label_re(
        "set label \\d+ '([0-9.]+) MHz[^']*' at ([0-9.]+), graph ([0-9.]+) left");
    const std::regex yrange_re("set yrange \\[([-0-9.]+):([-0-9.]+)\\]");
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "--mirror" : "without --mirror");
        fs::remove(dir_ / ".gnuplot.log");
        std::vector<std::string> args{"--plot", "pictures", "visit"};
        if (mirror) {
            args.insert(args.begin(), "--mirror");
        }
        // the stand-in draws nothing: no picture made, 2
        EXPECT_EQ(report(args).exit_code, 2);
        const std::vector<std::string> runs = gnuplot_runs();
        std::map<std::string, std::string> scripts;  // by station
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::string mac = runs[i].substr(runs[i].find("00:0e:5c"), 17);
            scripts[mac] = read_text(dir_ / ("script." + std::to_string(i + 1)));
        }
        ASSERT_EQ(scripts.size(), 5u);

        const std::string& comb = scripts["00:0e:5c:00:00:34"];
        EXPECT_NE(comb.find(mirror ? "set xrange [8.000000:71.937500]\n"
                                   : "set xrange [8.000000:40.000000]\n"),
                  std::string::npos);
        EXPECT_EQ(comb.find("'mirror image'") != std::string::npos, mirror);
        std::smatch range;
        ASSERT_TRUE(std::regex_search(comb, range, yrange_re));
        const double low = std::stod(range[1]);
        const double high = std::stod(range[2]);
        const double mask_height = (-155 - low) / (high - low);
        std::set<std::string> rows;
        int labels = 0;
        for (auto it = std::sregex_iterator(comb.begin(), comb.end(), label_re);
             it != std::sregex_iterator(); ++it) {
            ++labels;
            rows.insert((*it)[3]);
            EXPECT_GT(std::stod((*it)[3]), mask_height + 0.03) << (*it)[0];
        }
        // four lines half a MHz apart: each label on a row of its own
        EXPECT_GE(labels, 4);
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(labels));

        // (found, not printed: a script is long)
        const auto says = [&](const char* mac, const char* text) {
            return scripts[mac].find(text) != std::string::npos;
        };
        EXPECT_TRUE(says("00:0e:5c:00:00:35", "'impulsive: 2 of 16 blocks, "));
        EXPECT_TRUE(says("00:0e:5c:00:00:31", "set label 800 'above the mask: "));
    }
    const ToolRun alone = report({"--mirror", "visit"});
    EXPECT_EQ(alone.exit_code, 2);
    EXPECT_THAT(alone.err, HasSubstr("--mirror goes with --plot"));
}

}  // namespace
