// Measuring a station: profile, noise-measurement mode with its retries,
// registration, and the capture of its blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

// Drives the hushmeter binary against a described network of one local endpoint and one remote
// station, then checks the tool's output and the order and arguments of the recorded library
// calls. Each test builds a description with network(), may add faults with add_fault(), passes it
// to describe() and runs hushmeter(). The helpers then read trace() of that last run.
// station_calls() keeps only the calls from the third CM_connect on, which in these runs is the
// connection to the measured station, so discovery and local-connection calls drop out. ending()
// and expect_ends_with() check the clean-up that follows a failed measurement.
const char* kLocal = "00:0e:5c:00:00:01";
const char* kRemote = "00:0e:5c:00:00:10";

class Capture : public ToolTest {
protected:
    // A local endpoint and one remote station, chip id chip.
    json network(int chip = 1) const {
        // Device 0 is the local endpoint and is kept out of the station table. Device 1 is the
        // measured MASTER, and its chip id decides the block size and the hw word address that
        // BufferSizeAskedForByChip checks. With two adapters, one of them loopback, the
        // non-loopback one is used without a menu.
        return {{"adapters", {"127.0.0.1", "192.168.77.10"}},
                {"devices",
                 {{{"mac", kLocal}, {"local", true}, {"in_table", false}},
                  {{"mac", kRemote},
                   {"role", "MASTER"},
                   {"version", "2.7.6"},
                   {"chip_id", chip},
                   {"hw_cfg", 1},
                   {"noise", {{"sigma", 20}}}}}}};
    }
    // The faults array is created on first use, so several faults on different ops can stack in
    // one description. Each fault names an op and can narrow it with device or skip, then give a
    // list of statuses to return in turn, or always.
    void add_fault(json& net, json fault) const {
        if (!net.contains("faults")) {
            net["faults"] = json::array();
        }
        net["faults"].push_back(std::move(fault));
    }
    // The calls from the connection to the measured station on, sleeps included.
    std::vector<std::string> station_calls() const {
        std::vector<std::string> names;
        // The discovery connection and the local connection come first, so the measured station's
        // connection is the third.
        int connects = 0;
        for (const auto& record : trace()) {
            const std::string op = record.at("op");
            // The count is raised before the check below, so the third CM_connect is itself kept
            // as the first name.
            if (op == "CM_connect") {
                ++connects;
            }
            // Records of op exit are dropped, so tails compared with expect_ends_with end at the
            // last library call. A sleep becomes sleep:<ms> with ms cut to an int; for example,
            // 300.0 gives sleep:300.
            if (connects >= 3 && op != "exit") {
                names.push_back(op == "sleep" ? "sleep:" + std::to_string(static_cast<int>(
                                                               record.at("ms").get<double>()))
                                              : op);
            }
        }
        return names;
    }
    // Every record of one op in trace order. The indices that tests use, such as reads[0], count
    // from the start of the whole run.
    std::vector<json> records(const std::string& op) const {
        std::vector<json> found;
        for (const auto& record : trace()) {
            if (record.at("op") == op) {
                found.push_back(record);
            }
        }
        return found;
    }
    // The calls of the end of a measurement that failed after noise measurement was enabled.
    static std::vector<std::string> ending() {
        return {"CERT_disable_cert", "sleep:1000", "CM_disconnect"};
    }
    // Compares the last tail.size() names with tail. The ASSERT only returns from this helper, so
    // a call list that is too short records a failure and the test goes on.
    static void expect_ends_with(const std::vector<std::string>& calls,
                                 const std::vector<std::string>& tail) {
        ASSERT_GE(calls.size(), tail.size());
        EXPECT_EQ(
            std::vector<std::string>(calls.end() - static_cast<long>(tail.size()), calls.end()),
            tail);
    }
};

TEST_F(Capture, OneBlockInOrder) {
    json net = network();
    // Two frames wait at the station, so the drain calls ETH_rx three times: twice with a frame,
    // then once with none.
    net["devices"][1]["rx_pending"] = 2;
    describe(net);
    // -p turns off plotting, -R 1 asks for one block, and -s names the station to measure.
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    EXPECT_THAT(run.out, HasSubstr("\nMeasuring noise floor on 00:0e:5c:00:00:10\n"
                                   "\rgetting sample #1 out of 1..." +
                                   std::string(44, ' ')));
    const std::vector<std::string> expected_start{"CM_connect",
                                                  "MGMT_get_version_info",
                                                  "IO_read_mem",  // hw word
                                                  "IO_read_mem",  // calibration marker
                                                  "CERT_enable_noise_measure",
                                                  "IO_read_mem",  // registration word
                                                  "ETH_rx",
                                                  "ETH_rx",
                                                  "ETH_rx",       // two frames, then none
                                                  "IO_read_mem",  // liveness poll
                                                  "CERT_start_noise_sampling",
                                                  "CERT_get_noise_sampling"};
    // Only the prefix is compared, because the run goes on past the get into calls that are not
    // pinned here.
    const auto names = station_calls();
    ASSERT_GE(names.size(), expected_start.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected_start.size()),
              expected_start);
    // Indices 0 and 1 are the hw word and the calibration marker, 2 is the four-byte registration
    // word, and 3 is the one-byte liveness poll.
    const auto reads = records("IO_read_mem");
    EXPECT_EQ(reads[0].at("address"), "0x00e04808");
    EXPECT_EQ(reads[1].at("address"), "0x80002048");
    EXPECT_EQ(reads[2].at("address"), "0x800020b8");
    EXPECT_EQ(reads[2].at("length"), 4);
    EXPECT_EQ(reads[3].at("length"), 1);
    // Every drain read passes no buffer, length 0 and a 100 ms timeout.
    for (const auto& rx : records("ETH_rx")) {
        EXPECT_EQ(rx.at("buffer"), false);
        EXPECT_EQ(rx.at("length"), 0);
        EXPECT_EQ(rx.at("timeout"), 100);
    }
    // Each noise-mode command, the clean-up disable included, carries a 10000 timeout. An op with
    // no records adds no check.
    for (const auto& op :
         {"CERT_enable_noise_measure", "CERT_start_noise_sampling", "CERT_disable_cert"}) {
        for (const auto& record : records(op)) {
            EXPECT_EQ(record.at("timeout"), 10000) << op;
        }
    }
    expect_clean_exit();
}

TEST_F(Capture, BufferSizeAskedForByChip) {
    // describe() runs once per chip, and records() reads only the last run, so each pass checks
    // its own run.
    for (int chip : {0, 1, 2}) {
        describe(network(chip));
        hushmeter({"-p", "-R", "2", "-s", kRemote});
        const auto gets = records("CERT_get_noise_sampling");
        ASSERT_EQ(gets.size(), 2u) << chip;
        // Chip 2 asks for 6144 per block, and chips 0 and 1 ask for 4096. With -R 2 there are two
        // gets.
        EXPECT_EQ(gets[0].at("size"), chip == 2 ? 6144 : 4096) << chip;
        // chip id 2 with an even major version reads its role word first
        const auto reads = records("IO_read_mem");
        // Index of the hw word read: 0, or 1 when chip 2's extra role-word read comes first. The
        // station's version 2.7.6 has major 2, which is even.
        std::size_t hw = 0;
        if (chip == 2) {
            EXPECT_EQ(reads[0].at("address"), "0x00e00280");
            hw = 1;
        }
        // Chip 0 reads 0x00e04a48; chips 1 and 2 read 0x00e04808.
        EXPECT_EQ(reads[hw].at("address"), chip == 0 ? "0x00e04a48" : "0x00e04808");
    }
}

TEST_F(Capture, ProgressLinesCountToTheDefault) {
    describe(network());
    // Without -R the block count is 32, so progress runs from #1 to #32 with one get per block.
    const ToolRun run = hushmeter({"-p", "-s", kRemote});
    EXPECT_THAT(run.out, HasSubstr("\rgetting sample #1 out of 32..." + std::string(44, ' ')));
    EXPECT_THAT(run.out, HasSubstr("\rgetting sample #32 out of 32..." + std::string(44, ' ')));
    EXPECT_EQ(records("CERT_get_noise_sampling").size(), 32u);
}

TEST_F(Capture, EnableRecoversAfterFourFailures) {
    json net = network();
    // The first four enable calls return 9, and the fifth succeeds.
    add_fault(net, {{"op", "CERT_enable_noise_measure"}, {"statuses", {9, 9, 9, 9}}});
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    // Each recovered failure prints its attempt number, 1 to 4. A "try #5" would mean the fifth
    // call also counted as failed.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_THAT(run.out,
                    HasSubstr("\rfailed to to enable noise measurement ,  trying again (try #" +
                              std::to_string(attempt) + ")..."));
    }
    EXPECT_THAT(run.out, Not(HasSubstr("(try #5)")));
    // Recovered failures stay on standard output; nothing about enabling reaches standard error.
    EXPECT_THAT(run.err, Not(HasSubstr("enable")));
    const auto names = station_calls();
    std::vector<std::string> enables;
    // Collects the call after each enable. Each of the four failures waits 300 ms, and the
    // successful fifth is followed straight away by the registration-word read. The bound i + 1 <
    // size keeps names[i + 1] in range.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (names[i] == "CERT_enable_noise_measure") {
            enables.push_back(names[i + 1]);
        }
    }
    EXPECT_EQ(enables, (std::vector<std::string>{"sleep:300", "sleep:300", "sleep:300", "sleep:300",
                                                 "IO_read_mem"}));
}

TEST_F(Capture, EnableFailsFiveTimes) {
    json net = network();
    add_fault(net, {{"op", "CERT_enable_noise_measure"}, {"always", 9}});
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    EXPECT_THAT(run.out, HasSubstr("(try #5)..."));
    // The message is padded with 15 spaces. The exit code is the enable status 9, even though the
    // clean-up's disable runs after it.
    EXPECT_EQ(run.err,
              "(!) failed to enable noise measurement mode (stat=9)" + std::string(15, ' ') + "\n");
    EXPECT_EQ(run.exit_code, 9);  // the failure's status, not the disable's
    std::vector<std::string> expected;
    // Five attempts, each followed by a 300 ms wait, the last one included, then the clean-up
    // tail.
    for (int i = 0; i < 5; ++i) {
        expected.insert(expected.end(), {"CERT_enable_noise_measure", "sleep:300"});
    }
    const auto tail = ending();
    expected.insert(expected.end(), tail.begin(), tail.end());
    expect_ends_with(station_calls(), expected);
    expect_clean_exit();
}

TEST_F(Capture, RemoteStationNotRegistered) {
    json net = network();
    // The station reports that it is not registered. The registration word is read three times
    // with a one-second wait after each, and then the measurement ends without asking for any
    // block.
    net["devices"][1]["registered"] = false;
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    EXPECT_EQ(run.err, "(!) error: the server did not register with a master.");
    EXPECT_NE(run.exit_code, 0);
    std::vector<std::string> expected{"CERT_enable_noise_measure",
                                      "IO_read_mem",
                                      "sleep:1000",
                                      "IO_read_mem",
                                      "sleep:1000",
                                      "IO_read_mem",
                                      "sleep:1000"};
    const auto tail = ending();
    expected.insert(expected.end(), tail.begin(), tail.end());
    expect_ends_with(station_calls(), expected);
    EXPECT_TRUE(records("CERT_get_noise_sampling").empty());
    expect_clean_exit();
}

TEST_F(Capture, LocalDeviceMeasuresItselfUnregistered) {
    json net = network();
    // The local device is marked unregistered and is given a chip id and hw config. Measuring it
    // with -s kLocal must skip the registration check and capture its one block.
    net["devices"][0]["registered"] = false;
    net["devices"][0]["chip_id"] = 1;
    net["devices"][0]["hw_cfg"] = 1;
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kLocal});
    EXPECT_THAT(run.err, Not(HasSubstr("register")));
    EXPECT_EQ(records("CERT_get_noise_sampling").size(), 1u);
}

TEST_F(Capture, RegistrationWordUnreadable) {
    json net = network();
    // hw word and marker read; then every read fails
    add_fault(net, {{"op", "IO_read_mem"}, {"device", kRemote}, {"skip", 2}, {"always", 11}});
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    // The message starts with \r and is padded with 9 spaces. The exit code is the read status,
    // 11.
    EXPECT_EQ(run.err,
              "\r(!) failed to communicate with the server (stat=11)" + std::string(9, ' ') + "\n");
    EXPECT_EQ(run.exit_code, 11);
    expect_clean_exit();
}

TEST_F(Capture, LivenessPoll) {
    // the first two polls fail, the third answers
    json net = network();
    // skip 3 lets the hw word, the marker and the registration word through. statuses then makes
    // the next two reads, the first two liveness polls, return 11, and later reads succeed.
    add_fault(net,
              {{"op", "IO_read_mem"}, {"device", kRemote}, {"skip", 3}, {"statuses", {11, 11}}});
    describe(net);
    hushmeter({"-p", "-R", "1", "-s", kRemote});
    const auto names = station_calls();
    // Each failed poll waits one second. Once the third poll answers, sampling starts.
    const std::vector<std::string> polls{"ETH_rx",
                                         "IO_read_mem",
                                         "sleep:1000",
                                         "IO_read_mem",
                                         "sleep:1000",
                                         "IO_read_mem",
                                         "CERT_start_noise_sampling"};
    EXPECT_NE(std::search(names.begin(), names.end(), polls.begin(), polls.end()), names.end());

    // three failures end the measurement
    json dead = network();
    // Every read after the first three fails, so all three polls fail.
    add_fault(dead, {{"op", "IO_read_mem"}, {"device", kRemote}, {"skip", 3}, {"always", 11}});
    describe(dead);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    // Unlike the registration-word failure, this message has no leading \r and no padding.
    EXPECT_EQ(run.err, "(!) failed to communicate with the server (stat=11)\n");
    EXPECT_EQ(run.exit_code, 11);
    EXPECT_TRUE(records("CERT_start_noise_sampling").empty());
    expect_clean_exit();
}

TEST_F(Capture, FailedStartStillTriesTheGetInTheSameAttempt) {
    json net = network();
    // Only the first start call fails, with status 12.
    add_fault(net, {{"op", "CERT_start_noise_sampling"}, {"statuses", {12}}});
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    EXPECT_THAT(run.err, HasSubstr("(!) failed to start noise sampling (stat=12)\n"));
    // The failed start is reported but not retried. The same attempt waits 300 ms and then asks
    // for the block, and with -R 1 that is the only get.
    EXPECT_THAT(run.out, Not(HasSubstr("trying again")));
    const auto names = station_calls();
    const std::vector<std::string> attempt{"CERT_start_noise_sampling", "sleep:300",
                                           "CERT_get_noise_sampling"};
    EXPECT_NE(std::search(names.begin(), names.end(), attempt.begin(), attempt.end()), names.end());
    EXPECT_EQ(records("CERT_get_noise_sampling").size(), 1u);
}

TEST_F(Capture, GetFailsFiveTimes) {
    json net = network();
    // skip 1 lets block 1's get succeed. Every later get, which are all for block 2, returns 13.
    add_fault(net, {{"op", "CERT_get_noise_sampling"}, {"skip", 1}, {"always", 13}});
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "3", "-s", kRemote});
    // Each of the five retries names the block being fetched: #2 of 3.
    for (unsigned attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_THAT(run.out,
                    HasSubstr("\rfailed during getting sample #2 out of 3 , trying again (try #" +
                              std::to_string(attempt) + ")..."));
    }
    EXPECT_EQ(run.err, "\r(!) failed to get noise samples (stat=13)" + std::string(31, ' ') + "\n");
    EXPECT_EQ(run.exit_code, 13);
    // Six gets in all: one for block 1 and five attempts on block 2. Block 3 is never asked for.
    EXPECT_EQ(records("CERT_get_noise_sampling").size(), 6u);
    std::vector<std::string> expected;
    // Each attempt restarts sampling, asks for the block, then waits 300 ms.
    for (int i = 0; i < 5; ++i) {
        expected.insert(expected.end(),
                        {"CERT_start_noise_sampling", "CERT_get_noise_sampling", "sleep:300"});
    }
    const auto tail = ending();
    expected.insert(expected.end(), tail.begin(), tail.end());
    expect_ends_with(station_calls(), expected);
    expect_clean_exit();
}

TEST_F(Capture, ProfileFailureIsReportedAndTheCaptureGoesOn) {
    json net = network();
    // Chip id 3 has no profile. Both messages, stat 57 among them, are printed, and the capture
    // still asks for 4096, as for chips 0 and 1.
    net["devices"][1]["chip_id"] = 3;
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    EXPECT_THAT(run.err, HasSubstr("(!) unsupported chipset identifier (3)!\n"
                                   "(!) unrecognized HW init! results won't be correctly scaled "
                                   "(stat=57)\n"));
    const auto gets = records("CERT_get_noise_sampling");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].at("size"), 4096);
}

TEST_F(Capture, ConnectionToTheStationFails) {
    json net = network();
    // Only connections to the remote station fail. The discovery and local connections go to other
    // devices and succeed.
    add_fault(net, {{"op", "CM_connect"}, {"device", kRemote}, {"always", 4}});
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    // the fixed line, then what the station table says of the station
    EXPECT_EQ(run.err,
              "(!) failed to connect to server (stat=4)\n"
              "(!) station 00:0e:5c:00:00:10: the station table of local device "
              "00:0e:5c:00:00:01 holds it (MASTER), but it did not answer\n");
    EXPECT_EQ(run.exit_code, 4);
    // Noise mode was never enabled, so the clean-up sends no disable.
    EXPECT_TRUE(records("CERT_disable_cert").empty());
    expect_clean_exit();
}

TEST_F(Capture, DisableFailureAtCleanUpIsReportedAndTheCleanUpGoesOn) {
    json net = network();
    add_fault(net, {{"op", "CERT_enable_noise_measure"}, {"always", 9}});
    // Both enable and disable fail. The disable's failure is reported, but the exit code stays the
    // enable's 9, and the clean-up still sleeps and disconnects.
    add_fault(net, {{"op", "CERT_disable_cert"}, {"always", 21}});
    describe(net);
    const ToolRun run = hushmeter({"-p", "-R", "1", "-s", kRemote});
    EXPECT_THAT(run.err, HasSubstr("\r(!) failed to disable cert on the server"));
    EXPECT_EQ(run.exit_code, 9);
    expect_ends_with(station_calls(), ending());
}

}  // namespace
