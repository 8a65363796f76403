// snoopctl -a and -d with group addresses (239.1.2.3, ff0e::1:3): each is
// mapped to its group MAC address, the mapping is said once, and an address
// that is no group is refused before any device is touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using json = nlohmann::json;
using Args = std::vector<std::string>;

// The device every run names with -m; the JSON test below shows it as the device of each entry.
const char* kLocal = "00:0e:5c:00:00:01";

class SnoopctlGroupAddress : public ToolTest {
protected:
    // Each expected table below starts with this one entry of age 0.
    void SetUp() override {
        ToolTest::SetUp();
        json network = simple_network();
        network["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}}};
        describe(network);
    }
    // "insert <mac>" / "delete <mac>" for each change of the last run
    std::vector<std::string> changes() const {
        // Only insert and delete records are kept, in trace order, so ElementsAre checks both
        // which changes were made and their order.
        std::vector<std::string> done;
        for (const auto& record : trace()) {
            if (record.at("op") == "MCAST_insert_item") {
                done.push_back("insert " + record.at("mac").get<std::string>());
            }
            if (record.at("op") == "MCAST_delete_item") {
                done.push_back("delete " + record.at("mac").get<std::string>());
            }
        }
        return done;
    }
};

TEST_F(SnoopctlGroupAddress, Ipv4GroupIsAddedAndDeletedByItsMacAddress) {
    const ToolRun added = snoopctl({"-m", kLocal, "-a", "239.1.2.3", "-g", "30"});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_THAT(changes(), ElementsAre("insert 01:00:5e:01:02:03"));
    // The mapping line comes first, then the table after the change; -g 30 gives the new entry age
    // 30.
    EXPECT_EQ(added.out,
              "239.1.2.3 -> 01:00:5e:01:02:03\n"
              " 01:00:5e:00:00:fb AGE = 0\n"
              " 01:00:5e:01:02:03 AGE = 30\n");
    EXPECT_THAT(added.err, IsEmpty());

    // 224.129.2.3 shares the MAC address of 239.1.2.3 (23 bits are kept)
    const ToolRun deleted = snoopctl({"-m", kLocal, "-d", "224.129.2.3"});
    EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
    EXPECT_THAT(changes(), ElementsAre("delete 01:00:5e:01:02:03"));
    EXPECT_EQ(deleted.out,
              "224.129.2.3 -> 01:00:5e:01:02:03\n"
              " 01:00:5e:00:00:fb AGE = 0\n");
    expect_clean_exit();
}

// An IPv6 group keeps its last 32 bits behind 33:33: ff0e::1:3 ends in 00 01 00 03, giving
// 33:33:00:01:00:03; without -g the age is 0.
TEST_F(SnoopctlGroupAddress, Ipv6GroupIsAddedAndDeletedByItsMacAddress) {
    const ToolRun added = snoopctl({"-m", kLocal, "-a", "ff0e::1:3"});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_THAT(changes(), ElementsAre("insert 33:33:00:01:00:03"));
    EXPECT_EQ(added.out,
              "ff0e::1:3 -> 33:33:00:01:00:03\n"
              " 01:00:5e:00:00:fb AGE = 0\n"
              " 33:33:00:01:00:03 AGE = 0\n");

    // Upper case and the uncompressed form of the same group give the same MAC address, and the
    // mapping line repeats the text as it was given.
    const ToolRun deleted = snoopctl({"-m", kLocal, "-d", "FF0E:0:0:0:0:0:1:3"});
    EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
    EXPECT_THAT(changes(), ElementsAre("delete 33:33:00:01:00:03"));
    EXPECT_EQ(deleted.out,
              "FF0E:0:0:0:0:0:1:3 -> 33:33:00:01:00:03\n"
              " 01:00:5e:00:00:fb AGE = 0\n");
    expect_clean_exit();
}

TEST_F(SnoopctlGroupAddress, OneGroupGivenTwiceIsMappedOnceAndMacTextsAreNotMapped) {
    // ff02::1 maps to 33:33:00:00:00:01 and occurs three times, yet one mapping line is printed.
    const ToolRun run = snoopctl({"-m", kLocal, "-a", "ff02::1", "-d", "01:00:5e:00:00:fb", "-a",
                                  "ff02::1", "-d", "ff02::1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The last -d replaces the -d of 01:00:5e:00:00:fb, so that entry is never deleted and the
    // added group is inserted and then deleted again.
    EXPECT_THAT(changes(), ElementsAre("insert 33:33:00:00:00:01", "delete 33:33:00:00:00:01"));
    // a later -d overwrites an earlier one, as with MAC texts
    EXPECT_EQ(run.out, "ff02::1 -> 33:33:00:00:00:01\n 01:00:5e:00:00:fb AGE = 0\n");
    expect_clean_exit();
}

TEST_F(SnoopctlGroupAddress, WithJsonTheMappingGoesToStandardErrorAndEntriesNameTheDevice) {
    // With -j standard output holds only JSON, so the mapping line goes to standard error.
    const ToolRun run = snoopctl({"-m", kLocal, "-j", "-a", "239.1.2.3"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "239.1.2.3 -> 01:00:5e:01:02:03\n");
    const json table = json::parse(run.out);
    // Without -g the added entry has age 0, and both entries carry kLocal as their device.
    EXPECT_EQ(table, json::parse(R"([
        {"address":"01:00:5e:00:00:fb","age":0,"device":"00:0e:5c:00:00:01"},
        {"address":"01:00:5e:01:02:03","age":0,"device":"00:0e:5c:00:00:01"}])"));
    expect_clean_exit();
}

// Each refused text must give exit code 255, the exact refusal, no output and no device call at
// all.
TEST_F(SnoopctlGroupAddress, AddressesThatAreNoGroupAreRefusedBeforeAnyDeviceIsTouched) {
    struct Case {
        Args args;
        std::string why;  // what the refusal says after "(!) -x text: "
    };
    // Both refusals end with the same help on the accepted forms.
    const std::string forms =
        "give a group MAC address (01:00:5e:xx:xx:xx or 33:33:xx:xx:xx:xx) or a multicast group "
        "(224.0.0.0 to 239.255.255.255, or ff00::/8 such as ff0e::1:3)\n";
    const std::string not_multicast = "not a multicast address; " + forms;
    const std::string not_address = "neither a whole MAC address nor an IP address; " + forms;
    const std::vector<Case> cases = {
        {{"-a", "192.168.1.2"}, not_multicast},
        {{"-d", "223.255.255.255"}, not_multicast},
        {{"-a", "240.0.0.1"}, not_multicast},
        {{"-d", "fe80::1"}, not_multicast},
        {{"-a", "::ffff:239.1.2.3"}, not_multicast},
        {{"-a", "239.1.2.3x"}, not_address},
        {{"-d", "239.01.2.3"}, not_address},
        {{"-a", "239.1.2.3 "}, not_address},
        {{"-d", "ff0e::1::3"}, not_address},
        {{"-a", "01:00:5e"}, not_address},
        {{"-a", ""}, not_address},
        // the first refused text is named, whatever follows
        {{"-a", "10.0.0.1", "-d", "bad"}, not_multicast},
    };
    for (const Case& c : cases) {
        Args args = c.args;
        // -m kLocal is put in front so the address is the only thing wrong; c.args[0] and
        // c.args[1] stay the first option and its text, which the refusal names.
        args.insert(args.begin(), {"-m", kLocal});
        const ToolRun run = snoopctl(args);
        EXPECT_EQ(run.exit_code, 255) << c.args[1];
        EXPECT_EQ(run.err, "(!) " + c.args[0] + " " + c.args[1] + ": " + c.why);
        // 00:0e:5c is the start of the device's own unicast address, so the refusal must not show
        // it as an example.
        EXPECT_THAT(run.err, Not(HasSubstr("00:0e:5c"))) << "no unicast example";
        EXPECT_THAT(run.out, IsEmpty()) << c.args[1];
        // No recorded call means the text was refused before discovery opened any device.
        EXPECT_THAT(calls(), IsEmpty()) << c.args[1];
    }
}

}  // namespace
