/*
 * ToolTest gives each test a fresh directory under TEST_WORK_DIR named after its suite and test,
 * and places a gnuplot script on PATH that logs its arguments to .gnuplot.log. run() starts a tool
 * through run_tool in that directory, with the simulator's trace, state and network description
 * pointed at files inside it. trace(), calls(), wait_for_trace() and expect_clean_exit() read the
 * JSON lines the simulator writes. run() clears the trace and the gnuplot log first, so they
 * describe only the latest run. The directory is deleted on teardown only when the test passed.
 * The free functions build network descriptions for describe().
 */
#include "tool_test.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

void ToolTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised test names contain '/', which would otherwise create nested directories.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    dir_ = fs::path(TEST_WORK_DIR) / name;
    // Clears whatever a previous failed run of the same test left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    state_dir_ = dir_ / ".sim-state";
    // A stand-in gnuplot that notes how it was run and, as gnuplot would,
    // makes the picture a script's "set output" names.
    const fs::path bin = dir_ / ".bin";
    fs::create_directories(bin);
    const fs::path fake = bin / "gnuplot";
    // The script appends its arguments to the log. It takes the path from a line "set output '…'"
    // in its first argument, turns doubled quotes back into one, and writes "GIF89a;" to that
    // path. If that write fails, it exits with status 1.
    std::ofstream(fake) << "#!/bin/sh\necho \"$*\" >> \"" << (dir_ / ".gnuplot.log").string()
                        << "\"\n"
                        << "out=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\" \"$1\" | sed "
                           "\"s/''/'/g\")\n"
                        << "if [ -n \"$out\" ]; then printf 'GIF89a;' > \"$out\" || exit 1; fi\n";
    // Sets owner read, write and execute; without execute the shell script could not be run.
    fs::permissions(fake, fs::perms::owner_all);
    // PATH holds only the .bin directory and the system directories, so this gnuplot is found
    // before any installed one.
    extra_env_["PATH"] = bin.string() + ":/usr/bin:/bin";
    // the simulator's notice on standard error is tested on its own; the
    // other tests compare standard error byte for byte
    extra_env_["LINKAPI_SIM_QUIET"] = "1";
}

// Returns one line per gnuplot run since the last run() call, each line holding that run's
// arguments joined by spaces.
std::vector<std::string> ToolTest::gnuplot_runs() const {
    std::vector<std::string> runs;
    std::ifstream in(dir_ / ".gnuplot.log");
    std::string line;
    while (std::getline(in, line)) {
        runs.push_back(line);
    }
    return runs;
}

void ToolTest::TearDown() {
    // A failed test keeps its directory, with trace and logs, for inspection.
    if (!HasFailure()) {
        fs::remove_all(dir_);
    }
}

void ToolTest::describe(const nlohmann::json& network) {
    // Every later run() passes this file to the simulator through LINKAPI_SIM_NETWORK.
    description_ = dir_ / ".network.json";
    std::ofstream(*description_) << network.dump(2);
}

ToolRun ToolTest::run(const std::string& program, const std::vector<std::string>& args,
                      std::optional<std::string> input) {
    const fs::path trace_path = dir_ / ".trace.jsonl";
    // Removing these files first means the trace and gnuplot log describe only this run.
    fs::remove(trace_path);
    fs::remove(dir_ / ".gnuplot.log");
    ToolCall call;
    call.program = program;
    call.args = args;
    call.input = std::move(input);
    call.directory = dir_.string();
    // The test's extra variables are copied first, so the fixed entries below override same-named
    // ones. The exceptions are DISPLAY, which is kept when the test set it, and LD_PRELOAD, which
    // is merged.
    call.env = extra_env_;
    call.file_size_limit = file_size_limit_;
    call.output_path = output_path_;
    call.error_path = error_path_;
    call.while_running = while_running_;
    call.merge_error_into_output = merge_output_;
    call.env["LINKAPI_SIM_TRACE"] = trace_path.string();
    call.env["VIRTUAL_TIME_TRACE"] = trace_path.string();
    call.env["LINKAPI_SIM_STATE"] = state_dir_.string();
    if (virtual_time_) {
        // a test's own preload comes after the clock
        const auto own = extra_env_.find("LD_PRELOAD");
        // Example: a test preload "/tmp/x.so" gives VIRTUAL_TIME_PATH followed by a space and
        // "/tmp/x.so".
        call.env["LD_PRELOAD"] =
            std::string(VIRTUAL_TIME_PATH) + (own != extra_env_.end() ? " " + own->second : "");
    }
    call.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=1";
    // a display is named unless the test runs the tools headless, so that
    // screen graphs go to the stand-in gnuplot; an empty value names none
    if (!extra_env_.contains("DISPLAY")) {
        // An empty DISPLAY counts as no display.
        call.env["DISPLAY"] = headless_ ? "" : ":hushmeter-test";
    }
    call.env["WAYLAND_DISPLAY"] = "";
    if (description_) {
        call.env["LINKAPI_SIM_NETWORK"] = description_->string();
    }
    return run_tool(call);
}

ToolRun ToolTest::hushmeter(const std::vector<std::string>& args,
                            std::optional<std::string> input) {
    return run(HUSHMETER_PATH, args, std::move(input));
}

ToolRun ToolTest::snoopctl(const std::vector<std::string>& args, std::optional<std::string> input) {
    return run(SNOOPCTL_PATH, args, std::move(input));
}

// The paths are relative to the test directory, because run() starts the tool there. For example,
// mac m, dir "v", 3 repetitions gives -p -s m -R 3 -t v/samples.txt -f v/spectrum.txt.
ToolRun ToolTest::measure_station(const std::string& mac, const std::string& dir, int repetitions,
                                  bool append) {
    fs::create_directories(dir_ / dir);
    std::vector<std::string> args = {"-p",
                                     "-s",
                                     mac,
                                     "-R",
                                     std::to_string(repetitions),
                                     "-t",
                                     dir + "/samples.txt",
                                     "-f",
                                     dir + "/spectrum.txt"};
    if (append) {
        args.push_back("-a");
    }
    return hushmeter(args);
}

// Rereads the trace every 10 ms for up to 30 s and succeeds on the first line that contains every
// part as a substring. It is meant to be called while the tool still runs, for example from
// while_running.
bool ToolTest::wait_for_trace(const std::vector<std::string>& parts) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(dir_ / ".trace.jsonl");
        std::string line;
        while (std::getline(in, line)) {
            bool all = true;
            for (const auto& part : parts) {
                all = all && line.find(part) != std::string::npos;
            }
            if (all) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Empty lines are skipped. A line that is not valid JSON makes nlohmann::json::parse throw.
std::vector<nlohmann::json> ToolTest::trace() const {
    std::vector<nlohmann::json> records;
    std::ifstream in(dir_ / ".trace.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            records.push_back(nlohmann::json::parse(line));
        }
    }
    return records;
}

// Leaves out load, exit and phase records. Sleeps are named with whole milliseconds, truncated:
// 250.7 becomes "sleep:250".
std::vector<std::string> ToolTest::calls() const {
    std::vector<std::string> names;
    for (const auto& record : trace()) {
        const std::string op = record.at("op");
        if (op == "load" || op == "exit" || record.contains("phase")) {
            continue;
        }
        if (op == "sleep") {
            names.push_back("sleep:" +
                            std::to_string(static_cast<int>(record.at("ms").get<double>())));
        } else {
            names.push_back(op);
        }
    }
    return names;
}

void ToolTest::expect_clean_exit() const {
    const auto records = trace();
    const nlohmann::json* exit = nullptr;
    // If there are several exit records, the last one counts.
    for (const auto& record : records) {
        if (record.at("op") == "exit") {
            exit = &record;
        }
    }
    // With no exit record, every record must be a sleep.
    if (exit == nullptr) {
        // a run that never called the library has nothing to leave open
        for (const auto& record : records) {
            EXPECT_TRUE(record.at("op") == "sleep") << "library used but no exit record";
        }
        return;
    }
    // Both lists must be empty, meaning no connection was left open and no noise mode was left on.
    EXPECT_TRUE(exit->at("open_connections").empty()) << "left open: " << exit->dump();
    EXPECT_TRUE(exit->at("noise_mode").empty()) << "left in noise mode: " << exit->dump();
}

nlohmann::json adapters(std::vector<std::string> addresses) {
    return nlohmann::json(addresses);
}

nlohmann::json simple_network() {
    return {{"adapters", {"127.0.0.1", "192.168.77.10"}},
            {"devices", {{{"mac", "00:0e:5c:00:00:01"}, {"local", true}}}}};
}

// The local adapter's own device is marked in_table false. Next to it is one station with chip_id
// 1, the given hw_cfg and the given noise description.
nlohmann::json one_station_network(const std::string& mac, const nlohmann::json& noise,
                                   int hw_cfg) {
    return {{"adapters", {"127.0.0.1", "192.168.77.10"}},
            {"devices",
             {{{"mac", "00:0e:5c:00:00:01"}, {"local", true}, {"in_table", false}},
              {{"mac", mac},
               {"role", "EP"},
               {"version", "1.2.3"},
               {"chip_id", 1},
               {"hw_cfg", hw_cfg},
               {"noise", noise}}}}};
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
