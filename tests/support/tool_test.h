// A test fixture that runs the real tools against a simulated network in a
// fresh directory of their own, with virtual time and the call trace on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tool_run.h"

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the network description the next runs use.
    void describe(const nlohmann::json& network);
    // Runs a tool (HUSHMETER_PATH or SNOOPCTL_PATH) with the description,
    // the trace and virtual time; the trace starts afresh for every run.
    ToolRun run(const std::string& program, const std::vector<std::string>& args,
                std::optional<std::string> input = std::nullopt);
    ToolRun hushmeter(const std::vector<std::string>& args,
                      std::optional<std::string> input = std::nullopt);
    ToolRun snoopctl(const std::vector<std::string>& args,
                     std::optional<std::string> input = std::nullopt);
    // hushmeter measuring one station, repetitions blocks (-R), into
    // dir/samples.txt and dir/spectrum.txt (dir made when missing); append:
    // -a.
    ToolRun measure_station(const std::string& mac, const std::string& dir, int repetitions,
                            bool append = false);

    // The gnuplot runs of the last tool run (the stand-in gnuplot that the
    // tools find on their search path): "<arguments>" per run.
    std::vector<std::string> gnuplot_runs() const;
    // Lets the tools find the real gnuplot (or, with an empty path, none).
    void use_real_gnuplot() { extra_env_["PATH"] = "/usr/bin:/bin"; }

    // Waits (up to 30 s) until the running tool's trace has a line holding
    // every text of parts; false when it never came.
    bool wait_for_trace(const std::vector<std::string>& parts) const;

    // The last run's trace: the simulator's records and the sleeps.
    std::vector<nlohmann::json> trace() const;
    // The operations of the last run in order, sleeps as "sleep:<ms>".
    std::vector<std::string> calls() const;
    // Every connection closed, no station left in noise-measurement mode.
    void expect_clean_exit() const;

    std::filesystem::path dir_;
    std::filesystem::path state_dir_;
    std::optional<std::filesystem::path> description_;
    std::map<std::string, std::string> extra_env_;
    std::optional<long long> file_size_limit_;
    std::optional<std::string> output_path_;  // see ToolCall
    std::optional<std::string> error_path_;
    bool virtual_time_ = true;   // false: the tool's waits take their real time
    bool headless_ = false;      // true: no display is named
    bool merge_output_ = false;  // standard error into standard output (ToolRun::out)
    std::function<void(pid_t)> while_running_;
};

// Shorthands for descriptions.
nlohmann::json adapters(std::vector<std::string> addresses);
// A network with the two usual adapters and one local device.
nlohmann::json simple_network();
// A network with the two usual adapters, the local device (not in the
// station table) and one station: role EP, chip 1, version 1.2.3, with the
// hw_cfg and noise given.
nlohmann::json one_station_network(const std::string& mac, const nlohmann::json& noise,
                                   int hw_cfg = 674);

std::string read_text(const std::filesystem::path& path);
