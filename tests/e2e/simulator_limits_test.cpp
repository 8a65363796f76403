// The simulator's limits on a network description, as a user meets them:
// what goes beyond them is refused with a message that says what and where,
// and the most costly description they allow still lets a signal stop a run
// promptly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "description_limits.h"
#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

const char* kStation = "00:0e:5c:00:00:10";

class SimulatorLimits : public ToolTest {
protected:
    // Writes the description as it stands (describe() would lay it out anew).
    void describe_text(const std::string& text) {
        description_ = dir_ / ".network.json";
        std::ofstream(*description_, std::ios::binary) << text;
    }
    // The blocks the station has delivered so far, read from the trace as
    // the run writes it.
    int blocks_delivered() const {
        std::ifstream in(dir_ / ".trace.jsonl");
        int blocks = 0;
        for (std::string line; std::getline(in, line);) {
            blocks += line.find("\"op\":\"CERT_get_noise_sampling\"") != std::string::npos &&
                              line.find("\"written\"") != std::string::npos
                          ? 1
                          : 0;
        }
        return blocks;
    }
    int count(const std::string& op) const {
        int n = 0;
        for (const auto& name : calls()) {
            n += name == op ? 1 : 0;
        }
        return n;
    }
};

// A network of the local device and the station, whose noise has count
// tones, tone(t) the text of the t-th.
std::string with_tones(int count, const std::function<std::string(int)>& tone,
                       const char* separator) {
    std::string text =
        R"({"adapters": ["127.0.0.1", "192.168.77.10"], "devices": [)"
        R"({"mac": "00:0e:5c:00:00:01", "local": true, "in_table": false},)"
        R"({"mac": "00:0e:5c:00:00:10", "chip_id": 1, "hw_cfg": 674, "noise": {"tones": [)";
    for (int t = 0; t < count; ++t) {
        text += (t > 0 ? separator : "") + tone(t);
    }
    return text + "]}}]}";
}

TEST_F(SimulatorLimits, BeyondThemTheDescriptionIsRefusedWithAMessage) {
    struct Case {
        std::string text;
        std::string problem;
    };
    const std::vector<Case> cases{
        // 250,000 tones as tightly as they can be written (750 kB; every key
        // has a default): a block would cost 250,000 cosines per sample
        {with_tones(
             250000, [](int) { return std::string("{}"); }, ","),
         "devices[1].noise.tones: holds 250000 tones; at most 1000 are allowed (each costs a "
         "cosine per sample of every block)"},
        // 250,000 tones written out (10 MB): too large to be read at all
        {with_tones(
             250000,
             [](int t) {
                 return R"({"mhz": )" + std::to_string(1 + t % 30) +
                        R"(.123456, "amplitude": 0.5, "duty": 1})";
             },
             ",\n    "),
         "larger than 1048576 bytes (1 MiB), the most a description may hold"},
        // a delay no signal could cut short
        {R"({"adapters": ["127.0.0.1"], "faults": [{"op": "CM_connect", "delay_ms": 5000}]})",
         "faults[0].delay_ms: must not exceed 1000"}};
    for (const Case& c : cases) {
        describe_text(c.text);
        const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "2"});
        EXPECT_NE(run.exit_code, 0);
        EXPECT_THAT(run.err, HasSubstr("linkapi-sim: network description " +
                                       description_->string() + ": " + c.problem));
        EXPECT_EQ(count("CERT_get_noise_sampling"), 0);
        expect_clean_exit();
    }
}

TEST_F(SimulatorLimits, TheMostCostlyDescriptionStillLetsASignalStopTheRunPromptly) {
    describe_text(linkapi_sim::most_costly_description());
    int delivered_before = -1;
    std::chrono::steady_clock::time_point signalled;
    while_running_ = [&](pid_t pid) {
        // in the middle of the capture
        if (wait_for_trace({"CERT_get_noise_sampling", "\"written\""})) {
            delivered_before = blocks_delivered();
            signalled = std::chrono::steady_clock::now();
            ::kill(pid, SIGINT);
        }
    };
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1000"});
    const auto stopping = std::chrono::steady_clock::now() - signalled;
    ASSERT_GE(delivered_before, 1) << run.err;
    EXPECT_EQ(run.exit_code, 130) << run.err;
    // the run stops after the block in progress: no more than one block is made
    EXPECT_LE(count("CERT_get_noise_sampling"), delivered_before + 1);
    // a block of this description takes about 0.15 s (bench/simulator_bench);
    // the bound leaves room for a busy machine and the sanitizers, not for
    // qemu's emulation of a 32-bit build, where the cosines alone take
    // seconds a block (so the test is not run there)
    EXPECT_LT(stopping, 10s);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "samples.txt"));
    expect_clean_exit();
}

TEST_F(SimulatorLimits, AllTheFaultsOfACallDelayItASecondAtMost) {
    nlohmann::json network = simple_network();
    network["devices"].push_back({{"mac", kStation}, {"chip_id", 1}, {"hw_cfg", 674}});
    network["faults"] = {
        {{"op", "CERT_enable_noise_measure"}, {"statuses", {0}}, {"delay_ms", 600}},
        {{"op", "CERT_enable_noise_measure"}, {"statuses", {0}}, {"delay_ms", 600}}};
    describe(network);
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<int> delays;
    for (const auto& record : trace()) {
        if (record.contains("phase")) {
            delays.push_back(record.at("ms").get<int>());
        }
    }
    EXPECT_EQ(delays, (std::vector<int>{600, 400}));
    expect_clean_exit();
}

}  // namespace
