// snoopctl's command line: the usage, unknown switches, the age and the
// checks made before any device is touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using json = nlohmann::json;

// The whole text snoopctl prints on standard output for help and for scanner errors; it is
// compared whole, so any change of a space or line in the tool's usage must be made here too. Its
// last two lines show the worked group mappings and the 0-255 range of AGE.
const char* kUsage =
    "\n Get Multicast (IGMP  Snooping ) tables\n"
    "-i <ip>  - network card ip address [optional]\n"
    "-m <mac> - device mac address [optional] \n"
    "-a <mac> - add mac address to IGMP table [optional]\n"
    "-d <mac> - delete mac address from IGMP table [optional]\n"
    "(The mac address should be in format 01:00:5E:XX:XX:XX for ipv4 or 33:33:XX:XX:XX:XX for "
    "ipv6)\n"
    "-g <age> - set age to the added mac ;use 255 for Ageless or 0 for auto (use with -a) "
    "[optional]\n"
    "\nNote : This tools supports only MXU versions from 2.7.6 (do not support HN)\n"
    "\n\t Use only Endpoint Mac address to read tables \n"
    // after the fixed nine lines
    "\n-a and -d also take a group address: IPv4 224.0.0.0-239.255.255.255 (239.1.2.3 -> "
    "01:00:5e:01:02:03) or IPv6 ff00::/8 (ff0e::1:3 -> 33:33:00:01:00:03)\n"
    "AGE (-g, the table, \"age\" in JSON) is the device's own count, 0-255, with no unit given "
    "by the device: 0 automatic, 255 ageless, 1-254 an age\n";

// The two standard-error lines for an age outside 0-255; value is the number as the tool shows it
// after reading, so "4294967295" is passed as "-1" below.
std::string age_message(const std::string& value) {
    // the fixed line, then the one that says what 0 is
    return "invalid Age - please use 255 for Ageless,0 for none or 1-254 " + value +
           "\n"
           "(!) -g takes 0 (the automatic age: \"none\" above, \"auto\" in -h), 1 to 254 (an "
           "age) or 255 (ageless)\n";
}

using Args = std::vector<std::string>;

class SnoopctlCommandLine : public ToolTest {
protected:
    // Every test starts from a network whose first device already holds one IGMP entry,
    // 01:00:5e:00:00:fb with age 0.
    void SetUp() override {
        ToolTest::SetUp();
        json network = simple_network();
        network["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}}};
        describe(network);
    }
    // The age of the one insert of the last run, or -1 when there was none.
    int inserted_age() const {
        // Stays -1 when the last run's trace has no MCAST_insert_item; a second insert fails the
        // test, and the later age is returned.
        int age = -1;
        for (const auto& record : trace()) {
            if (record.at("op") == "MCAST_insert_item") {
                EXPECT_EQ(age, -1) << "one insert only";
                age = record.at("age").get<int>();
            }
        }
        return age;
    }
};

// Each list must give the usage on standard output, exit 0, an empty standard error and an empty
// trace. The cases show the usage winning wherever -h, -? or /h stands, and on scanner errors such
// as a missing argument to -i or -g.
TEST_F(SnoopctlCommandLine, UsageForHelpAndScannerErrorsTouchesNoDevice) {
    const std::vector<Args> cases = {
        {"-h"},
        {"-?"},
        {"/h"},
        {"-x"},  // a letter not in the option string
        {"-:"},  // a colon
        {"-i"},  // a missing argument
        {"-a", "01:00:5e:00:00:01", "-g"},
        {"-i", "10.0.0.1", "-m", "00:0e:5c:00:00:01", "-h"},  // after other options
        {"-a", "01:00:5e:00:00:01", "-d", "33:33:00:00:00:01", "-?", "-g", "300"},
        {"-g", "10", "-h"},  // the usage comes before the missing -a
    };
    for (const auto& args : cases) {
        const ToolRun run = snoopctl(args);
        EXPECT_EQ(run.exit_code, 0) << args[0];
        EXPECT_EQ(run.out, kUsage) << args[0];
        EXPECT_THAT(run.err, IsEmpty()) << args[0];
        // Checked for every case, since each snoopctl run writes its own trace; empty means
        // neither interface nor device was reached.
        EXPECT_TRUE(trace().empty()) << "the usage touches no device";
    }
}

// A bare "/" is an unknown switch with exit 255 and no usage, even when -h follows it.
TEST_F(SnoopctlCommandLine, LoneSlashIsAnUnknownSwitch) {
    for (const auto& args : std::vector<Args>{{"/"}, {"-i", "10.0.0.1", "/", "-h"}}) {
        const ToolRun run = snoopctl(args);
        EXPECT_EQ(run.exit_code, 255);
        // the switch character is the 0 that the scanner answers
        EXPECT_EQ(run.err, std::string("unknown switch \0\n", 17));
        EXPECT_THAT(run.out, IsEmpty());
        EXPECT_TRUE(trace().empty());
    }
}

// An age outside 0-255 ends the run with exit 255 and the age message before anything else is
// looked at, so a later -h or "/" has no effect.
TEST_F(SnoopctlCommandLine, AgeOutOfRangeEndsTheRunAtOnce) {
    struct Case {
        Args args;
        std::string shown;
    };
    // The shown value is the number as a 32-bit signed int: 4294967295 becomes -1 and 2147483648
    // becomes -2147483648. "-g300" shows that the value may follow the switch directly.
    const std::vector<Case> cases = {
        {{"-a", "01:00:5e:00:00:01", "-g", "300"}, "300"},
        {{"-a", "01:00:5e:00:00:01", "-g", "256"}, "256"},
        {{"-a", "01:00:5e:00:00:01", "-g", "-1"}, "-1"},
        {{"-a", "01:00:5e:00:00:01", "-g", "4294967295"}, "-1"},
        {{"-a", "01:00:5e:00:00:01", "-g", "2147483648"}, "-2147483648"},
        {{"-g300", "-a", "01:00:5e:00:00:01"}, "300"},
        // later options are not looked at: neither -h nor an unknown switch
        {{"-g", "300", "-h"}, "300"},
        {{"-g", "-5", "/"}, "-5"},
    };
    for (const auto& c : cases) {
        const ToolRun run = snoopctl(c.args);
        EXPECT_EQ(run.exit_code, 255) << c.shown;
        EXPECT_EQ(run.err, age_message(c.shown));
        EXPECT_THAT(run.out, IsEmpty());
        EXPECT_TRUE(trace().empty()) << "no device is contacted";
    }
}

// Every accepted age reaches the insert unchanged and is echoed as " <mac> AGE = <n>". Texts are
// read by their leading digits, so "abc" gives 0, "12abc" 12 and "+7" 7.
TEST_F(SnoopctlCommandLine, AgesInRangeReachTheDeviceAsGiven) {
    struct Case {
        std::string text;
        int age;
    };
    const std::vector<Case> cases = {{"0", 0},     {"1", 1},   {"30", 30},    {"254", 254},
                                     {"255", 255}, {"abc", 0}, {"12abc", 12}, {"+7", 7}};
    int n = 0;
    for (const auto& c : cases) {
        // A different group address for each case, 01:00:5e:00:01:01 to :08, so the echoed line
        // checked is the one for this case's address.
        const std::string mac = "01:00:5e:00:01:0" + std::to_string(++n);
        const ToolRun run = snoopctl({"-m", "00:0e:5c:00:00:01", "-a", mac, "-g", c.text});
        EXPECT_EQ(run.exit_code, 0) << c.text << run.err;
        EXPECT_EQ(inserted_age(), c.age) << c.text;
        EXPECT_THAT(run.out,
                    ::testing::HasSubstr(" " + mac + " AGE = " + std::to_string(c.age) + "\n"))
            << c.text;
        expect_clean_exit();
    }
}

// -g without -a, even beside -d or -i, gives its message on standard output, not standard error,
// with exit 255 and no call at all.
TEST_F(SnoopctlCommandLine, AgeWithoutAnAddressToAddStopsBeforeAnyDevice) {
    for (const auto& args : std::vector<Args>{{"-g", "10"},
                                              {"-g", "0", "-d", "01:00:5e:00:00:fb"},
                                              {"-i", "192.168.77.10", "-g", "255"}}) {
        const ToolRun run = snoopctl(args);
        EXPECT_EQ(run.exit_code, 255);
        EXPECT_EQ(run.out, "Please define mac address to add (use -a )\n");
        EXPECT_THAT(run.err, IsEmpty());
        EXPECT_TRUE(trace().empty()) << "neither interface nor device is contacted";
    }
}

// With -a and no -g, the insert carries age 0, the automatic age.
TEST_F(SnoopctlCommandLine, AddWithoutAgeIsAutomatic) {
    const ToolRun run = snoopctl({"-a", "01:00:5e:00:00:02"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(inserted_age(), 0);
    expect_clean_exit();
}

// The last -a and -g are inserted (01:00:5e:00:00:0a, 77). The second -m "00:0e" rewrites only the
// first two bytes, which already match, so CM_connect still names 00:0e:5c:00:00:01.
TEST_F(SnoopctlCommandLine, LaterOptionsOverwriteEarlierOnes) {
    // a later -g and -a win; a later -m overwrites only the bytes its text gives
    const ToolRun run = snoopctl({"-a", "33:33:01:02:03:04", "-g", "9", "-a", "01:00:5e:00:00:0a",
                                  "-g", "77", "-m", "00:0e:5c:00:00:01", "-m", "00:0e"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(inserted_age(), 77);
    // Every insert and connect record in the trace is checked, not only the first.
    for (const auto& record : trace()) {
        if (record.at("op") == "MCAST_insert_item") {
            EXPECT_EQ(record.at("mac"), "01:00:5e:00:00:0a");
        }
        if (record.at("op") == "CM_connect") {
            EXPECT_EQ(record.at("mac"), "00:0e:5c:00:00:01");
        }
    }
    expect_clean_exit();
}

// Each refused text gives exit 255, a standard-error line "(!) <switch> <text>: <reason>; "
// followed by the accepted forms, and no recorded call.
TEST_F(SnoopctlCommandLine, AddressesToAddOrDeleteMustBeWhole) {
    // the bytes a text leaves out would otherwise reach the device as zeros
    // (group addresses, and their refusals, are snoopctl_group_address_test's)
    const std::string forms =
        "give a group MAC address (01:00:5e:xx:xx:xx or 33:33:xx:xx:xx:xx) or a multicast group "
        "(224.0.0.0 to 239.255.255.255, or ff00::/8 such as ff0e::1:3)\n";
    const std::vector<std::vector<std::string>> cases = {
        {"-a", "01:00:5e", "neither a whole MAC address nor an IP address"},
        {"-d", "01:00:5e:7f", "neither a whole MAC address nor an IP address"},
        {"-a", "01:00:5e:00:00:0g", "neither a whole MAC address nor an IP address"},
        {"-d", "01:00:5e:0:0:1:2", "neither a whole MAC address nor an IP address"},
        // a whole IPv6 address (1:0:5e::0:0:1), but no group
        {"-a", "01:00:5e::00:00:01", "not a multicast address"},
        {"-d", "01:00:5e:00:00:001", "neither a whole MAC address nor an IP address"},
        {"-a", "0x1:00:5e:00:00:01", "neither a whole MAC address nor an IP address"},
        {"-a", "", "neither a whole MAC address nor an IP address"}};
    // args is a copy, so the reason can be popped and "-m 00:0e:5c:00:00:01" put in front; after
    // that, args[3] is the address text named in failures.
    for (auto args : cases) {
        const std::string expected =
            "(!) " + args[0] + " " + args[1] + ": " + args[2] + "; " + forms;
        args.pop_back();
        args.insert(args.begin(), {"-m", "00:0e:5c:00:00:01"});
        const ToolRun run = snoopctl(args);
        EXPECT_EQ(run.exit_code, 255) << args[3];
        EXPECT_EQ(run.err, expected);
        EXPECT_THAT(calls(), ::testing::IsEmpty()) << args[3];
    }
    // whole addresses in either notation, upper or lower case, one digit a byte
    const ToolRun run =
        snoopctl({"-m", "00:0e:5c:00:00:01", "-a", "1-0-5E-0-0-C", "-d", "01:00:5e:00:00:0c"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // In trace order, the insert from "1-0-5E-0-0-C" (dashes, upper case, one digit a byte) and
    // the delete from the colon form must both name 01:00:5e:00:00:0c.
    std::vector<std::string> macs;
    for (const auto& record : trace()) {
        if (record.at("op") == "MCAST_insert_item" || record.at("op") == "MCAST_delete_item") {
            macs.push_back(record.at("mac"));
        }
    }
    EXPECT_THAT(macs, ElementsAre("01:00:5e:00:00:0c", "01:00:5e:00:00:0c"));
    expect_clean_exit();
}

}  // namespace
