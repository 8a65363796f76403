// hushreport on visits that hold two records of one station (a second
// run's spectrum.txt beside spectrum_<MAC>, or an appended file): the
// newest stands for the station, the older ones are its history, shown
// apart and counted nowhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "known_noise.h"
#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;
namespace fs = std::filesystem;

const char* kMac = "00:0e:5c:00:00:71";
const char* kOther = "00:0e:5c:00:00:72";

KnownStation quiet_station(const std::string& mac, uint32_t seed) {
    KnownStation station;
    station.mac = mac;
    station.seed = seed;
    return station;
}

// The same station with a carrier far over the mask: it fails.
KnownStation failing_station(const std::string& mac, uint32_t seed) {
    KnownStation station = quiet_station(mac, seed);
    station.tones.push_back({15.0, -120.0, {}, {}});
    return station;
}

class History : public ToolTest {
protected:
    void write(const fs::path& name, const std::string& text) {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    // a station's files under the names given (empty: the usual ones)
    void write_station(const KnownStation& station, const std::string& spectrum = {},
                       const std::string& samples = {}) {
        const KnownFiles files = known_station_files(station);
        write(spectrum.empty() ? files.spectrum_name : spectrum, files.spectrum);
        write(samples.empty() ? files.samples_name : samples, files.samples);
    }

    void set_time(const std::string& name, int seconds_ago) {
        fs::last_write_time(dir_ / name,
                            fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
    }

    ToolRun report(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }
};

TEST_F(History, AnOlderFailingRunIsHistoryAndTheNewestDecides) {
    // the first run without -t/-f wrote spectrum.txt and failed; the
    // fixed station was measured again under its own name, later
    write_station(failing_station(kMac, 5), "visit/spectrum.txt", "visit/samples.txt");
    set_time("visit/spectrum.txt", 3600);
    set_time("visit/samples.txt", 3600);
    write_station(quiet_station(kMac, 6));
    write_station(quiet_station(kOther, 7));

    const ToolRun table = report({"visit"});
    EXPECT_EQ(table.exit_code, 0) << table.out << table.err;  // the newest passes
    // one row per station, the older record below as history
    std::size_t rows = 0;
    const std::string row = std::string("\n") + kMac + "  ";
    for (std::size_t at = table.out.find(row); at != std::string::npos;
         at = table.out.find(row, at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 1u) << table.out;
    EXPECT_THAT(table.out, HasSubstr("2 records: 2 PASS, 0 MARGINAL, 0 FAIL\n"
                                     "1 older record of a station shown apart as history, not "
                                     "counted\n"));
    EXPECT_THAT(table.out,
                HasSubstr(std::string(kMac) +
                          ": an older record FAILED (visit/spectrum.txt#1); its newest"));
    EXPECT_THAT(table.out, HasSubstr("History (older records of a station; its newest stands "
                                     "for it):\n  " +
                                     std::string(kMac) + " FAIL (visit/spectrum.txt#1)"));
    EXPECT_THAT(table.out, Not(HasSubstr("Failing and marginal records:")));
    EXPECT_THAT(table.out, HasSubstr("Network: 2 stations"));

    const ToolRun as_json = report({"--json", "visit"});
    EXPECT_EQ(as_json.exit_code, 0) << as_json.err;
    const json document = json::parse(as_json.out);
    EXPECT_EQ(document["schema"], 5);
    ASSERT_EQ(document["records"].size(), 3u);  // every record is there, marked
    int history = 0;
    for (const json& record : document["records"]) {
        const bool older = record["file"] == "visit/spectrum.txt";
        EXPECT_EQ(record["history"], older) << record["file"];
        history += older ? 1 : 0;
    }
    EXPECT_EQ(history, 1);
    EXPECT_EQ(document["summary"]["records"], 2);
    EXPECT_EQ(document["summary"]["fail"], 0);
    EXPECT_EQ(document["summary"]["history"], 1);
    ASSERT_EQ(document["history"].size(), 1u);
    EXPECT_EQ(document["history"][0]["verdict"], "FAIL");
    EXPECT_EQ(document["history"][0]["newest_verdict"], "PASS");
    EXPECT_EQ(document["network"]["stations"].size(), 2u);

    const ToolRun as_csv = report({"--csv", "visit"});
    EXPECT_EQ(as_csv.exit_code, 0) << as_csv.err;
    EXPECT_THAT(as_csv.out, HasSubstr(",history\n"));
    EXPECT_THAT(as_csv.out, HasSubstr("\nvisit/spectrum.txt,1,"));
    std::istringstream lines(as_csv.out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const bool older = line.starts_with("visit/spectrum.txt,");
        EXPECT_TRUE(line.ends_with(older ? ",yes" : ",no")) << line;
    }

    // a compare takes the station's newest record on each side
    fs::create_directories(dir_ / "after");
    write_station(quiet_station(kMac, 8), "after/spectrum_1");
    const ToolRun compared = report({"--compare", "visit", "after"});
    EXPECT_THAT(compared.out, HasSubstr("PASS -> PASS")) << compared.out;
}

TEST_F(History, WhichRecordIsNewest) {
    struct Case {
        const char* name;
        int first_age;   // seconds ago the first file was written
        int second_age;  // and the second; both in one file when negative
        bool first_wins;
    };
    const Case cases[] = {
        {"the later file stands", 600, 60, false},
        {"the file changed last stands, whatever its name", 60, 600, true},
        {"the same time: the name sorting last stands", 60, 60, false},
        {"one appended file: its last record stands", 60, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "visit");
        const KnownFiles failing = known_station_files(failing_station(kMac, 11));
        const KnownFiles passing = known_station_files(quiet_station(kMac, 12));
        if (c.second_age < 0) {
            write("visit/spectrum.txt", failing.spectrum + passing.spectrum);
            write("visit/samples.txt", failing.samples + passing.samples);
        } else {
            write("visit/spectrum_a", failing.spectrum);
            write("visit/samples_a", failing.samples);
            write("visit/spectrum_b", passing.spectrum);
            write("visit/samples_b", passing.samples);
            set_time("visit/spectrum_a", c.first_age);
            set_time("visit/spectrum_b", c.second_age);
        }
        const ToolRun run = report({"--json", "visit"});
        const json document = json::parse(run.out);
        ASSERT_EQ(document["history"].size(), 1u) << run.out;
        EXPECT_EQ(document["history"][0]["verdict"], c.first_wins ? "PASS" : "FAIL");
        EXPECT_EQ(run.exit_code, c.first_wins ? 1 : 0) << run.err;
        EXPECT_EQ(document["summary"]["records"], 1);
    }
}

// Records that name no MAC are never taken for one station: each stands
// for itself, a row of its own, none of them history.
TEST_F(History, RecordsWithoutAMacAreNeverHistory) {
    for (const char* name : {"visit/spectrum_a", "visit/spectrum_b"}) {
        std::string text = known_station_files(quiet_station(kMac, 21)).spectrum;
        const std::size_t mac = text.find("mac=");
        ASSERT_NE(mac, std::string::npos);
        const std::size_t end = text.find_first_of(",\n", mac);
        text.erase(mac, end - mac);
        write(name, text);
    }
    const ToolRun run = report({"--json", "visit"});
    const json document = json::parse(run.out);
    ASSERT_EQ(document["records"].size(), 2u) << run.out;
    for (const json& record : document["records"]) {
        EXPECT_EQ(record["history"], false) << record["file"];
    }
    EXPECT_TRUE(document["history"].empty());
    EXPECT_EQ(document["summary"]["records"], 2);
}

}  // namespace
