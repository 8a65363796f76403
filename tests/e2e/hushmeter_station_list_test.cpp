// hushmeter --list-stations (text and JSON), and what a run says of a
// station or an interface it cannot reach: a mistyped station MAC is looked
// up in the station table, an -i address no adapter has lists the adapters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using json = nlohmann::json;

const char* kLocal = "00:0e:5c:00:00:01";
const char* kMaster = "00:0e:5c:00:00:10";
const char* kEndpoint = "00:0e:5c:00:00:21";

// Starts from the one-station network. It sets devices[1] to chip_id 0 and firmware 2.6.3, then
// appends a MASTER with chip_id 1 and hw_cfg 674. The listing tests expect rows in devices order,
// endpoint then MASTER. They expect chip_id 0 shown as KT5500, 1 as KT5600, and both with band
// plan "Coax 12-44  #1.0".
json two_station_network() {
    json network = one_station_network(kEndpoint, json::object());
    network["devices"][1]["chip_id"] = 0;
    network["devices"][1]["version"] = "2.6.3";
    network["devices"].push_back({{"mac", kMaster},
                                  {"role", "MASTER"},
                                  {"version", "2.7.8"},
                                  {"chip_id", 1},
                                  {"hw_cfg", 674}});
    return network;
}

// SetUp describes the two-station network before each test. A test that needs faults builds its
// own network and calls describe again, which replaces it.
class HushmeterStationList : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        describe(two_station_network());
    }
    // Nothing measured: no station put into noise-measurement mode, no file
    // written but the visit log, which records the attempt.
    void expect_nothing_measured() const {
        // A count of zero CERT_enable_cert calls is the sign that no station entered measurement
        // mode.
        const auto ops = calls();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "CERT_enable_cert"), 0);
        // Every file in the run directory must start with a dot or be the visit log; any other
        // name fails and is printed.
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.starts_with(".") || name == "hushmeter-visits.jsonl")
                << name << " was written";
        }
    }
};

// With -l the header names the local device. Each station gets one padded row, and a count line
// closes the list. Standard error stays empty.
TEST_F(HushmeterStationList, TextListsRoleChipFirmwareAndBandPlan) {
    const ToolRun run = hushmeter({"-l", kLocal, "--list-stations"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "stations in the table of local device 00:0e:5c:00:00:01:\n"
              "MAC                ROLE    CHIP    FIRMWARE  BAND PLAN\n"
              "00:0e:5c:00:00:21  EP      KT5500  2.6.3     Coax 12-44  #1.0 (hw_cfg 674)\n"
              "00:0e:5c:00:00:10  MASTER  KT5600  2.7.8     Coax 12-44  #1.0 (hw_cfg 674)\n"
              "2 stations\n");
    EXPECT_THAT(run.err, IsEmpty());
    expect_nothing_measured();
    expect_clean_exit();
}

TEST_F(HushmeterStationList, JsonCarriesTheSameOnStandardOutputAlone) {
    // discovery's progress goes to standard error with the JSON
    const ToolRun run = hushmeter({"--list-stations=json", "-p"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const json listing = json::parse(run.out);
    EXPECT_EQ(listing, json::parse(R"({"local_device":"00:0e:5c:00:00:01","stations":[
        {"mac":"00:0e:5c:00:00:21","role":"EP","reached":true,"chip_id":0,"chip":"KT5500",
         "firmware":"2.6.3","hw_cfg":674,"band_plan":"Coax 12-44  #1.0"},
        {"mac":"00:0e:5c:00:00:10","role":"MASTER","reached":true,"chip_id":1,"chip":"KT5600",
         "firmware":"2.7.8","hw_cfg":674,"band_plan":"Coax 12-44  #1.0"}]})"));
    // The only newline is the last character, so the whole listing is one line that a caller can
    // parse directly.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
    expect_nothing_measured();
    expect_clean_exit();
}

// A CM_connect fault on the MASTER alone still exits 0. Its text row shows "not reached (stat=4)"
// in place of chip and firmware, while the endpoint row keeps its columns.
TEST_F(HushmeterStationList, StationThatDoesNotAnswerIsListedAsNotReached) {
    json network = two_station_network();
    network["faults"] = {{{"op", "CM_connect"}, {"device", kMaster}, {"statuses", {4}}}};
    describe(network);
    const ToolRun text = hushmeter({"-l", kLocal, "--list-stations"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("00:0e:5c:00:00:10  MASTER  not reached (stat=4)\n"));
    EXPECT_THAT(text.out, HasSubstr("00:0e:5c:00:00:21  EP      KT5500"));
    const ToolRun run = hushmeter({"-l", kLocal, "--list-stations=json"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // An unreached station's JSON entry keeps only mac, role, reached=false and the status.
    EXPECT_EQ(json::parse(run.out)["stations"][1],
              json::parse(R"({"mac":"00:0e:5c:00:00:10","role":"MASTER","reached":false,
                              "status":4})"));
    expect_clean_exit();
}

TEST_F(HushmeterStationList, MistypedStationIsLookedUpInTheStationTable) {
    // 00:0e:5c:00:00:12 matches no device, so the connect fails with stat=4 and the run exits 4.
    // The second error line lists every table entry with its role and points to --list-stations.
    const ToolRun run = hushmeter({"-l", kLocal, "-s", "00:0e:5c:00:00:12", "-p"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.err,
              "(!) failed to connect to server (stat=4)\n"
              "(!) station 00:0e:5c:00:00:12: not in the station table of local device "
              "00:0e:5c:00:00:01, which holds 00:0e:5c:00:00:21 (EP), 00:0e:5c:00:00:10 (MASTER) "
              "(hushmeter --list-stations)\n");
    expect_nothing_measured();
    expect_clean_exit();
}

TEST_F(HushmeterStationList, KnownStationThatDoesNotAnswerIsSaidToBeKnown) {
    json network = two_station_network();
    network["faults"] = {{{"op", "CM_connect"}, {"device", kMaster}, {"statuses", {4}}}};
    describe(network);
    // Unlike the mistyped case, the MAC is in the table. The message says so and names its role
    // rather than listing the table.
    const ToolRun run = hushmeter({"-l", kLocal, "-s", kMaster, "-p"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.err,
              "(!) failed to connect to server (stat=4)\n"
              "(!) station 00:0e:5c:00:00:10: the station table of local device "
              "00:0e:5c:00:00:01 holds it (MASTER), but it did not answer\n");
    expect_clean_exit();
}

TEST_F(HushmeterStationList, InterfaceNoAdapterHasListsTheAdapters) {
    const std::string unknown =
        "(!) -i 10.9.9.9: no network adapter of this PC has that address; its adapters: "
        "127.0.0.1, 192.168.77.10\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"-i", "10.9.9.9", "-p"},
         "failed to create a broadcast connection (stat=4)\n"
         "no local devices were found (status=4)\n" +
             unknown},
        {{"-i", "10.9.9.9", "-l", kLocal, "-p"},
         "(!) failed to connect to local device (stat=4)\n" + unknown},
        {{"-i", "10.9.9.9", "--list-stations"},
         "failed to create a broadcast connection (stat=4)\n"
         "no local devices were found (status=4)\n" +
             unknown},
    };
    for (const Case& c : cases) {
        const ToolRun run = hushmeter(c.args);
        EXPECT_EQ(run.exit_code, 4) << c.args.back();
        EXPECT_EQ(run.err, c.err);
        expect_nothing_measured();
    }
    // snoopctl gives the same adapter hint after its own connect error.
    const ToolRun snoop = snoopctl({"-i", "10.9.9.9", "-m", kLocal});
    EXPECT_EQ(snoop.exit_code, 4);
    EXPECT_EQ(snoop.err, "failed to connect to 00:0e:5c:00:00:01 (stat=4)\n" + unknown);

    // an address an adapter has: the failure lies elsewhere, nothing is added
    json network = two_station_network();
    network["faults"] = {{{"op", "CM_connect"}, {"statuses", {4}}}};
    describe(network);
    const ToolRun known = hushmeter({"-i", "192.168.77.10", "-l", kLocal, "-p"});
    EXPECT_EQ(known.exit_code, 4);
    EXPECT_EQ(known.err, "(!) failed to connect to local device (stat=4)\n");
    EXPECT_THAT(known.err, Not(HasSubstr("no network adapter")));
}

}  // namespace
