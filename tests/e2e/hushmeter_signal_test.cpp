// Interrupted runs: whatever stage a signal reaches, the station leaves
// noise-measurement mode, every connection is closed, no file is half
// written or lost, and the exit code says which signal it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;
namespace fs = std::filesystem;

const char* kLocal = "00:0e:5c:00:00:01";
const char* kStation = "00:0e:5c:00:00:10";
const char* kOther = "00:0e:5c:00:00:20";

class Interrupted : public ToolTest {
protected:
    json network() const {
        json station = {{"role", "EP"}, {"chip_id", 1}, {"hw_cfg", 674}, {"noise", {{"sigma", 5}}}};
        json first = station;
        first["mac"] = kStation;
        json second = station;
        second["mac"] = kOther;
        return {
            {"adapters", {"127.0.0.1", "192.168.77.10"}},
            {"devices", {{{"mac", kLocal}, {"local", true}, {"in_table", false}}, first, second}},
            {"faults", json::array()}};
    }
    // Sends signal once the trace shows a line with every text of parts.
    void signal_when(std::vector<std::string> parts, int signal_number) {
        while_running_ = [this, parts, signal_number](pid_t pid) {
            if (wait_for_trace(parts)) {
                kill(pid, signal_number);
            }
        };
    }
    void write_file(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
    }
    std::string file(const std::string& name) const { return read_text(dir_ / name); }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".XXXXXX") == std::string::npos && name.starts_with(".") &&
                name != ".bin" && name != ".network.json" && name != ".trace.jsonl" &&
                name != ".sim-state" && name != ".gnuplot.log") {
                names.push_back(name);
            }
        }
        return names;
    }
    int count(const std::string& op) const {
        int n = 0;
        for (const auto& name : calls()) {
            n += name == op ? 1 : 0;
        }
        return n;
    }
    static void expect_message(const ToolRun& run, const char* signal_name) {
        EXPECT_THAT(run.err, HasSubstr(std::string("(!) interrupted by ") + signal_name +
                                       ": the run was stopped and cleaned up\n"));
    }
};

TEST_F(Interrupted, DuringDiscoveryTries) {
    json net = network();
    net["faults"].push_back(
        {{"op", "MGMT_query_device_address_ex"}, {"always", 5}, {"delay_ms", 300}});
    describe(net);
    signal_when({"\"phase\":\"delay\"", "MGMT_query_device_address_ex"}, SIGINT);
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, 130);
    expect_message(run, "SIGINT");
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("no local devices")));
    EXPECT_EQ(count("MGMT_query_device_address_ex"), 1);
    expect_clean_exit();
}

TEST_F(Interrupted, DuringTheEnableRetries) {
    json net = network();
    net["faults"].push_back(
        {{"op", "CERT_enable_noise_measure"}, {"always", 9}, {"delay_ms", 300}});
    describe(net);
    signal_when({"\"phase\":\"delay\"", "CERT_enable_noise_measure"}, SIGTERM);
    const ToolRun run = hushmeter({"-p", "-s", kStation});
    EXPECT_EQ(run.exit_code, 143);
    expect_message(run, "SIGTERM");
    EXPECT_EQ(count("CERT_enable_noise_measure"), 1);
    const auto names = calls();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"CERT_disable_cert", "sleep:1000", "CM_disconnect"}));
    expect_clean_exit();
}

TEST_F(Interrupted, BetweenBlocksKeepsThePreviousFiles) {
    json net = network();
    net["faults"].push_back(
        {{"op", "CERT_get_noise_sampling"}, {"skip", 2}, {"statuses", {0}}, {"delay_ms", 300}});
    describe(net);
    write_file("spectrum.txt", "old spectrum\n");
    write_file("samples.txt", "old samples\n");
    signal_when({"\"phase\":\"delay\"", "CERT_get_noise_sampling"}, SIGHUP);
    const ToolRun run = hushmeter({"-s", kStation, "-R", "8"});
    EXPECT_EQ(run.exit_code, 129);
    expect_message(run, "SIGHUP");
    EXPECT_EQ(count("CERT_get_noise_sampling"), 3);
    EXPECT_EQ(file("spectrum.txt"), "old spectrum\n");
    EXPECT_EQ(file("samples.txt"), "old samples\n");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(gnuplot_runs().empty());
    expect_clean_exit();
}

TEST_F(Interrupted, NetworkRunKeepsTheStationsMeasuredBefore) {
    json net = network();
    net["faults"].push_back({{"op", "CERT_get_noise_sampling"},
                             {"device", kOther},
                             {"statuses", {0}},
                             {"delay_ms", 300}});
    describe(net);
    signal_when({"\"phase\":\"delay\"", "CERT_get_noise_sampling"}, SIGINT);
    const ToolRun run = hushmeter({"-n", "-R", "2"});
    EXPECT_EQ(run.exit_code, 130);
    EXPECT_TRUE(fs::exists(dir_ / "spectrum_00-0E-5C-00-00-10"));
    EXPECT_TRUE(fs::exists(dir_ / "samples_00-0E-5C-00-00-10"));
    EXPECT_FALSE(fs::exists(dir_ / "spectrum_00-0E-5C-00-00-20"));
    EXPECT_FALSE(fs::exists(dir_ / "samples_00-0E-5C-00-00-20"));
    EXPECT_TRUE(leftovers().empty());
    expect_clean_exit();
}

TEST_F(Interrupted, AWaitIsCutShort) {
    // real time here: the registration check waits 1000 ms after each try
    json net = network();
    net["devices"][1]["registered"] = false;
    describe(net);
    virtual_time_ = false;
    signal_when({"IO_read_mem", "0x800020b8"}, SIGINT);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = hushmeter({"-p", "-s", kStation});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exit_code, 130);
    int registration_reads = 0;
    for (const auto& record : trace()) {
        if (record.at("op") == "IO_read_mem" && record.at("address") == "0x800020b8") {
            ++registration_reads;
        }
    }
    EXPECT_EQ(registration_reads, 1);  // not three tries: the first wait was cut short
    // the clean-up's own 1000 ms wait is kept; the registration waits (3 s) are not
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    expect_clean_exit();
}

TEST_F(Interrupted, SecondSignalDoesNotAbandonTheCleanUp) {
    json net = network();
    net["faults"].push_back(
        {{"op", "CERT_enable_noise_measure"}, {"always", 9}, {"delay_ms", 200}});
    net["faults"].push_back({{"op", "CERT_disable_cert"}, {"statuses", {0}}, {"delay_ms", 300}});
    describe(net);
    while_running_ = [this](pid_t pid) {
        if (wait_for_trace({"\"phase\":\"delay\"", "CERT_enable_noise_measure"})) {
            kill(pid, SIGINT);
        }
        if (wait_for_trace({"\"phase\":\"delay\"", "CERT_disable_cert"})) {
            kill(pid, SIGINT);
        }
    };
    const ToolRun run = hushmeter({"-p", "-s", kStation});
    EXPECT_EQ(run.exit_code, 130);
    const auto names = calls();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"CERT_disable_cert", "sleep:1000", "CM_disconnect"}));
    expect_clean_exit();
}

TEST_F(Interrupted, AtTheServerMenu) {
    json net = network();
    describe(net);
    // the menu waits for an answer that never comes: standard input stays open
    signal_when({"MGMT_get_stations", "\"count\":2", "\"table\":true"}, SIGINT);
    const ToolRun run = hushmeter({"-p"}, std::string());
    EXPECT_EQ(run.exit_code, 130);
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("invalid selection")));
    EXPECT_EQ(count("CERT_enable_noise_measure"), 0);
    expect_clean_exit();
}

}  // namespace
