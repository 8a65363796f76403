// hushreport's table as a technician reads it on a laptop: it fits 100
// columns (--wide shows every column whole), says which stations are
// calibrated and what decided each verdict, gives each hint its first
// step, and a comparison ends with what it comes to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "known_noise.h"
#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The table's heading and rows: the lines before the first empty one.
std::vector<std::string> table_lines(const std::string& out) {
    std::vector<std::string> table;
    for (const std::string& line : lines_of(out)) {
        if (line.empty()) {
            break;
        }
        table.push_back(line);
    }
    return table;
}

std::size_t longest(const std::vector<std::string>& lines) {
    std::size_t most = 0;
    for (const std::string& line : lines) {
        most = std::max(most, line.size());
    }
    return most;
}

class TableWords : public ToolTest {
protected:
    ToolRun report(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }

    // the built-in network measured twice, into visit1 and visit2
    void measure_built_in_network() {
        for (const char* visit : {"visit1", "visit2"}) {
            fs::create_directories(dir_ / visit);
            const std::string to = std::string(visit) + "/";
            const ToolRun run = hushmeter(
                {"-n", "-p", "-R", "8", "-t", to + "samples.txt", "-f", to + "spectrum.txt"});
            ASSERT_EQ(run.exit_code, 0) << run.err;
        }
    }
};

TEST_F(TableWords, BuiltInNetworkTableFitsAndSaysWhatDecided) {
    measure_built_in_network();
    const ToolRun table = report({"visit1"});
    ASSERT_EQ(table.exit_code, 1) << table.err;  // stations fail
    const std::vector<std::string> rows = table_lines(table.out);
    ASSERT_EQ(rows.size(), 8u) << table.out;  // the heading and seven stations
    EXPECT_LE(longest(rows), 100u) << table.out;
    EXPECT_EQ(
        rows[0],
        "MAC                BAND   FLOOR  AT MHz MARGIN ALLOW VERDICT  INTF CAL CLIP  RECORD");
    // names too long for the room left are cut in the middle, and said so
    EXPECT_THAT(table.out, HasSubstr("..."));
    EXPECT_THAT(table.out, HasSubstr("Record names cut to fit 100 columns"));
    // the allowance that decides FAIL is a column, and told under the table
    EXPECT_THAT(table.out, HasSubstr("ALLOW: how far over the mask noise at the mask reaches by "
                                     "chance (1 record in 100):\n"));
    // every line the report prints for the table's notes fits too
    for (const std::string& line : lines_of(table.out)) {
        if (line.starts_with("ALLOW") || line.starts_with("Frequencies") ||
            line.starts_with("lines above") || line.starts_with("Record names")) {
            EXPECT_LE(line.size(), 100u) << line;
        }
    }

    // --wide: every column, every name whole
    const ToolRun wide = report({"--wide", "visit1"});
    ASSERT_EQ(wide.exit_code, 1) << wide.err;
    const std::vector<std::string> wide_rows = table_lines(wide.out);
    ASSERT_EQ(wide_rows.size(), 8u) << wide.out;
    EXPECT_THAT(wide_rows[0], HasSubstr("  MASK   FLOOR    PEAK     AT MHz  MARGIN  LINE+-  ALLOW  "
                                        "VERDICT     INTF  CAL  CLIPPED  RECORD"));
    EXPECT_THAT(wide.out, Not(HasSubstr("Record names cut")));
    EXPECT_THAT(wide.out, HasSubstr("LINE+-: how far chance moves one line's level (95%)."));

    // the CAL column says what each record's header says
    const ToolRun as_json = report({"--json", "visit1"});
    const json document = json::parse(as_json.out);
    for (const json& record : document["records"]) {
        const std::string mac = record["mac"];
        const std::string cal = record["calibrated"].get<bool>() ? "yes" : "no";
        bool found = false;
        for (const std::string& row : wide_rows) {
            if (row.starts_with(mac)) {
                found = true;
                EXPECT_THAT(row, HasSubstr("  " + cal + "  ")) << row;
                EXPECT_THAT(row, HasSubstr(record["file"].get<std::string>() + "#1")) << row;
            }
        }
        EXPECT_TRUE(found) << mac;
    }

    // each kind of hint carries its first step
    EXPECT_THAT(table.out, HasSubstr("radio ingress? check the shield and connectors of the drop"));
    EXPECT_THAT(table.out, HasSubstr("motor drive? (likely: evenly spaced lines of smooth levels) "
                                     "switch things off one by one while you watch it"));
    EXPECT_THAT(table.out,
                HasSubstr("hint: impulsive: appliances, dimmers, motors? look for them near the "
                          "outlet"));
    EXPECT_THAT(table.out, HasSubstr("power-line or DSL equipment? measure at the point of entry"));
}

TEST_F(TableWords, CompareSaysWhatStayedAndEndsWithASummary) {
    measure_built_in_network();
    const ToolRun compared = report({"--compare", "visit1", "visit2"});
    ASSERT_EQ(compared.exit_code, 1) << compared.err;
    EXPECT_THAT(compared.out, Not(HasSubstr("-0.0"))) << compared.out;
    EXPECT_THAT(compared.out, Not(HasSubstr("+0.0"))) << compared.out;
    // the broadcaster stays at the stations that see it
    EXPECT_THAT(compared.out, HasSubstr("  still      21.5625 MHz")) << compared.out;
    const std::vector<std::string> lines = lines_of(compared.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[lines.size() - 2], HasSubstr("Summary: stations 7 in both, 0 gone, 0 new;"));
    EXPECT_THAT(lines.back(), HasSubstr(" still there ("));

    const json document = json::parse(report({"--compare", "--json", "visit1", "visit2"}).out);
    EXPECT_EQ(document["comparison"]["stations_in_both"], 7);
    int still = 0;
    for (const json& station : document["stations"]) {
        still += static_cast<int>(station["interferers_still"].size());
    }
    EXPECT_EQ(document["comparison"]["interferers_still"], still);
    EXPECT_GT(still, 0);
}

TEST_F(TableWords, MarginalOfFewBlocksSaysMeasureLonger) {
    // a carrier near the mask (-150 dBm/Hz): over it within what chance
    // allows few blocks, or under it by less than the warning margin
    struct Case {
        const char* name;
        double level;
        int blocks;
        const char* next;  // empty: no next step
    };
    const Case cases[] = {
        {"over the mask, 2 blocks: the reason says it", -149.0, 2,
         "with 2 blocks: measure longer (-R 32)\n"},
        {"a thin margin, 2 blocks", -151.5, 2, "  next: measure longer (-R 32): 2 blocks leave a "},
        {"a thin margin, 32 blocks: nothing to settle", -151.5, 32, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "visit");
        KnownStation station;
        station.mac = "00:0e:5c:00:00:81";
        station.seed = 81;
        station.blocks = c.blocks;
        station.tones.push_back({15.0, c.level, {}, {}});
        const KnownFiles files = known_station_files(station);
        fs::create_directories((dir_ / files.spectrum_name).parent_path());
        std::ofstream(dir_ / files.spectrum_name, std::ios::binary) << files.spectrum;
        std::ofstream(dir_ / files.samples_name, std::ios::binary) << files.samples;

        const ToolRun table = report({"visit"});
        ASSERT_EQ(table.exit_code, 0) << table.out << table.err;
        EXPECT_THAT(table.out, HasSubstr(" MARGINAL ")) << table.out;
        if (c.next[0] != '\0') {
            EXPECT_THAT(table.out, HasSubstr(c.next)) << table.out;
            // said once
            EXPECT_EQ(table.out.find("measure longer"), table.out.rfind("measure longer"))
                << table.out;
        } else {
            EXPECT_THAT(table.out, Not(HasSubstr("next: measure longer"))) << table.out;
        }
    }
}

}  // namespace
