// Standard output and standard error into one log ("> log 2>&1"): the log
// reads in the order in which the tools printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_test.h"

namespace {

using json = nlohmann::json;

// The station's address, added as a second device by network() and named with -s in the second
// test's command and in its expected "Measuring noise floor" line.
const char* kStation = "00:0e:5c:00:00:10";

class MergedLog : public ToolTest {
protected:
    // merge_output_ is set after the base SetUp, so run.out holds standard output and standard
    // error interleaved, and each test compares it as one string.
    void SetUp() override {
        ToolTest::SetUp();
        merge_output_ = true;
    }
    // Takes the simple network out of the table, adds kStation as an endpoint on band plan 674,
    // and attaches the given faults.
    static json network(json faults) {
        json net = simple_network();
        net["devices"][0]["in_table"] = false;
        net["devices"].push_back(
            {{"mac", kStation}, {"role", "EP"}, {"chip_id", 1}, {"hw_cfg", 674}});
        net["faults"] = std::move(faults);
        return net;
    }
};

// With the address query always failing with 5, twenty dots precede the message, whose status
// becomes the exit code.
TEST_F(MergedLog, DiscoveryDotsComeBeforeItsMessage) {
    describe(network({{{"op", "MGMT_query_device_address_ex"}, {"always", 5}}}));
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, 5);
    EXPECT_EQ(run.out, std::string(20, '.') + "\nno local devices were found (status=5)\n");
}

// Two failed queries give two dots; enabling noise always fails with 9, so five carriage-return
// retries precede the final padded message.
TEST_F(MergedLog, ProgressComesBeforeTheErrorThatFollowsIt) {
    describe(network({{{"op", "MGMT_query_device_address_ex"}, {"statuses", {5, 5}}},
                      {{"op", "CERT_enable_noise_measure"}, {"always", 9}}}));
    const ToolRun run = hushmeter({"-p", "-s", kStation});
    std::string expected = "..\nMeasuring noise floor on 00:0e:5c:00:00:10\n";
    for (int attempt = 1; attempt <= 5; ++attempt) {
        expected += "\rfailed to to enable noise measurement ,  trying again (try #" +
                    std::to_string(attempt) + ")...";
    }
    expected +=
        "(!) failed to enable noise measurement mode (stat=9)" + std::string(15, ' ') + "\n";
    EXPECT_EQ(run.out, expected);
}

// A blank line comes before the message, and the exit code is 53.
TEST_F(MergedLog, SnoopctlBlankLineBeforeItsMessage) {
    describe(simple_network());  // a device with an empty table
    const ToolRun run = snoopctl({});
    EXPECT_EQ(run.exit_code, 53);
    EXPECT_EQ(run.out, "\n(!) no stations were found!\n");
}

}  // namespace
