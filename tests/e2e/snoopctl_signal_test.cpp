// snoopctl stopped by a signal: the connection is closed and nothing more
// is changed on the device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

class SnoopctlInterrupted : public ToolTest {
protected:
    // Describes one local device with a one-entry table and makes the named call pause 300 ms and
    // then answer status 0. While the tool waits in that pause, the hook sends SIGINT if the call
    // is MCAST_get_igmp and SIGTERM for any other call, so the signal arrives inside the named
    // call.
    void describe_with_delay(const char* op) {
        json net = simple_network();
        net["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}}};
        net["faults"] = {{{"op", op}, {"statuses", {0}}, {"delay_ms", 300}}};
        describe(net);
        // op is kept as a std::string so that `op == "MCAST_get_igmp"` compares text; with the raw
        // const char* it would compare pointers.
        while_running_ = [this, op = std::string(op)](pid_t pid) {
            // The signal is sent only when wait_for_trace returns true for the delay marker
            // together with the op name.
            if (wait_for_trace({"\"phase\":\"delay\"", op})) {
                kill(pid, op == "MCAST_get_igmp" ? SIGINT : SIGTERM);
            }
        };
    }
    // Counts the entries of calls() that equal op exactly, so a test can check how often the last
    // run made one call.
    int count(const std::string& op) const {
        int n = 0;
        for (const auto& name : calls()) {
            n += name == op ? 1 : 0;
        }
        return n;
    }
};

TEST_F(SnoopctlInterrupted, WhileReadingTheTable) {
    describe_with_delay("MCAST_get_igmp");
    const ToolRun run = snoopctl({});
    // 130 is 128 plus 2, SIGINT's number: the usual exit status of a process ended by that signal.
    EXPECT_EQ(run.exit_code, 130);
    EXPECT_THAT(run.err,
                HasSubstr("(!) interrupted by SIGINT: the run was stopped and cleaned up\n"));
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("AGE =")));
    EXPECT_EQ(count("MCAST_get_igmp"), 2);  // the size query and the read belong together
    expect_clean_exit();
}

TEST_F(SnoopctlInterrupted, AfterTheInsertNothingMoreIsChanged) {
    describe_with_delay("MCAST_insert_item");
    const ToolRun run = snoopctl({"-a", "01:00:5e:01:02:03", "-d", "01:00:5e:00:00:fb"});
    // 143 is 128 plus 15, SIGTERM's number. The signal arrives during the insert's pause, so the
    // requested delete and the table read never happen, as the two zero counts check.
    EXPECT_EQ(run.exit_code, 143);
    EXPECT_EQ(count("MCAST_delete_item"), 0);
    EXPECT_EQ(count("MCAST_get_igmp"), 0);
    expect_clean_exit();
}

TEST_F(SnoopctlInterrupted, DuringTheCleanUpTheTableIsShownAndTheSignalCounts) {
    json net = simple_network();
    net["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}}};
    net["faults"] = {{{"op", "CM_disconnect"}, {"statuses", {0}}, {"delay_ms", 300}}};
    describe(net);
    // Here the disconnect is the delayed call, so SIGINT arrives after the table was read and
    // printed. The full table is on standard output, yet the exit code still reports the signal.
    while_running_ = [this](pid_t pid) {
        if (wait_for_trace({"\"phase\":\"delay\"", "CM_disconnect"})) {
            kill(pid, SIGINT);
        }
    };
    // -m: no discovery, whose broadcast connection would be the first to close
    const ToolRun run = snoopctl({"-m", "00:0e:5c:00:00:01"});
    EXPECT_EQ(run.exit_code, 130);
    EXPECT_EQ(run.out, " 01:00:5e:00:00:fb AGE = 0\n");
    EXPECT_THAT(run.err,
                HasSubstr("(!) interrupted by SIGINT: the run was stopped and cleaned up\n"));
    expect_clean_exit();
}

TEST_F(SnoopctlInterrupted, DeviceStatusesNeverReadAsSignals) {
    json net = simple_network();
    // A large status from the insert; the run must pass it on as the device's refusal.
    net["faults"] = {{{"op", "MCAST_insert_item"}, {"statuses", {2130706447u}}}};
    describe(net);
    const ToolRun run = snoopctl({"-a", "01:00:5e:00:00:01"});
    // The exit code is only the status's low byte, computed by the same mask rather than written
    // as a number. The error text carries the whole status and no "interrupted" line.
    EXPECT_EQ(run.exit_code, 2130706447u & 0xFFu);
    EXPECT_EQ(run.err,
              "(!) the device refused to add 01:00:5e:00:00:01 to the IGMP table "
              "(stat=2130706447)\n");
    expect_clean_exit();
}

}  // namespace
