// snoopctl's run: interface and device, connection, the optional insert
// and delete, the size query and the read of the IGMP table, the printout,
// and the exit code of every way the run can end. The connection is closed
// on every path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using json = nlohmann::json;
using Args = std::vector<std::string>;

const char* kLocal = "00:0e:5c:00:00:01";
// A second local device, added only by the menu case.
const char* kSecond = "00:0e:5c:00:00:02";

// Builds the exact refusal text the tool writes to standard output for a non-multicast address,
// leading newline, double spaces and trailing space included, so comparisons must match byte for
// byte.
std::string illegal_mac(const std::string& mac) {
    return "\nIllegal MAC " + mac +
           "\nPlease use Multicast mask  01:00:5E:XX:XX:XX  for ipv4 or 33:33:XX:XX:XX:XX  for "
           "ipv6 \n";
}

// The network of the tests: the usual adapters and one local device with
// a table of three entries.
json igmp_network() {
    json network = simple_network();
    // The three entries are printed in this stored order, as kTable spells out.
    network["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}},
                                     {{"mac", "01:00:5e:7f:ff:fa"}, {"age", 255}},
                                     {{"mac", "33:33:00:00:00:0c"}, {"age", 120}}};
    return network;
}

// The plain printout of igmp_network's table: one line per entry, each with a leading space, the
// lowercase MAC, " AGE = " and the age.
const char* kTable =
    " 01:00:5e:00:00:fb AGE = 0\n"
    " 01:00:5e:7f:ff:fa AGE = 255\n"
    " 33:33:00:00:00:0c AGE = 120\n";

// The calls of a run that discovers its one device and reads the table.
const std::vector<std::string> kReadCalls = {
    "NIC_get_adapters", "CM_connect",   "MGMT_query_device_address_ex",
    "CM_disconnect",    "CM_connect",   "MCAST_get_igmp",
    "MCAST_get_igmp",   "CM_disconnect"};

// Every case starts with igmp_network described; with_faults and describe replace that description
// for the runs that follow.
class Snoopctl : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        describe(igmp_network());
    }
    // Takes the faults list by value and moves it into a fresh igmp_network, so faults from an
    // earlier call do not pile up.
    void with_faults(json faults) {
        json network = igmp_network();
        network["faults"] = std::move(faults);
        describe(network);
    }
    // Filters trace() to one op's records in call order, so a case can read what the simulator
    // logged for each call, such as status, capacity, count or mac.
    std::vector<json> records(const std::string& op) const {
        std::vector<json> found;
        for (const auto& record : trace()) {
            if (record.at("op") == op) {
                found.push_back(record);
            }
        }
        return found;
    }
    // The device's table as a later, plain run shows it.
    std::string table_now() {
        // A plain run to kLocal makes no change; EXPECT rather than ASSERT still returns the
        // output when the run fails, so the comparison that follows shows what was printed.
        const ToolRun run = snoopctl({"-m", kLocal});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return run.out;
    }
};

TEST_F(Snoopctl, NoOptionsOneLocalDevicePrintsTheTable) {
    // With no options the tool discovers its device, and discovery writes one newline to standard
    // output before the table.
    const ToolRun run = snoopctl({});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, std::string("\n") + kTable);  // the discovery's newline, then the table
    EXPECT_THAT(run.err, IsEmpty());
    // Discovery opens and closes its own connection before the device connection; the table takes
    // two MCAST_get_igmp calls.
    EXPECT_EQ(calls(), kReadCalls);
    const auto reads = records("MCAST_get_igmp");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].at("table"), false);  // the size query
    EXPECT_EQ(reads[0].at("capacity"), 0);
    // 53 is the answer the size query is expected to give; SizeQueryThatDoesNotAnswer53 treats any
    // other status, 0 included, as a failure.
    EXPECT_EQ(reads[0].at("status"), 53);
    EXPECT_EQ(reads[1].at("table"), true);
    EXPECT_EQ(reads[1].at("capacity"), 3);  // room for what the size query answered
    // Index 1 because the first CM_connect belongs to discovery; the second goes to the discovered
    // device.
    EXPECT_EQ(records("CM_connect")[1].at("mac"), kLocal);
    expect_clean_exit();
}

TEST_F(Snoopctl, DeviceAndInterfaceGivenSkipTheDiscovery) {
    // With -i and -m given, neither NIC_get_adapters nor discovery runs, and no newline comes
    // before the table.
    const ToolRun run = snoopctl({"-i", "192.168.77.10", "-m", kLocal});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, kTable);
    EXPECT_EQ(calls(), (std::vector<std::string>{"CM_connect", "MCAST_get_igmp", "MCAST_get_igmp",
                                                 "CM_disconnect"}));
    expect_clean_exit();
}

TEST_F(Snoopctl, PartialDeviceAddressKeepsTheRestOfTheBroadcastPreset) {
    // The three given bytes replace only the start of the broadcast address, so the tool connects
    // to 00:11:22:ff:ff:ff. No device has that address, and the connect status 4 becomes the exit
    // code.
    const ToolRun run = snoopctl({"-m", "00:11:22"});
    EXPECT_EQ(records("CM_connect").at(0).at("mac"), "00:11:22:ff:ff:ff");
    EXPECT_EQ(run.exit_code, 4);  // no such device
    EXPECT_EQ(run.err, "failed to connect to 00:11:22:ff:ff:ff (stat=4)\n");
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_EQ(calls(), (std::vector<std::string>{"NIC_get_adapters", "CM_connect"}));
    expect_clean_exit();
}

// Two local devices answer, so the tool shows a numbered menu on standard output and reads the
// choice from standard input.
TEST_F(Snoopctl, DeviceMenuWhenSeveralAnswer) {
    json network = igmp_network();
    network["devices"].push_back({{"mac", kSecond},
                                  {"local", true},
                                  {"igmp", {{{"mac", "33:33:00:00:00:01"}, {"age", 1}}}}});
    describe(network);
    const std::string menu =
        "\nselect local device to program through:\n0) 00:0e:5c:00:00:01\n1) 00:0e:5c:00:00:02\n";

    // The answer "1" picks the second device, whose one-entry table is printed.
    const ToolRun second = snoopctl({}, "1\n");
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.out, menu + " 33:33:00:00:00:01 AGE = 1\n");
    EXPECT_EQ(records("CM_connect").at(1).at("mac"), kSecond);
    expect_clean_exit();

    const ToolRun first = snoopctl({}, "\n");  // an empty line reads as 0
    EXPECT_EQ(first.out, menu + kTable);
    expect_clean_exit();

    // An index past the end, a negative one and a non-number are all refused with exit 255. The
    // run stops after discovery and never connects to a device.
    for (const char* answer : {"2\n", "-1\n", "x\n"}) {
        const ToolRun bad = snoopctl({}, answer);
        EXPECT_EQ(bad.exit_code, 255) << answer;
        EXPECT_EQ(bad.out, menu);
        EXPECT_EQ(bad.err, "invalid selection!\n");
        EXPECT_THAT(calls(), ElementsAre("NIC_get_adapters", "CM_connect",
                                         "MGMT_query_device_address_ex", "CM_disconnect"));
        expect_clean_exit();
    }
}

TEST_F(Snoopctl, NoNetworkInterface) {
    json network = igmp_network();
    network["adapters"] = {"192.168.77.10"};  // one adapter is never taken
    describe(network);
    const ToolRun run = snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:01"});
    // With no usable interface the run exits 200 before any connection, even with -m and -a given.
    EXPECT_EQ(run.exit_code, 200);
    EXPECT_EQ(run.err, "failed to get network interface\n");
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_THAT(calls(), ElementsAre("NIC_get_adapters"));
    expect_clean_exit();
}

TEST_F(Snoopctl, DiscoveryFails) {
    // no local device answers
    json network = igmp_network();
    // The device still answers discovery but is not local, so no device can be chosen.
    network["devices"][0]["local"] = false;
    describe(network);
    ToolRun run = snoopctl({});
    // No failing call supplies a status here, so the run exits 50.
    EXPECT_EQ(run.exit_code, 50);
    EXPECT_EQ(run.out, "\n");
    EXPECT_EQ(run.err, "no local devices were found\n");
    expect_clean_exit();

    // the broadcast connection cannot be opened
    with_faults({{{"op", "CM_connect"}, {"statuses", {8}}}});
    run = snoopctl({});
    // The failed connect's status 8 becomes the exit code, and both lines are written.
    EXPECT_EQ(run.exit_code, 8);
    EXPECT_EQ(run.err,
              "failed to create a broadcast connection (stat=8)\n"
              "no local devices were found\n");
    expect_clean_exit();

    // every try fails: twenty dots, twenty waits of 400 ms
    with_faults({{{"op", "MGMT_query_device_address_ex"}, {"always", 5}}});
    run = snoopctl({});
    EXPECT_EQ(run.exit_code, 5);
    // One dot per failed try on standard output, then a newline; the last status, 5, is the exit
    // code.
    EXPECT_EQ(run.out, std::string(20, '.') + "\n");
    EXPECT_EQ(run.err, "no local devices were found\n");
    // The simulator records each wait as a "sleep:400" call, so counting those counts the waits.
    int waits = 0;
    for (const auto& name : calls()) {
        waits += name == "sleep:400" ? 1 : 0;
    }
    EXPECT_EQ(waits, 20);
    EXPECT_TRUE(records("MCAST_get_igmp").empty());
    expect_clean_exit();
}

TEST_F(Snoopctl, ConnectionToTheDeviceFails) {
    // The "device" key limits the failure to the connection to kLocal, so discovery's broadcast
    // connection still works; status 9 becomes the exit code and the insert is never sent.
    with_faults({{{"op", "CM_connect"}, {"device", kLocal}, {"statuses", {9}}}});
    const ToolRun run = snoopctl({"-a", "01:00:5e:00:00:01"});
    EXPECT_EQ(run.exit_code, 9);
    EXPECT_EQ(run.out, "\n");
    EXPECT_EQ(run.err, "failed to connect to 00:0e:5c:00:00:01 (stat=9)\n");
    EXPECT_TRUE(records("MCAST_insert_item").empty());
    expect_clean_exit();
}

// fault fails the size query; shown is the status as the message prints it; exit_code is what the
// run must end with.
TEST_F(Snoopctl, SizeQueryThatDoesNotAnswer53) {
    struct Case {
        json fault;
        std::string shown;
        int exit_code;
    };
    const std::vector<Case> cases = {
        {{{"op", "MCAST_get_igmp"}, {"statuses", {7}}}, "7", 7},
        // a failure whose low byte is 0 must not exit as success
        {{{"op", "MCAST_get_igmp"}, {"statuses", {512}}}, "512", 1},
        // a size query that answers 0 has failed: the run must not exit 0
        {{{"op", "MCAST_get_igmp"}, {"statuses", {0}}, {"answer_only", true}}, "0", 50},
    };
    for (const auto& c : cases) {
        with_faults({c.fault});
        const ToolRun run = snoopctl({"-m", kLocal});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.shown;
        EXPECT_EQ(run.err, "(!) failed to get station table size (status=" + c.shown + ")\n");
        EXPECT_THAT(run.out, IsEmpty());
        // Only the size query is made; a failed size query ends the run before the read.
        EXPECT_EQ(records("MCAST_get_igmp").size(), 1u) << "the table is not read";
        expect_clean_exit();
    }
}

// With an empty table the run exits 53 with the "no stations" message, after the size query alone.
TEST_F(Snoopctl, EmptyTableAtTheSizeQuery) {
    json network = igmp_network();
    network["devices"][0]["igmp"] = json::array();
    describe(network);
    const ToolRun run = snoopctl({});
    EXPECT_EQ(run.exit_code, 53);
    EXPECT_EQ(run.out, "\n");
    EXPECT_EQ(run.err, "(!) no stations were found!\n");
    EXPECT_EQ(records("MCAST_get_igmp").size(), 1u);
    expect_clean_exit();
}

TEST_F(Snoopctl, TableThatEmptiesBeforeTheRead) {
    // "skip": 1 lets the size query through, so it still answers three entries; the read then
    // answers 0 with the table cleared. The tool reads with capacity 3, gets count 0, says the
    // table has no active entries and exits 0.
    with_faults(
        {{{"op", "MCAST_get_igmp"}, {"skip", 1}, {"statuses", {0}}, {"action", "clear_igmp"}}});
    const ToolRun run = snoopctl({"-m", kLocal});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "no active entries in IGMP table\n");
    EXPECT_THAT(run.err, IsEmpty());
    const auto reads = records("MCAST_get_igmp");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].at("capacity"), 3);
    EXPECT_EQ(reads[1].at("count"), 0);
    expect_clean_exit();

    // the emptying was this run's view only: the device keeps its table
    describe(igmp_network());
    EXPECT_EQ(table_now(), kTable);
}

TEST_F(Snoopctl, ReadOfTheTableFails) {
    // The second MCAST_get_igmp, the read, fails with 21; that status becomes the exit code and
    // nothing is printed.
    with_faults({{{"op", "MCAST_get_igmp"}, {"skip", 1}, {"statuses", {21}}}});
    const ToolRun run = snoopctl({"-m", kLocal});
    EXPECT_EQ(run.exit_code, 21);
    EXPECT_EQ(run.err, "(!) Unable to read table\n");
    EXPECT_THAT(run.out, IsEmpty());
    expect_clean_exit();
}

TEST_F(Snoopctl, AddPrintsTheTableWithTheNewEntry) {
    // -g 30 gives the new entry its age; it is printed after the three existing entries.
    const ToolRun run = snoopctl({"-a", "01:00:5e:01:02:03", "-g", "30"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, std::string("\n") + kTable + " 01:00:5e:01:02:03 AGE = 30\n");
    EXPECT_THAT(run.err, IsEmpty());
    // The insert comes before the two table reads, so the printout already includes the new entry.
    EXPECT_THAT(calls(),
                ElementsAre("NIC_get_adapters", "CM_connect", "MGMT_query_device_address_ex",
                            "CM_disconnect", "CM_connect", "MCAST_insert_item", "MCAST_get_igmp",
                            "MCAST_get_igmp", "CM_disconnect"));
    expect_clean_exit();
}

TEST_F(Snoopctl, AcceptedMulticastPrefixes) {
    // the fourth byte is not examined; 33:33 is the IPv6 prefix
    for (const char* mac : {"01:00:5E:FF:00:01", "33:33:00:00:00:01"}) {
        const ToolRun run = snoopctl({"-m", kLocal, "-a", mac});
        EXPECT_EQ(run.exit_code, 0) << mac;
        EXPECT_THAT(run.out, Not(HasSubstr("Illegal")));
        // records covers only the last run, so each run must show exactly one insert.
        ASSERT_EQ(records("MCAST_insert_item").size(), 1u);
        expect_clean_exit();
    }
    // Both addresses were added by the loop; the upper-case one is shown in lowercase.
    const std::string table = table_now();
    EXPECT_THAT(table, HasSubstr(" 01:00:5e:ff:00:01 AGE = 0\n"));
    EXPECT_THAT(table, HasSubstr(" 33:33:00:00:00:01 AGE = 0\n"));
}

TEST_F(Snoopctl, IllegalAddressIsRefusedAfterTheConnection) {
    struct Case {
        Args args;
        std::string mac;
    };
    // A wrong third byte, a wrong IPv6 prefix and a unicast address; the expected MAC is written
    // the way the refusal prints it, in lowercase.
    const std::vector<Case> cases = {{{"-a", "01:00:5F:01:02:03"}, "01:00:5f:01:02:03"},
                                     {{"-d", "33:34:00:00:00:01"}, "33:34:00:00:00:01"},
                                     {{"-a", "00:0e:5c:00:00:01", "-g", "3"}, "00:0e:5c:00:00:01"}};
    for (const auto& c : cases) {
        const ToolRun run = snoopctl(c.args);
        // Exit 50 with the refusal on standard output after discovery's newline; nothing goes to
        // standard error.
        EXPECT_EQ(run.exit_code, 50) << c.mac;
        EXPECT_EQ(run.out, "\n" + illegal_mac(c.mac));  // after the discovery
        EXPECT_THAT(run.err, IsEmpty());
        // discovery and connection happen; the device is not asked to change anything
        EXPECT_THAT(calls(),
                    ElementsAre("NIC_get_adapters", "CM_connect", "MGMT_query_device_address_ex",
                                "CM_disconnect", "CM_connect", "CM_disconnect"));
        expect_clean_exit();
    }
}

TEST_F(Snoopctl, ChangesRefusedByTheDevice) {
    struct Case {
        std::string what;
        Args args;
        int exit_code;
        std::string message;  // one line naming the address and the status
    };
    json network = igmp_network();
    // kLocal gets room for four entries while holding three; the second device has no room at all.
    network["devices"][0]["igmp_capacity"] = 4;
    network["devices"].push_back({{"mac", "00:0e:5c:00:00:05"}, {"igmp_capacity", 0}});
    describe(network);
    // Statuses 11, 12 and 13 are what the simulator answers for a duplicate, a missing entry and a
    // full table. Each becomes the exit code.
    const std::vector<Case> cases = {
        {"already there",
         {"-m", kLocal, "-a", "01:00:5e:00:00:fb", "-g", "9"},
         11,
         "(!) the device refused to add 01:00:5e:00:00:fb to the IGMP table (stat=11)\n"},
        {"not there",
         {"-m", kLocal, "-d", "01:00:5e:00:00:01"},
         12,
         "(!) the device refused to delete 01:00:5e:00:00:01 from the IGMP table (stat=12)\n"},
        {"a table without room",
         {"-m", "00:0e:5c:00:00:05", "-a", "01:00:5e:00:00:01"},
         13,
         "(!) the device refused to add 01:00:5e:00:00:01 to the IGMP table (stat=13)\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = snoopctl(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
        EXPECT_THAT(run.out, IsEmpty()) << c.what << ": the table is not printed";
        EXPECT_EQ(run.err, c.message) << c.what;
        // A refused change ends the run before any table read.
        EXPECT_TRUE(records("MCAST_get_igmp").empty()) << c.what;
        expect_clean_exit();
    }
    EXPECT_EQ(table_now(), kTable) << "nothing changed";

    // the last entry that fits, then one too many
    EXPECT_EQ(snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:04"}).exit_code, 0);
    EXPECT_EQ(snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:05"}).exit_code, 13);
}

TEST_F(Snoopctl, DeviceStatusesArePassedOnAndNeverExitAsSuccess) {
    struct Case {
        json fault;
        int exit_code;
    };
    // 21 is passed on as is; 256 (0x100) and 768 (0x300) have a low byte of 0, so the run exits 1
    // rather than 0.
    const std::vector<Case> cases = {
        {{{"op", "MCAST_insert_item"}, {"statuses", {21}}}, 21},
        {{{"op", "MCAST_insert_item"}, {"statuses", {256}}}, 1},
        {{{"op", "MCAST_delete_item"}, {"statuses", {768}}}, 1},
    };
    for (const auto& c : cases) {
        with_faults({c.fault});
        const ToolRun run =
            snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:01", "-d", "01:00:5e:00:00:01"});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.fault.dump();
        EXPECT_THAT(run.out, IsEmpty());
        expect_clean_exit();
    }
}

TEST_F(Snoopctl, DeletePrintsTheTableWithoutTheEntry) {
    // The address is given in upper case and still matches the lowercase entry it deletes.
    const ToolRun run = snoopctl({"-m", kLocal, "-d", "01:00:5E:7F:FF:FA"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, " 01:00:5e:00:00:fb AGE = 0\n 33:33:00:00:00:0c AGE = 120\n");
    expect_clean_exit();
}

TEST_F(Snoopctl, AddThenDeleteInOneRun) {
    // the insert comes first, so adding and deleting one address leaves the table as it was
    const ToolRun run =
        snoopctl({"-m", kLocal, "-d", "01:00:5e:00:00:09", "-a", "01:00:5e:00:00:09"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, kTable);
    // The insert comes before the delete even though -d is given first on the command line.
    EXPECT_THAT(calls(), ElementsAre("NIC_get_adapters", "CM_connect", "MCAST_insert_item",
                                     "MCAST_delete_item", "MCAST_get_igmp", "MCAST_get_igmp",
                                     "CM_disconnect"));
    expect_clean_exit();

    // both change the table: one added, one deleted
    const ToolRun both =
        snoopctl({"-m", kLocal, "-a", "33:33:00:00:00:02", "-g", "255", "-d", "01:00:5e:00:00:fb"});
    EXPECT_EQ(both.exit_code, 0);
    // The deleted first entry is gone and the new entry comes last, with age 255.
    EXPECT_EQ(both.out,
              " 01:00:5e:7f:ff:fa AGE = 255\n 33:33:00:00:00:0c AGE = 120\n"
              " 33:33:00:00:00:02 AGE = 255\n");
    expect_clean_exit();
}

TEST_F(Snoopctl, FailedAddFollowedBySuccessfulDeleteIsReported) {
    // refused by the device: the delete still runs, the run ends with the insert's status
    ToolRun run = snoopctl(
        {"-m", kLocal, "-a", "01:00:5e:00:00:fb", "-d", "33:33:00:00:00:0c"});  // a duplicate
    // The exit code is the insert's 11, even though the delete answered 0.
    EXPECT_EQ(run.exit_code, 11);
    EXPECT_THAT(run.out, IsEmpty()) << "no table as if all went well";
    EXPECT_EQ(run.err,
              "(!) the device refused to add 01:00:5e:00:00:fb to the IGMP table (stat=11)\n");
    EXPECT_THAT(calls(), ElementsAre("NIC_get_adapters", "CM_connect", "MCAST_insert_item",
                                     "MCAST_delete_item", "CM_disconnect"));
    EXPECT_EQ(records("MCAST_delete_item").at(0).at("status"), 0);
    expect_clean_exit();
    // The delete made in the failed run persists, so only two entries remain.
    EXPECT_EQ(table_now(), " 01:00:5e:00:00:fb AGE = 0\n 01:00:5e:7f:ff:fa AGE = 255\n")
        << "the delete was made";

    // refused by the check: the same
    run = snoopctl({"-m", kLocal, "-a", "01:00:5f:00:00:01", "-d", "01:00:5e:7f:ff:fa"});
    // The illegal add is never sent, but the delete still runs; the exit is 50 and the refusal is
    // on standard output.
    EXPECT_EQ(run.exit_code, 50);
    EXPECT_EQ(run.out, illegal_mac("01:00:5f:00:00:01"));
    EXPECT_THAT(calls(), ElementsAre("NIC_get_adapters", "CM_connect", "MCAST_delete_item",
                                     "CM_disconnect"));
    expect_clean_exit();
    // After both runs only the first original entry is left.
    EXPECT_EQ(table_now(), " 01:00:5e:00:00:fb AGE = 0\n");
}

TEST_F(Snoopctl, SuccessfulAddFollowedByFailedDelete) {
    const ToolRun run =
        snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:01", "-g", "5", "-d", "01:00:5e:00:00:02"});
    // The add succeeds and the delete of an absent address is refused with 12, so the run exits 12
    // without a table, yet the added entry stays.
    EXPECT_EQ(run.exit_code, 12);
    EXPECT_THAT(run.out, IsEmpty());
    expect_clean_exit();
    EXPECT_EQ(table_now(), std::string(kTable) + " 01:00:5e:00:00:01 AGE = 5\n");
}

// The table is the run's result: a table that never reached standard
// output (a full disk, a closed stream) is a failure, said on standard error.
TEST_F(Snoopctl, TableThatCannotBeWrittenIsAFailure) {
    // name labels the case; output is where standard output goes; reason is the text the message
    // must give.
    struct Case {
        const char* name;
        std::string output;
        std::string reason;
    };
    // standard output is unbuffered: the failed write is seen, its errno is gone
    for (const Case& c :
         {Case{"full", "/dev/full", "a write failed"}, Case{"closed", "", "it was closed"}}) {
        // /dev/full makes every write fail; an empty path stands for the closed case the name
        // gives.
        output_path_ = c.output;
        const ToolRun run = snoopctl({"-m", kLocal});
        // Both cases end with exit 50 and the same message, differing only in the reason.
        EXPECT_EQ(run.exit_code, 50) << c.name;
        EXPECT_EQ(run.err, "(!) standard output could not be written (" + c.reason +
                               "): the output is lost\n")
            << c.name;
        expect_clean_exit();
    }
    // a run that fails keeps its own status and message
    output_path_ = "";
    // Standard output is still closed, so the illegal-address text is lost, yet the run keeps its
    // 50 and adds nothing to standard error.
    const ToolRun failed = snoopctl({"-m", kLocal, "-a", "01:00:5f:00:00:01"});
    EXPECT_EQ(failed.exit_code, 50);
    EXPECT_THAT(failed.err, IsEmpty());  // the illegal-address text went to standard output
    // Resetting restores normal capture of standard output for table_now.
    output_path_.reset();
    EXPECT_EQ(table_now(), kTable);
}

}  // namespace
