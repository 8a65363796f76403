// Reading the station table and choosing the stations to measure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

const char* kLocal = "00:0e:5c:00:00:01";
const char* kMaster = "00:0e:5c:00:00:10";
const char* kEp1 = "00:0e:5c:00:00:21";
const char* kEp2 = "00:0e:5c:00:00:22";
// Tests show a station whose second_mac differs from its mac is left out of the menu and of
// network-mode measuring.
const char* kBridged = "00:0e:5c:00:00:30";  // its second MAC differs

// Every station gets chip_id 1 and hw_cfg 1. update merges extra over these keys, so a test can
// add or override fields such as local or second_mac.
json station(const char* mac, const char* role, json extra = json::object()) {
    json device = {{"mac", mac}, {"role", role}, {"chip_id", 1}, {"hw_cfg", 1}};
    device.update(extra);
    return device;
}

class StationTable : public ToolTest {
protected:
    // Four devices: the local endpoint first, the MASTER, the bridged endpoint, and kEp1 last. The
    // bridged one is dropped by the second-MAC filter.
    json network() const {
        return {{"adapters", {"127.0.0.1", "192.168.77.10"}},
                {"devices",
                 {station(kLocal, "EP", {{"local", true}}), station(kMaster, "MASTER"),
                  station(kBridged, "EP", {{"second_mac", "00:0e:5c:00:00:31"}}),
                  station(kEp1, "EP")}}};
    }
    // The stations connected to for measuring, in order.
    std::vector<std::string> measured() const {
        std::vector<std::string> macs;
        int connects = 0;
        for (const auto& record : trace()) {
            // The first two CM_connect records are the local device's address query and
            // station-table read. Only the third and later are stations connected to for
            // measuring; a trace of local, local, ep1 yields {ep1}.
            if (record.at("op") == "CM_connect" && ++connects > 2) {
                macs.push_back(record.at("mac"));
            }
        }
        return macs;
    }
};

TEST_F(StationTable, MenuOffersTheKeptStationsNumberedWithoutGaps) {
    describe(network());
    // Stdin answers "2". Because the bridged device is skipped, menu entry 2 is kEp1 (devices[3]),
    // so the numbers have no gap.
    const ToolRun run = hushmeter({"-p", "-R", "1"}, "2\n");
    EXPECT_THAT(run.out, HasSubstr("select server:\n0) 00:0e:5c:00:00:01\n1) 00:0e:5c:00:00:10\n"
                                   "2) 00:0e:5c:00:00:21\nMeasuring noise floor on "
                                   "00:0e:5c:00:00:21\n"));
    EXPECT_EQ(measured(), std::vector<std::string>{kEp1});
    expect_clean_exit();
}

TEST_F(StationTable, EndpointAndMasterFiltersNeedNetworkMode) {
    describe(network());
    // Without -n, -E and -M leave the menu unchanged: entry 2 is still listed, and answer 1 picks
    // the MASTER.
    const ToolRun run = hushmeter({"-p", "-R", "1", "-E", "-M"}, "1\n");
    EXPECT_THAT(run.out, HasSubstr("2) 00:0e:5c:00:00:21\n"));
    EXPECT_EQ(measured(), std::vector<std::string>{kMaster});
}

TEST_F(StationTable, BadServerChoiceEndsTheRunWithMinusOne) {
    describe(network());
    // Covers one past the last entry (0 to 2 are valid), a negative number, and a non-number. Each
    // ends with exit status 255.
    for (const char* answer : {"3\n", "-1\n", "x\n"}) {
        const ToolRun run = hushmeter({"-p"}, answer);
        EXPECT_EQ(run.exit_code, 255) << answer;
        EXPECT_EQ(run.err, "invalid selection!\n");
        EXPECT_TRUE(measured().empty());
        expect_clean_exit();
    }
}

TEST_F(StationTable, NoStationPassesTheFilter) {
    json net = network();
    // Giving every device a mismatching second MAC empties the menu. A single run rejects "0",
    // while a -n run exits 0 having measured nothing.
    for (auto& device : net["devices"]) {
        device["second_mac"] = "00:00:00:00:00:99";
    }
    describe(net);
    const ToolRun single = hushmeter({"-p"}, "0\n");
    EXPECT_THAT(single.out, HasSubstr("\nselect server:\n"));
    EXPECT_THAT(single.out, Not(HasSubstr("0) ")));
    EXPECT_EQ(single.err, "invalid selection!\n");
    EXPECT_EQ(single.exit_code, 255);

    const ToolRun network_run = hushmeter({"-p", "-n"});
    EXPECT_EQ(network_run.exit_code, 0);
    EXPECT_THAT(network_run.out, Not(HasSubstr("Measuring")));
    EXPECT_TRUE(measured().empty());
    expect_clean_exit();
}

TEST_F(StationTable, ExactlyOneKeptStationIsTheServerInBothModes) {
    json net = network();
    // With the bridged device already dropped, only the local device remains. It is announced as
    // the server without a menu, both with and without -n.
    net["devices"][1]["second_mac"] = "00:00:00:00:00:99";  // the MASTER drops out
    net["devices"][3]["second_mac"] = "00:00:00:00:00:98";  // and the endpoint
    describe(net);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-p", "-R", "1"}, {"-p", "-R", "1", "-n"}}) {
        const ToolRun run = hushmeter(args);
        EXPECT_THAT(run.out, HasSubstr("\nServer is 00:0e:5c:00:00:01\nMeasuring noise floor on "
                                       "00:0e:5c:00:00:01\n"));
        EXPECT_THAT(run.out, Not(HasSubstr("select server")));
        EXPECT_EQ(measured(), std::vector<std::string>{kLocal});
    }
}

TEST_F(StationTable, TableOfOneRecordIsTakenWhateverItHolds) {
    json net = network();
    // The local device gets an explicit table of one record, a MASTER with a mismatching second
    // MAC. It is measured anyway even under -E, and no "Server is" line is printed.
    net["devices"][0]["stations"] = {
        {{"mac", kBridged}, {"second_mac", "00:0e:5c:00:00:31"}, {"role", "MASTER"}}};
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-n", "-E"});
    EXPECT_THAT(run.out, Not(HasSubstr("Server is")));
    EXPECT_EQ(measured(), std::vector<std::string>{kBridged});
}

TEST_F(StationTable, NetworkModeFilters) {
    json net = network();
    net["devices"].push_back(station(kEp2, "EP"));
    describe(net);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> stations;
    };
    // -E keeps endpoints, -M keeps the MASTER, and both together keep nothing. The bridged device
    // never appears. Each case also gets -p -R 1 appended.
    for (const Case& c : std::vector<Case>{{{"-n"}, {kLocal, kMaster, kEp1, kEp2}},
                                           {{"-n", "-E"}, {kLocal, kEp1, kEp2}},
                                           {{"-n", "-M"}, {kMaster}},
                                           {{"-n", "-E", "-M"}, {}}}) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-p", "-R", "1"});
        hushmeter(args);
        EXPECT_EQ(measured(), c.stations) << c.args.size();
        expect_clean_exit();
    }
}

TEST_F(StationTable, LocalConnectionIsClosedBeforeTheFirstStation) {
    describe(network());
    hushmeter({"-p", "-R", "1", "-n", "-M"});
    std::vector<std::string> names;
    for (const auto& name : calls()) {
        // Sleep calls are dropped so the order check ignores timing. The local connection is
        // disconnected before the first station's CM_connect.
        if (name.rfind("sleep", 0) != 0) {
            names.push_back(name);
        }
    }
    const std::vector<std::string> start{
        "NIC_get_adapters",  "CM_connect",    "MGMT_query_device_address_ex",
        "CM_disconnect",     "CM_connect",    "MGMT_get_stations",
        "MGMT_get_stations", "CM_disconnect", "CM_connect"};
    ASSERT_GE(names.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + start.size()), start);
    // the size query passes no table; the read passes room for the count plus 2
    const auto records = trace();
    int queries = 0;
    for (const auto& record : records) {
        if (record.at("op") == "MGMT_get_stations") {
            if (++queries == 1) {
                EXPECT_EQ(record.at("table"), false);
                EXPECT_EQ(record.at("status"), 53);
            } else {
                // Capacity 6 is the four devices of network() plus 2.
                EXPECT_EQ(record.at("capacity"), 6);
            }
        }
    }
}

struct TableFailure {
    json fault;
    // Null leaves the network's device table as it is; an array replaces the local device's table.
    json stations;  // the local device's explicit table, or null
    int exit_code;
    std::string message;
};

class StationTableFailure : public StationTable,
                            public ::testing::WithParamInterface<TableFailure> {};

// Applies the case's fault and table, then runs with -p and no menu answer. Each case must end
// with its exit code and message and must measure nothing.
TEST_P(StationTableFailure, EndsTheRunWithAMessage) {
    json net = network();
    if (!GetParam().fault.is_null()) {
        net["faults"] = {GetParam().fault};
    }
    if (!GetParam().stations.is_null()) {
        net["devices"][0]["stations"] = GetParam().stations;
    }
    describe(net);
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, GetParam().exit_code);
    EXPECT_EQ(run.err, GetParam().message);
    EXPECT_TRUE(measured().empty());
    expect_clean_exit();
}

// The status 9 size-query fault exits 9. The second case answers 0 and exits 50. skip 1 lets the
// size query pass and fails the read with status 7, which exits 7. An empty explicit table exits
// 50. named_by drops the four-character "(!) " prefix to name each case.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationTableFailure,
    ::testing::Values(
        TableFailure{{{"op", "MGMT_get_stations"}, {"statuses", {9}}},
                     nullptr,
                     9,
                     "(!) failed to get station table size (status=9)\n"},
        // a size query that answers 0 is a failure, and must not exit 0
        TableFailure{{{"op", "MGMT_get_stations"}, {"statuses", {0}}, {"answer_only", true}},
                     nullptr,
                     50,
                     "(!) failed to get station table size (status=0)\n"},
        TableFailure{{{"op", "MGMT_get_stations"}, {"skip", 1}, {"statuses", {7}}},
                     nullptr,
                     7,
                     "(!) failed to query remote devices (stat=7)\n"},
        TableFailure{nullptr, json::array(), 50,
                     "(!) the station table holds no station: there is nothing to measure\n"}),
    named_by([](const TableFailure& c) { return c.message.substr(4); }));

}  // namespace
