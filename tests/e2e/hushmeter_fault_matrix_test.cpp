// Every device fault: a full network run in which exactly one library call
// fails, for every operation the run makes and for each of its first calls.
// Whatever fails, no connection stays open, no station stays in
// noise-measurement mode, a run that did not measure everything never exits
// 0, and every file is either complete or as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tool_test.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr int kFirstCalls = 3;  // of each operation, the calls made to fail
constexpr uint32_t kFault = 77;

struct StationFiles {
    std::string mac;
};

const std::vector<StationFiles> kStations = {
    {"00:0e:5c:00:00:10"}, {"00:0e:5c:00:00:2a"}, {"00:0e:5c:00:00:2b"}};
constexpr int kBlocks = 2;

json network() {
    json devices = json::array(
        {{{"mac", "00:0e:5c:00:00:01"}, {"local", true}, {"in_table", false}, {"rx_pending", 1}}});
    const int chips[] = {1, 2, 0};
    for (std::size_t i = 0; i < kStations.size(); ++i) {
        json d = {{"mac", kStations[i].mac}, {"role", i == 0 ? "MASTER" : "EP"},
                  {"version", "2.7.6"},      {"chip_id", chips[i]},
                  {"hw_cfg", 674},           {"noise", {{"sigma", 6}}},
                  {"rx_per_capture", 1}};
        if (i == 1) {
            d["calibration"] = {
                {"fstart", 12}, {"fend", 44}, {"freq_offset", 8}, {"factor", 6016}, {"mask", 150}};
        }
        devices.push_back(d);
    }
    return {{"adapters", {"127.0.0.1", "192.168.77.10"}}, {"devices", devices}};
}

std::string upper_name(const std::string& prefix, const std::string& mac) {
    std::string name = prefix + "_";
    for (char c : mac) {
        name += c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

int line_count(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class FaultMatrix : public ToolTest {
protected:
    const std::string kOld = "the previous measurement\n";

    void prepare_old_files() {
        for (const auto& s : kStations) {
            for (const char* prefix : {"spectrum", "samples"}) {
                std::ofstream(dir_ / upper_name(prefix, s.mac)) << kOld;
            }
        }
    }
    // Each file as it was, or complete. Answers how many stations have both
    // files complete.
    std::size_t check_files(const std::string& context) {
        std::size_t complete = 0;
        for (const auto& s : kStations) {
            const std::string spectrum = read_text(dir_ / upper_name("spectrum", s.mac));
            const std::string samples = read_text(dir_ / upper_name("samples", s.mac));
            // a station whose profile could not be read is measured all the same, as
            // what its header says (chip id 0 when the version was unreadable)
            const int n = spectrum.find("chip_id=2,") != std::string::npos ? 2560 : 2048;
            const int headers = spectrum.find("calibration_factor=") != std::string::npos ? 2 : 1;
            const bool spectrum_complete =
                spectrum.starts_with("# type=spectrum,") && line_count(spectrum) == n / 2 + headers;
            const bool samples_complete =
                samples.starts_with("# type=samples,") && line_count(samples) == n * kBlocks + 1;
            EXPECT_TRUE(spectrum == kOld || spectrum_complete) << context << " " << s.mac;
            EXPECT_TRUE(samples == kOld || samples_complete) << context << " " << s.mac;
            complete += spectrum_complete && samples_complete ? 1 : 0;
        }
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.find(".spectrum_") == 0 || name.find(".samples_") == 0)
                << context << ": temporary file left: " << name;
        }
        return complete;
    }
};

// The run's last line: "network run: 3 stations found, <measured> measured, ...".
std::string network_summary(std::size_t measured) {
    return "network run: " + std::to_string(kStations.size()) + " stations found, " +
           std::to_string(measured) + " measured, " + std::to_string(kStations.size() - measured) +
           " not measured; " + std::to_string(2 * measured) + " measurement files written\n";
}

TEST_F(FaultMatrix, EveryCallOfAFullNetworkRunFailsOnce) {
    describe(network());
    const std::vector<std::string> args{"-n", "-p", "-R", std::to_string(kBlocks)};
    const ToolRun clean = hushmeter(args);
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    ASSERT_EQ(check_files("fault-free run"), kStations.size());
    EXPECT_TRUE(clean.out.ends_with(network_summary(kStations.size()))) << clean.out;
    std::map<std::string, int> calls_of;
    for (const auto& record : trace()) {
        const std::string op = record.at("op");
        if (op != "load" && op != "exit" && op != "sleep") {
            ++calls_of[op];
        }
    }

    int cases = 0;
    for (const auto& [op, total] : calls_of) {
        for (int call = 0; call < std::min(total, kFirstCalls); ++call) {
            const std::string context = op + " call " + std::to_string(call + 1);
            json net = network();
            net["faults"] = {{{"op", op}, {"skip", call}, {"statuses", {kFault}}}};
            describe(net);
            prepare_old_files();
            const ToolRun run = hushmeter(args);
            ++cases;
            ASSERT_FALSE(run.timed_out) << context;
            ASSERT_EQ(run.signal, 0) << context;

            const auto records = trace();
            ASSERT_FALSE(records.empty()) << context;
            const json& exit = records.back();
            ASSERT_EQ(exit.at("op"), "exit") << context;
            EXPECT_TRUE(exit.at("open_connections").empty()) << context << ": " << exit.dump();
            // a failing disable is tried again: no station stays in the mode
            EXPECT_TRUE(exit.at("noise_mode").empty()) << context << ": " << exit.dump();
            const std::size_t measured = check_files(context);
            if (measured < kStations.size()) {
                EXPECT_NE(run.exit_code, 0) << context << ": not everything was measured";
            }
            // once the stations are known, the last line says what was measured
            if (run.out.find("Measuring noise floor on") != std::string::npos) {
                EXPECT_TRUE(run.out.ends_with(network_summary(measured))) << context << run.out;
            }
        }
    }
    std::cout << "[ fault cases ] " << cases << " single-call faults of a network run\n";
    RecordProperty("fault_cases", cases);
    EXPECT_GT(cases, 20);
}

TEST_F(FaultMatrix, ADisableThatFailsIsTriedAgain) {
    const std::string station = kStations[1].mac;
    struct Case {
        std::vector<uint32_t> statuses;
        int exit_code;
    };
    for (const Case& c : std::vector<Case>{{{kFault}, 0},
                                           {{kFault, kFault, kFault, kFault}, 0},
                                           {{kFault, kFault, kFault, kFault, kFault}, 77}}) {
        json net = network();
        net["faults"] = {{{"op", "CERT_disable_cert"}, {"statuses", c.statuses}}};
        describe(net);
        const ToolRun run = hushmeter({"-p", "-s", station, "-R", "1"});
        const std::size_t failures = c.statuses.size();
        EXPECT_EQ(run.exit_code, c.exit_code) << failures;
        // five tries at most, 300 ms apart, then the wait and the disconnect
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < std::min<std::size_t>(failures + 1, 5); ++i) {
            if (i > 0) {
                expected.push_back("sleep:300");
            }
            expected.push_back("CERT_disable_cert");
        }
        expected.insert(expected.end(), {"sleep:1000", "CM_disconnect"});
        const auto names = calls();
        ASSERT_GE(names.size(), expected.size());
        EXPECT_EQ(
            std::vector<std::string>(names.end() - static_cast<long>(expected.size()), names.end()),
            expected)
            << failures;
        if (failures < 5) {
            EXPECT_EQ(run.err, "") << failures;
            expect_clean_exit();
        } else {
            EXPECT_EQ(run.err, "\r(!) failed to disable cert on the server");
        }
    }
    // in network mode, a station's own disable is tried again as well
    json net = network();
    net["faults"] = {{{"op", "CERT_disable_cert"}, {"device", station}, {"statuses", {kFault}}}};
    describe(net);
    const ToolRun run = hushmeter({"-n", "-p", "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    expect_clean_exit();
}

}  // namespace
