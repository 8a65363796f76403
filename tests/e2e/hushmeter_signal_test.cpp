// Interrupted runs: whatever stage a signal reaches, the station leaves
// noise-measurement mode, every connection is closed, no file is half
// written or lost, and the exit code says which signal it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;
namespace fs = std::filesystem;

// The local adapter's device, the station the tests measure, and a second station that only
// network-wide runs (-n) reach.
const char* kLocal = "00:0e:5c:00:00:01";
const char* kStation = "00:0e:5c:00:00:10";
const char* kOther = "00:0e:5c:00:00:20";

// Each test writes a network description, optionally arms while_running_ to signal the tool's
// process, runs the tool, and then checks the exit code, stderr, the recorded operations and the
// files left in dir_.
class Interrupted : public ToolTest {
protected:
    // Both stations share every field but their MAC. The local device has "in_table" false.
    // "faults" starts empty so that each test can push its own entries before describe().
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
        // The callback receives the pid of the running tool. The signal is sent only if
        // wait_for_trace reports the line. If it does not, the run is never interrupted and the
        // exit-code expectation fails instead of hanging on a signal sent at the wrong moment.
        while_running_ = [this, parts, signal_number](pid_t pid) {
            if (wait_for_trace(parts)) {
                kill(pid, signal_number);
            }
        };
    }
    // Creates or truncates name in dir_. Tests use it to plant older files that an interrupted run
    // must leave as they are.
    void write_file(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
    }
    std::string file(const std::string& name) const { return read_text(dir_ / name); }
    // Collects the hidden entries of dir_ that the run may have left, such as half-written files.
    // Entries whose names contain ".XXXXXX" are skipped. The five names listed are skipped too,
    // since the fixture's own files and the gnuplot script make them.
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
    // Counts exact matches only. "sleep:1000" and "sleep:999" are different entries, and neither
    // is counted as "sleep".
    int count(const std::string& op) const {
        int n = 0;
        for (const auto& name : calls()) {
            n += name == op ? 1 : 0;
        }
        return n;
    }
    // A stand-in gnuplot that notes its run, says it is drawing, and then
    // draws until a signal ends it. A polite one ends on SIGTERM; a stubborn
    // one notes the SIGTERM and carries on.
    void slow_gnuplot(bool polite) const {
        // The script clears LD_PRELOAD, appends its arguments to .gnuplot.log and writes its pid.
        // It installs the TERM trap before touching "drawing", so a signal sent on seeing
        // "drawing" always finds the trap in place. With polite false, the trap only logs and the
        // endless sleep loop carries on.
        const fs::path bin = dir_ / ".bin";
        std::ofstream(bin / "gnuplot")
            << "#!/bin/sh\n"
               "unset LD_PRELOAD\n"
               "echo \"$*\" >> '"
            << (dir_ / ".gnuplot.log").string() << "'\necho $$ > '" << (bin / "pid").string()
            << "'\ntrap 'echo TERM >> \"" << (bin / "signals").string() << "\""
            << (polite ? "; exit 143" : "") << "' TERM\ntouch '" << (bin / "drawing").string()
            << "'\nwhile :; do sleep 0.05 </dev/null >/dev/null 2>&1; done\n";
    }
    // Holds one "TERM" line for each SIGTERM the script received.
    std::string gnuplot_signals() const { return read_text(dir_ / ".bin/signals"); }
    // Sends signal once the stand-in gnuplot draws.
    void signal_while_drawing(int signal_number) {
        // Waits for the script's marker file, not for a trace line, because gnuplot's drawing
        // leaves no record in the trace.
        while_running_ = [this, signal_number](pid_t pid) {
            if (wait_for_file(dir_ / ".bin/drawing")) {
                kill(pid, signal_number);
            }
        };
    }
    // Waits (up to 30 s) until path exists.
    static bool wait_for_file(const fs::path& path) {
        // Polls every 10 ms. Returns false when the 30 s run out, so callers skip the kill.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(path)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The last n operations of the run.
    std::vector<std::string> last_calls(std::size_t n) const {
        // Returns the whole list when it is shorter than n, which avoids stepping before begin().
        // A short run then fails the comparison with the expected tail instead of misbehaving.
        const auto names = calls();
        return names.size() < n ? names : std::vector<std::string>(names.end() - n, names.end());
    }
    static void expect_message(const ToolRun& run, const char* signal_name) {
        // Every interrupted run must print this exact line, naming the signal, on stderr.
        EXPECT_THAT(run.err, HasSubstr(std::string("(!) interrupted by ") + signal_name +
                                       ": the run was stopped and cleaned up\n"));
    }
};

// Every address query fails after a 300 ms delay. SIGINT arrives in the first delay, so a count of
// 1 shows that no retry follows the signal. The absent "no local devices" shows that the
// interruption is not reported as a failed discovery.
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

// The enable call keeps failing with delays, and SIGTERM arrives during the first one. Even though
// noise mode was never confirmed, the run still ends with the disable, the 1000 ms wait and the
// disconnect.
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
    // Guards the iterator arithmetic on the next line against a run with fewer than three
    // operations.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"CERT_disable_cert", "sleep:1000", "CM_disconnect"}));
    expect_clean_exit();
}

// The fault skips two sampling calls and delays the third, so SIGHUP lands mid-measurement of an
// eight-block run (-R 8). Both older files must keep their exact text, no hidden file may be left,
// and gnuplot must never start.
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

// Only kOther's sampling is delayed, so kStation is fully measured before SIGINT. Its files are
// named with the MAC in upper case and colons replaced by dashes, for example
// spectrum_00-0E-5C-00-00-10. They must survive, while kOther gets no files at all.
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
    // With real time, the waits cost wall-clock time, so the elapsed bound below can tell a
    // cut-short wait from one that ran out.
    virtual_time_ = false;
    // The signal goes out on the first read of the registration address, while the run is in the
    // wait that follows it.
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

// A second SIGINT arrives while the clean-up's disable call is delayed. The expected tail shows
// that the clean-up carries on to the disconnect instead of quitting, and the exit code still
// reports SIGINT.
TEST_F(Interrupted, SecondSignalDoesNotAbandonTheCleanUp) {
    json net = network();
    net["faults"].push_back(
        {{"op", "CERT_enable_noise_measure"}, {"always", 9}, {"delay_ms", 200}});
    net["faults"].push_back({{"op", "CERT_disable_cert"}, {"statuses", {0}}, {"delay_ms", 300}});
    describe(net);
    // The second wait starts only after the first kill, so the second SIGINT always falls inside
    // the clean-up.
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

// An empty input string is passed and, per the comment below, standard input stays open, so the
// tool blocks at the menu. SIGINT is sent once the station listing records two stations in the
// table. The signal must not be read as a bad choice, and noise mode must never be enabled.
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

// ---------------------------------------------------------------------------
// While gnuplot draws

struct SignalCase {
    // Signal number. The expected exit code is 128 plus this number.
    int number;
    // Text expected in the interrupted-by message, also used as the test-name suffix.
    const char* name;
};

class InterruptedWhileDrawing : public Interrupted,
                                public ::testing::WithParamInterface<SignalCase> {};

// For each signal, the script ends on its TERM trap. The only gnuplot run recorded is the
// frequency-domain one, because the time-domain plot is never started. Both data files start with
// their headers, and the clean-up tail is complete.
TEST_P(InterruptedWhileDrawing, GnuplotEndsAndTheStationLeavesNoiseMode) {
    describe(network());
    slow_gnuplot(true);
    signal_while_drawing(GetParam().number);
    const ToolRun run = hushmeter({"-s", kStation, "-R", "2"});
    EXPECT_EQ(run.exit_code, 128 + GetParam().number);
    expect_message(run, GetParam().name);
    // asked to end, and the time graph is not drawn after it
    EXPECT_EQ(gnuplot_signals(), "TERM\n");
    EXPECT_EQ(gnuplot_runs(), (std::vector<std::string>{"freqdomainscript.txt -"}));
    EXPECT_EQ(last_calls(3),
              (std::vector<std::string>{"CERT_disable_cert", "sleep:1000", "CM_disconnect"}));
    // what was measured is kept
    EXPECT_THAT(file("spectrum.txt"), ::testing::StartsWith("# type=spectrum,"));
    EXPECT_THAT(file("samples.txt"), ::testing::StartsWith("# type=samples,"));
    EXPECT_TRUE(leftovers().empty());
    expect_clean_exit();
}

// The generator names each instance after its signal, for example
// EachSignal/InterruptedWhileDrawing.GnuplotEndsAndTheStationLeavesNoiseMode/SIGTERM.
INSTANTIATE_TEST_SUITE_P(EachSignal, InterruptedWhileDrawing,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The script logs SIGTERM and keeps looping, and its trap never exits. The kill(pid, 0) probe
// returning -1 therefore means a signal other than SIGTERM ended it. Exactly one TERM line shows
// SIGTERM was sent once.
TEST_F(Interrupted, AGnuplotThatStaysIsEndedForGood) {
    describe(network());
    slow_gnuplot(false);
    signal_while_drawing(SIGTERM);
    const ToolRun run = hushmeter({"-n", "-R", "1"});
    EXPECT_EQ(run.exit_code, 143);
    expect_message(run, "SIGTERM");
    EXPECT_EQ(gnuplot_signals(), "TERM\n");
    EXPECT_EQ(gnuplot_runs().size(), 1u);
    const pid_t gnuplot = std::stoi(read_text(dir_ / ".bin/pid"));
    EXPECT_EQ(kill(gnuplot, 0), -1) << "the stand-in gnuplot is still running";
    expect_clean_exit();
}

// ---------------------------------------------------------------------------
// The replot

class InterruptedReplot : public Interrupted {
protected:
    // A directory "run" with one measurement's two files.
    void measure_into_run() {
        // A full, uninterrupted single-block measurement is made first. Both files are then moved
        // into run/ so that "-d run" replots from them without touching the station.
        describe(network());
        ASSERT_EQ(hushmeter({"-p", "-s", kStation, "-R", "1"}).exit_code, 0);
        fs::create_directories(dir_ / "run");
        fs::rename(dir_ / "spectrum.txt", dir_ / "run/spectrum.txt");
        fs::rename(dir_ / "samples.txt", dir_ / "run/samples.txt");
    }
};

TEST_F(InterruptedReplot, DuringItsWait) {
    measure_into_run();
    // The test waits for the trace record of a 500 ms sleep, and SIGINT follows it.
    extra_env_["VIRTUAL_TIME_HOLD_MS"] = "500";
    signal_when({"\"op\":\"sleep\"", "\"ms\":500.000"}, SIGINT);
    // SIGINT comes before any gnuplot run. The file list and both script files must not remain in
    // dir_.
    const ToolRun run = hushmeter({"-d", "run"});
    EXPECT_EQ(run.exit_code, 130);
    expect_message(run, "SIGINT");
    EXPECT_TRUE(gnuplot_runs().empty());
    EXPECT_FALSE(fs::exists(dir_ / "_filelist.tmp"));
    EXPECT_FALSE(fs::exists(dir_ / "freqdomainscript.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "timedomainscript.txt"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(InterruptedReplot, WhileGnuplotDraws) {
    measure_into_run();
    slow_gnuplot(true);
    signal_while_drawing(SIGTERM);
    const ToolRun run = hushmeter({"-d", "run"});
    EXPECT_EQ(run.exit_code, 143);
    expect_message(run, "SIGTERM");
    EXPECT_EQ(gnuplot_signals(), "TERM\n");
    EXPECT_EQ(gnuplot_runs(), (std::vector<std::string>{"freqdomainscript.txt -"}));
    EXPECT_FALSE(fs::exists(dir_ / "_filelist.tmp"));
    EXPECT_TRUE(leftovers().empty());
    // run/ must still hold exactly its two measurement files. Being replotted and interrupted
    // neither removes nor adds any.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "run"), fs::directory_iterator()), 2);
}

// ---------------------------------------------------------------------------
// The clean-up: it is finished, then the signal decides the exit code

struct CleanUpCase {
    const char* name;
    json fault;  // holds the run in the phase
    // Every text that must appear in one trace line before the signal is sent.
    std::vector<std::string> wait_for;
    // Number of the signal sent.
    int signal_number;
    std::vector<std::string> tail;  // the run's last operations
};

class InterruptedCleanUp : public Interrupted, public ::testing::WithParamInterface<CleanUpCase> {};

// Each case holds the run in one clean-up step and signals there. The full clean-up tail must
// still appear, and the exit code is 128 plus the signal.
TEST_P(InterruptedCleanUp, IsFinishedAndTheSignalIsTheExitCode) {
    const CleanUpCase& c = GetParam();
    json net = network();
    // A case with no fault holds the clean-up's sleep through VIRTUAL_TIME_HOLD_MS instead,
    // because a sleep has no operation to fault.
    if (!c.fault.is_null()) {
        net["faults"].push_back(c.fault);
    } else {
        extra_env_["VIRTUAL_TIME_HOLD_MS"] = "1000";
    }
    describe(net);
    signal_when(c.wait_for, c.signal_number);
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 128 + c.signal_number);
    EXPECT_THAT(run.err, HasSubstr("(!) interrupted by "));
    EXPECT_EQ(last_calls(c.tail.size()), c.tail);
    EXPECT_THAT(file("spectrum.txt"), ::testing::StartsWith("# type=spectrum,"));
    expect_clean_exit();
}

// Disable and Disconnect expect the usual three-step tail. Wait expects four entries, because its
// sleep shows up twice: sleep:1000 and then sleep:999.
INSTANTIATE_TEST_SUITE_P(
    EachStep, InterruptedCleanUp,
    ::testing::Values(
        CleanUpCase{"Disable",
                    {{"op", "CERT_disable_cert"}, {"statuses", {0}}, {"delay_ms", 300}},
                    {"\"phase\":\"delay\"", "CERT_disable_cert"},
                    SIGINT,
                    {"CERT_disable_cert", "sleep:1000", "CM_disconnect"}},
        // the held wait is cut short by the signal and waited out after it
        CleanUpCase{"Wait",
                    nullptr,
                    {"\"op\":\"sleep\"", "\"ms\":1000.000"},
                    SIGTERM,
                    {"CERT_disable_cert", "sleep:1000", "sleep:999", "CM_disconnect"}},
        CleanUpCase{
            "Disconnect",
            {{"op", "CM_disconnect"}, {"device", kStation}, {"statuses", {0}}, {"delay_ms", 300}},
            {"\"phase\":\"delay\"", "CM_disconnect"},
            SIGHUP,
            {"CERT_disable_cert", "sleep:1000", "CM_disconnect"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Interrupted, ABlockedFifoOpen) {
    describe(network());
    // Mode 0600 on a FIFO in dir_. The ASSERT stops the test if the FIFO cannot be made, since the
    // rest depends on the open blocking.
    ASSERT_EQ(mkfifo((dir_ / "spectrum.fifo").c_str(), 0600), 0);
    // nobody reads the FIFO: opening it for writing waits for a reader
    while_running_ = [](pid_t pid) {
        // The tool's kernel wait channel is read every 10 ms. If neither text appears within 30 s,
        // the callback returns without signalling.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
            std::string where;
            std::getline(wchan, where);
            if (where.find("partner") != std::string::npos ||
                where.find("fifo") != std::string::npos) {
                kill(pid, SIGINT);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // -f names the FIFO as the spectrum output. SIGINT during the blocked open must not be
    // reported as an open failure, and samples.txt must never be written.
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1", "-f", "spectrum.fifo"});
    EXPECT_EQ(run.exit_code, 130);
    expect_message(run, "SIGINT");
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("could not be opened")));
    EXPECT_FALSE(fs::exists(dir_ / "samples.txt"));
    EXPECT_TRUE(leftovers().empty());
    expect_clean_exit();
}

// ---------------------------------------------------------------------------
// Two signals, and statuses that look like them

TEST_F(Interrupted, TwoSignalsAtOnceTheFirstDecides) {
    json net = network();
    net["faults"].push_back(
        {{"op", "CERT_enable_noise_measure"}, {"always", 9}, {"delay_ms", 300}});
    describe(net);
    // SIGHUP and SIGINT are sent back to back. The exit code 129 (128 plus 1) and the absence of
    // "SIGINT" in stderr show that the first signal alone decides.
    while_running_ = [this](pid_t pid) {
        if (wait_for_trace({"\"phase\":\"delay\"", "CERT_enable_noise_measure"})) {
            kill(pid, SIGHUP);
            kill(pid, SIGINT);
        }
    };
    // Five rounds, because the two signals arrive almost together and a single run could pass by
    // chance.
    for (int round = 0; round < 5; ++round) {
        const ToolRun run = hushmeter({"-p", "-s", kStation});
        EXPECT_EQ(run.exit_code, 129) << "round " << round;
        expect_message(run, "SIGHUP");
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("SIGINT")));
        expect_clean_exit();
    }
}

TEST_F(Interrupted, DeviceStatusesNeverReadAsSignals) {
    // 0x7F00000F: beside the exit code of a signal it has nothing in common
    json net = network();
    // Every sampling call returns this status.
    net["faults"].push_back({{"op", "CERT_get_noise_sampling"}, {"always", 2130706447u}});
    describe(net);
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1"});
    // 2130706447 & 0xFF is 15, the status's low byte. The exit code is 15, not 143, the
    // 128-plus-15 a SIGTERM would give, so the status is not reported as a signal.
    EXPECT_EQ(run.exit_code, 2130706447u & 0xFFu);
    EXPECT_THAT(run.err, HasSubstr("(!) failed to get noise samples (stat=2130706447)"));
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("interrupted")));
    // The test expects five sampling calls before the run gives up, all with the same status.
    EXPECT_EQ(count("CERT_get_noise_sampling"), 5);
    expect_clean_exit();
}

}  // namespace
