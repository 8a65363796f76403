// A converter's DC offset, measured through the simulator and reported:
// a step or two leaves a clean station passing without a word; a gross
// offset is named in one line, in the table, JSON and CSV, and never
// decides the verdict.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;
namespace fs = std::filesystem;

// Builds one uncalibrated endpoint for the simulator: sigma 2 noise from a fixed seed, shifted by
// dc, the converter offset the report is expected to find.
json station(const std::string& mac, uint64_t seed, double dc) {
    return {{"mac", mac},   {"role", "EP"},  {"version", "1.2.3"},
            {"chip_id", 1}, {"hw_cfg", 674}, {"noise", {{"seed", seed}, {"sigma", 2}, {"dc", dc}}}};
}

class ConverterOffsetReport : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // Three stations behind the local device: offsets 1 and -2 are the small steps that must
        // pass without a word, while 60 is past the report's 16 LSB threshold.
        describe({{"adapters", {"127.0.0.1", "192.168.77.10"}},
                  {"devices",
                   {{{"mac", "00:0e:5c:00:00:01"}, {"local", true}, {"in_table", false}},
                    station("00:0e:5c:00:00:41", 41, 1),
                    station("00:0e:5c:00:00:42", 42, -2),
                    station("00:0e:5c:00:00:43", 43, 60)}}});
        fs::create_directories(dir_ / "visit");
        // Measures the whole network with 8 blocks per station into the visit directory; every
        // test reports on these files.
        const ToolRun measured = hushmeter(
            {"-n", "-p", "-R", "8", "-t", "visit/samples.txt", "-f", "visit/spectrum.txt"});
        ASSERT_EQ(measured.exit_code, 0) << measured.err;
    }

    // Runs hushreport from the test directory, so relative paths such as visit resolve there.
    ToolRun report(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }
};

TEST_F(ConverterOffsetReport, CleanStationsPassAndAGrossOffsetIsNamed) {
    const ToolRun table = report({"visit"});
    EXPECT_EQ(table.exit_code, 0) << table.out;
    // All three pass, the gross one included, because the offset never decides the verdict.
    EXPECT_THAT(table.out, HasSubstr("3 records: 3 PASS, 0 MARGINAL, 0 FAIL"));
    EXPECT_THAT(table.out, Not(HasSubstr("interferer  ")));
    EXPECT_THAT(table.out, HasSubstr("00:0e:5c:00:00:43 PASS"));
    EXPECT_THAT(table.out, HasSubstr("  converter offset 60.0 LSB (16 or more): a converter "
                                     "fault? its lines are left out of the figures\n"));
    // one note, for the one gross offset
    EXPECT_EQ(table.out.find("converter offset"), table.out.rfind("converter offset"));

    const ToolRun js = report({"--json", "visit"});
    const json doc = json::parse(js.out);
    for (const json& record : doc["records"]) {
        const bool gross = record["mac"] == "00:0e:5c:00:00:43";
        EXPECT_EQ(record["converter_offset"]["large"], gross) << record.dump();
        // The expected offset is the size of the described dc, so -2 reads as 2. The tolerance
        // grows with it: 0.1 + 60/50 = 1.3 LSB for the gross one, 0.14 for 2.
        const double offset = gross ? 60 : (record["mac"] == "00:0e:5c:00:00:42" ? 2 : 1);
        EXPECT_NEAR(record["converter_offset"]["lsb"].get<double>(), offset, 0.1 + offset / 50)
            << record["mac"];
        // The offset must show up neither as the peak nor as an interferer.
        EXPECT_GT(record["peak_mhz"].get<double>(), 8.1) << record["mac"];
        EXPECT_TRUE(record["interferers"].empty()) << record["mac"];
    }

    const ToolRun csv = report({"--csv", "visit"});
    // The CSV carries the offset in its own column, just before history.
    EXPECT_THAT(csv.out, HasSubstr(",converter_offset_lsb,history\n"));
    EXPECT_THAT(csv.out, HasSubstr(",PASS,"));
    EXPECT_THAT(csv.out, Not(HasSubstr(",FAIL,")));
}

}  // namespace
