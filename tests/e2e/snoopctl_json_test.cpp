// snoopctl -j: the table as JSON for scripts, with the messages, exit codes
// and device calls of a plain run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_test.h"

namespace {

using ::testing::IsEmpty;
using json = nlohmann::json;
using Args = std::vector<std::string>;

// The only device of simple_network that has a table here; each JSON entry names it as its device.
const char* kLocal = "00:0e:5c:00:00:01";

// The three ages cover the automatic age (0), ageless (255) and an ordinary age (120), and the
// table is printed in this order.
json igmp_network() {
    json network = simple_network();
    network["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}},
                                     {{"mac", "01:00:5e:7f:ff:fa"}, {"age", 255}},
                                     {{"mac", "33:33:00:00:00:0c"}, {"age", 120}}};
    return network;
}

class SnoopctlJson : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        describe(igmp_network());
    }
    // The devices as described again: the changes of earlier runs forgotten.
    void forget_changes() {
        // Removing the whole state directory drops what earlier runs stored, so the next run sees
        // the tables of the description.
        std::filesystem::remove_all(state_dir_);
        std::filesystem::create_directories(state_dir_);
    }
};

TEST_F(SnoopctlJson, TableIsOneLineOfJsonWithNumbersAsNumbers) {
    const ToolRun run = snoopctl({"-m", kLocal, "-j"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Compared byte for byte: one compact line, keys in this order, a line end after the closing
    // bracket.
    EXPECT_EQ(run.out,
              "[{\"address\":\"01:00:5e:00:00:fb\",\"age\":0,\"device\":\"00:0e:5c:00:00:01\"},"
              "{\"address\":\"01:00:5e:7f:ff:fa\",\"age\":255,\"device\":\"00:0e:5c:00:00:01\"},"
              "{\"address\":\"33:33:00:00:00:0c\",\"age\":120,\"device\":\"00:0e:5c:00:00:01\"}]"
              "\n");
    EXPECT_THAT(run.err, IsEmpty());
    const json table = json::parse(run.out);
    ASSERT_TRUE(table.is_array());
    ASSERT_EQ(table.size(), 3u);
    // The age must be a JSON number, not a string.
    EXPECT_TRUE(table[2].at("age").is_number_unsigned());
    EXPECT_EQ(table[2].at("age"), 120);
    expect_clean_exit();
}

TEST_F(SnoopctlJson, ChangesThenTheTableAndTheSameCallsAsWithoutJ) {
    const Args change = {"-a", "01:00:5e:01:02:03", "-g", "30", "-d", "01:00:5e:00:00:fb"};
    Args with_j = change;
    // With index 2, -j goes between "-a 01:00:5e:01:02:03" and "-g", inside the options.
    with_j.insert(with_j.begin() + 2, "-j");  // anywhere among the options
    const ToolRun run = snoopctl(with_j);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto json_calls = calls();
    // the discovery's line end goes to standard error with the messages
    EXPECT_EQ(run.err, "\n");
    // The deleted entry is gone and the added one comes last with age 30.
    const json table = json::parse(run.out);
    // each entry names the device that discovery found
    EXPECT_EQ(table, json::parse(R"([
        {"address":"01:00:5e:7f:ff:fa","age":255,"device":"00:0e:5c:00:00:01"},
        {"address":"33:33:00:00:00:0c","age":120,"device":"00:0e:5c:00:00:01"},
        {"address":"01:00:5e:01:02:03","age":30,"device":"00:0e:5c:00:00:01"}])"));
    expect_clean_exit();

    // Without this the plain run would find the entry already added and the other already deleted,
    // and make different calls.
    forget_changes();
    const ToolRun plain = snoopctl(change);
    EXPECT_EQ(plain.exit_code, 0);
    // -j only changes how the table is printed, not which calls are made on the device.
    EXPECT_EQ(calls(), json_calls);
}

TEST_F(SnoopctlJson, EmptyTableAfterTheReadIsAnEmptyArray) {
    json network = igmp_network();
    // The first MCAST_get_igmp call (the size query) passes; the second, the read, returns status
    // 0 after the table is cleared, so it yields no entries.
    network["faults"] = {
        {{"op", "MCAST_get_igmp"}, {"skip", 1}, {"statuses", {0}}, {"action", "clear_igmp"}}};
    describe(network);
    const ToolRun run = snoopctl({"-j", "-m", kLocal});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "[]\n");
    EXPECT_THAT(run.err, IsEmpty());
}

// The table can be empty at the size query because it was described so, or because the run's own
// -d removed its only entry.
TEST_F(SnoopctlJson, TableEmptyAtTheSizeQueryIsAnEmptyArray) {
    struct Case {
        std::string what;
        json igmp;
        Args args;
    };
    for (const Case& c : std::vector<Case>{{"an empty table", json::array(), {"-j", "-m", kLocal}},
                                           {"a delete that empties the table",
                                            {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}}},
                                            {"-j", "-m", kLocal, "-d", "01:00:5e:00:00:fb"}}}) {
        json network = igmp_network();
        network["devices"][0]["igmp"] = c.igmp;
        describe(network);
        // Earlier iterations stored their deletes; these must not carry over into this case.
        forget_changes();
        const ToolRun run = snoopctl(c.args);
        EXPECT_EQ(run.exit_code, 0) << c.what;
        EXPECT_EQ(run.out, "[]\n") << c.what;
        EXPECT_THAT(run.err, IsEmpty()) << c.what;
        expect_clean_exit();
        // the same calls as without -j, which ends with 53 there
        const auto json_calls = calls();
        forget_changes();
        Args plain = c.args;
        // -j is the first argument in both cases, so removing the first element gives the run
        // without it.
        plain.erase(plain.begin());
        const ToolRun without = snoopctl(plain);
        // Without -j an empty table is an error with exit code 53 and a message; with -j it is
        // "[]" and exit 0.
        EXPECT_EQ(without.exit_code, 53) << c.what;
        EXPECT_EQ(without.err, "(!) no stations were found!\n") << c.what;
        EXPECT_EQ(calls(), json_calls) << c.what;
    }
}

TEST_F(SnoopctlJson, FailuresKeepTheirMessagesAndExitCodesAndPrintNoJson) {
    struct Case {
        std::string what;
        json faults;
        json igmp;
        Args args;
        int exit_code;
        std::string err;
    };
    // The failed status becomes the exit code: 21 for the read (the second MCAST_get_igmp call,
    // after skip 1) and 7 for the size query (the first call, with no skip), which the message
    // also shows.
    const std::vector<Case> cases = {
        {"a failed read",
         {{{"op", "MCAST_get_igmp"}, {"skip", 1}, {"statuses", {21}}}},
         igmp_network()["devices"][0]["igmp"],
         {"-j", "-m", kLocal},
         21,
         "(!) Unable to read table\n"},
        {"a failed size query",
         {{{"op", "MCAST_get_igmp"}, {"statuses", {7}}}},
         igmp_network()["devices"][0]["igmp"],
         {"-j", "-m", kLocal},
         7,
         "(!) failed to get station table size (status=7)\n"},
    };
    for (const auto& c : cases) {
        json network = igmp_network();
        network["devices"][0]["igmp"] = c.igmp;
        network["faults"] = c.faults;
        describe(network);
        forget_changes();
        const ToolRun run = snoopctl(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
        // A failed run prints no partial or empty JSON.
        EXPECT_THAT(run.out, IsEmpty()) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        expect_clean_exit();
    }
}

TEST_F(SnoopctlJson, UsageAndCommandLineErrorsAreUnchanged) {
    const ToolRun usage = snoopctl({"-h"});
    // -j with -h changes nothing in the usage, and the usage does not mention -j.
    const ToolRun usage_j = snoopctl({"-j", "-h"});
    EXPECT_EQ(usage_j.exit_code, 0);
    EXPECT_EQ(usage_j.out, usage.out);
    EXPECT_THAT(usage.out, ::testing::Not(::testing::HasSubstr("-j")));

    // 300 is outside 0 to 255, so the command line is refused with exit code 255 and both
    // messages, before any output.
    const ToolRun age = snoopctl({"-j", "-a", "01:00:5e:00:00:01", "-g", "300"});
    EXPECT_EQ(age.exit_code, 255);
    EXPECT_THAT(age.out, IsEmpty());
    EXPECT_EQ(age.err,
              "invalid Age - please use 255 for Ageless,0 for none or 1-254 300\n"
              "(!) -g takes 0 (the automatic age: \"none\" above, \"auto\" in -h), 1 to 254 (an "
              "age) or 255 (ageless)\n");
    // No trace record means no device call was made.
    EXPECT_TRUE(trace().empty());

    // -j takes no argument: what follows is the next option
    const ToolRun next = snoopctl({"-jm", kLocal});
    // "-jm" is read as -j followed by -m, so kLocal becomes the -m value and its three entries are
    // printed.
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(json::parse(next.out).size(), 3u);
}

}  // namespace
