// The visit log hushmeter appends beside its measurement files: both lines
// of a whole visit field by field, interrupted and killed runs, two runs at
// once, logs that cannot be written, the directory replot, and the device
// library named as the simulator or as a real library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
const char* kLog = "hushmeter-visits.jsonl";

// The virtual time of day the runs start at: 2026-03-14T09:26:53Z.
constexpr long long kClockStart = 1773480413;

class VisitLog : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        extra_env_["VIRTUAL_TIME_CLOCK_START"] = std::to_string(kClockStart);
    }

    // Two stations behind the local device: kStation calibrated, the MASTER,
    // kOther not.
    static json network() {
        json master = {{"mac", kStation}, {"role", "MASTER"},   {"chip_id", 1},
                       {"hw_cfg", 674},   {"version", "2.7.8"}, {"noise", {{"sigma", 5}}}};
        master["calibration"] = {
            {"fstart", 12}, {"fend", 44}, {"freq_offset", 8}, {"factor", 6016}, {"mask", 150}};
        json endpoint = {{"mac", kOther}, {"role", "EP"},       {"chip_id", 1},
                         {"hw_cfg", 674}, {"version", "1.2.3"}, {"noise", {{"sigma", 5}}}};
        return {{"adapters", {"127.0.0.1", "192.168.77.10"}},
                {"devices",
                 {{{"mac", kLocal}, {"local", true}, {"in_table", false}}, master, endpoint}},
                {"faults", json::array()}};
    }

    // The log's lines, each parsed; a line that is not whole JSON fails the test.
    std::vector<json> log_lines(const fs::path& log) const {
        const std::string text = read_text(log);
        EXPECT_TRUE(text.empty() || text.back() == '\n') << "a half line at the end";
        std::vector<json> lines;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(json::parse(line, nullptr, false));
            EXPECT_FALSE(lines.back().is_discarded()) << line;
        }
        return lines;
    }
    std::vector<json> log_lines() const { return log_lines(dir_ / kLog); }

    // The virtual milliseconds slept before the first trace record that
    // holds every text of parts (all of them when none does).
    long long sleeps_before(const std::vector<std::string>& parts) const {
        double ms = 0;
        for (const json& record : trace()) {
            const std::string text = record.dump();
            bool all = !parts.empty();
            for (const std::string& part : parts) {
                all = all && text.find(part) != std::string::npos;
            }
            if (all) {
                break;
            }
            if (record.value("op", "") == "sleep") {
                ms += record.at("ms").get<double>();
            }
        }
        return static_cast<long long>(ms + 0.5);
    }

    static std::string time_text(long long ms_after_start) {
        const long long ms = kClockStart * 1000 + ms_after_start;
        const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld+00:00",
                      utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                      utc.tm_sec, ms % 1000);
        return text;
    }

    // Sends signal once the trace shows a line with every text of parts.
    void signal_when(std::vector<std::string> parts, int signal_number) {
        while_running_ = [this, parts, signal_number](pid_t pid) {
            if (wait_for_trace(parts)) {
                kill(pid, signal_number);
            }
        };
    }

    // A network whose kOther takes a while at its first block, for a signal.
    void describe_slow_second_station() {
        json net = network();
        net["faults"].push_back({{"op", "CERT_get_noise_sampling"},
                                 {"device", kOther},
                                 {"statuses", {0}},
                                 {"delay_ms", 300}});
        describe(net);
    }

    // Every file of the test's directory (its own dot files left out) with
    // its content.
    std::map<std::string, std::string> data_files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name[0] != '.') {
                files[name] = read_text(entry.path());
            }
        }
        return files;
    }
};

std::string local_host_name() {
    char name[257] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST_F(VisitLog, AWholeVisitIsRecordedFieldByField) {
    json net = network();
    // kStation's second block fails once: the capture tries again 300 ms later
    net["faults"].push_back(
        {{"op", "CERT_get_noise_sampling"}, {"device", kStation}, {"skip", 1}, {"statuses", {7}}});
    describe(net);
    const ToolRun run = hushmeter(
        {"-n", "-p", "-R", "3", "--site", "Main St 5, flat 2", "--technician=Ann \"Q\" Lee"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<json> lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    const json& start = lines[0];
    const json& end = lines[1];

    EXPECT_EQ(start.at("schema"), 1);
    EXPECT_EQ(start.at("event"), "start");
    EXPECT_EQ(start.at("run"), end.at("run"));
    EXPECT_THAT(start.at("run").get<std::string>(), HasSubstr(local_host_name() + " "));
    // the time of day when the start line was written: after discovery's
    // waits, before the first station is put into noise-measurement mode
    EXPECT_EQ(start.at("time"), time_text(sleeps_before({"CERT_enable_noise_measure"})));
    EXPECT_EQ(start.at("tool"), "hushmeter");
    EXPECT_EQ(start.at("host"), local_host_name());
    EXPECT_EQ(start.at("site"), "Main St 5, flat 2");
    EXPECT_EQ(start.at("technician"), "Ann \"Q\" Lee");
    EXPECT_EQ(start.at("device_library"),
              (json{{"path", fs::canonical(SIMULATOR_LIBRARY_PATH).string()},
                    {"simulator", true},
                    {"simulator_name", "linkapi-sim"},
                    {"description", description_->string()}}));
    EXPECT_EQ(start.at("interface"), "192.168.77.10");
    EXPECT_EQ(start.at("local_device"), kLocal);
    EXPECT_EQ(start.at("mode"), "network");
    EXPECT_EQ(start.at("blocks"), 3);
    EXPECT_EQ(start.at("append"), false);
    EXPECT_EQ(start.at("stations_found"),
              (json{{{"mac", kStation}, {"role", "MASTER"}}, {{"mac", kOther}, {"role", "EP"}}}));
    EXPECT_EQ(start.at("stations_to_measure"),
              (json{{{"mac", kStation},
                     {"samples_file", "samples_00-0E-5C-00-00-10"},
                     {"spectrum_file", "spectrum_00-0E-5C-00-00-10"}},
                    {{"mac", kOther},
                     {"samples_file", "samples_00-0E-5C-00-00-20"},
                     {"spectrum_file", "spectrum_00-0E-5C-00-00-20"}}}));

    EXPECT_EQ(end.at("schema"), 1);
    EXPECT_EQ(end.at("event"), "end");
    EXPECT_EQ(end.at("time"), time_text(sleeps_before({})));
    EXPECT_EQ(end.at("stations_measured"), 2);
    EXPECT_EQ(end.at("exit_status"), 0);
    EXPECT_EQ(end.at("signal"), nullptr);
    EXPECT_EQ(end.at("failure"), nullptr);
    ASSERT_EQ(end.at("stations").size(), 2u);
    const json& first = end.at("stations")[0];
    const json& second = end.at("stations")[1];
    EXPECT_EQ(first, (json{{"mac", kStation},
                           {"measured", true},
                           {"samples_file", "samples_00-0E-5C-00-00-10"},
                           {"samples_record", 1},
                           {"spectrum_file", "spectrum_00-0E-5C-00-00-10"},
                           {"spectrum_record", 1},
                           {"started", start.at("time")},
                           {"chip_id", 1},
                           {"chip", "KT5600"},
                           {"firmware", "2.7.8"},
                           {"hw_cfg", 674},
                           {"band_plan", "Coax 12-44  #1.0"},
                           {"calibrated", true},
                           // the second block came after the 300 ms wait of its retry
                           {"block_offsets_ms", {0, 300, 300}}}));
    EXPECT_EQ(second.at("measured"), true);
    EXPECT_EQ(second.at("firmware"), "1.2.3");
    EXPECT_EQ(second.at("calibrated"), false);
    EXPECT_EQ(second.at("block_offsets_ms"), (json{0, 0, 0}));
    // the second station began after every wait before its connection
    EXPECT_EQ(second.at("started"),
              time_text(sleeps_before({"CM_connect", std::string("\"") + kOther})));
    // (the trace is the visit's until here)
    const ToolRun version = hushmeter({"--version"});
    EXPECT_THAT(version.out, HasSubstr(" " + start.at("version").get<std::string>() + "\n"));
}

// -a: each line names the record its run appended, counted in the file.
TEST_F(VisitLog, AppendedRecordsAreNumbered) {
    describe(network());
    for (int run = 1; run <= 3; ++run) {
        ASSERT_EQ(hushmeter({"-p", "-a", "-s", kStation, "-R", "1"}).exit_code, 0);
    }
    const std::vector<json> lines = log_lines();
    ASSERT_EQ(lines.size(), 6u);
    for (int run = 0; run < 3; ++run) {
        const json& start = lines[2 * run];
        const json& end = lines[2 * run + 1];
        EXPECT_EQ(start.at("event"), "start");
        EXPECT_EQ(start.at("mode"), "station");
        EXPECT_EQ(start.at("append"), true);
        EXPECT_EQ(start.at("stations_found"), nullptr) << "-s reads no station table";
        EXPECT_EQ(end.at("run"), start.at("run"));
        EXPECT_EQ(end.at("stations")[0].at("samples_record"), run + 1);
        EXPECT_EQ(end.at("stations")[0].at("spectrum_record"), run + 1);
    }
}

TEST_F(VisitLog, AnInterruptedRunSaysTheSignalAndWhatWasNotMeasured) {
    describe_slow_second_station();
    signal_when({"\"phase\":\"delay\"", "CERT_get_noise_sampling"}, SIGINT);
    const ToolRun run = hushmeter({"-n", "-p", "-R", "2"});
    ASSERT_EQ(run.exit_code, 130);
    const std::vector<json> lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    const json& end = lines[1];
    EXPECT_EQ(end.at("event"), "end");
    EXPECT_EQ(end.at("exit_status"), 130);
    EXPECT_EQ(end.at("signal"), "SIGINT");
    EXPECT_EQ(end.at("stations_measured"), 1);
    EXPECT_EQ(end.at("stations")[0].at("measured"), true);
    const json& cut = end.at("stations")[1];
    EXPECT_EQ(cut.at("mac"), kOther);
    EXPECT_EQ(cut.at("measured"), false);
    EXPECT_EQ(cut.at("why"), "interrupted by SIGINT");
    EXPECT_TRUE(cut.at("status").is_number());
    EXPECT_FALSE(cut.contains("samples_record"));
    expect_clean_exit();
}

// A run killed outright leaves its start line, whole, and no end line.
TEST_F(VisitLog, AKilledRunLeavesItsStartLineAlone) {
    describe_slow_second_station();
    signal_when({"\"phase\":\"delay\"", "CERT_get_noise_sampling"}, SIGKILL);
    const ToolRun run = hushmeter({"-n", "-p", "-R", "2"});
    ASSERT_EQ(run.signal, SIGKILL);
    const std::vector<json> lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].at("event"), "start");
    EXPECT_EQ(lines[0].at("stations_to_measure").size(), 2u);
    // the next run's lines follow it, each on its own line
    while_running_ = nullptr;
    describe(network());
    ASSERT_EQ(hushmeter({"-p", "-s", kStation, "-R", "1"}).exit_code, 0);
    const std::vector<json> after = log_lines();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].at("event"), "start");
    EXPECT_EQ(after[2].at("event"), "end");
    EXPECT_NE(after[1].at("run"), lines[0].at("run"));
}

TEST_F(VisitLog, TwoRunsAtOnceEachAppendWholeLines) {
    json net = network();
    // every capture takes real time, so that the two runs overlap
    net["faults"].push_back({{"op", "CERT_get_noise_sampling"}, {"delay_ms", 20}});
    describe(net);
    ToolRun first;
    ToolRun second;
    std::thread other([&] {
        first = hushmeter({"-p", "-s", kStation, "-R", "6", "-t", "a1", "-f", "b1"});
    });
    second = hushmeter({"-p", "-s", kOther, "-R", "6", "-t", "a2", "-f", "b2"});
    other.join();
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(second.exit_code, 0) << second.err;
    const std::vector<json> lines = log_lines();
    ASSERT_EQ(lines.size(), 4u);
    std::map<std::string, std::vector<std::string>> events;  // by run
    for (const json& line : lines) {
        events[line.at("run").get<std::string>()].push_back(line.at("event"));
    }
    ASSERT_EQ(events.size(), 2u);
    for (const auto& [run, order] : events) {
        EXPECT_EQ(order, (std::vector<std::string>{"start", "end"})) << run;
    }
}

// A log that cannot be written: one line, nothing measured, a failure exit,
// every file as it was.
TEST_F(VisitLog, ALogThatCannotBeWrittenStopsTheRunBeforeItMeasures) {
    describe(network());
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* why;
    } cases[] = {
        {"fifo", [](const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"link",
         [](const fs::path& log) { fs::create_symlink(log.parent_path() / "elsewhere", log); },
         "it is a symbolic link"},
        {"directory", [](const fs::path& log) { fs::create_directory(log); }, "it is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path visit = dir_ / c.name;
        fs::create_directories(visit);
        std::ofstream(visit / "spectrum.txt") << "old spectrum\n";
        const fs::path log = visit / kLog;
        c.make(log);
        const ToolRun run =
            hushmeter({"-p", "-s", kStation, "-R", "1", "-t", (visit / "samples.txt").string(),
                       "-f", (visit / "spectrum.txt").string()});
        EXPECT_EQ(run.exit_code, 50);
        EXPECT_EQ(run.err, "(!) the visit log " + log.string() + " cannot be written (" + c.why +
                               (std::string(c.why) == "it is a symbolic link"
                                    ? ", and the log is never written through one"
                                    : "") +
                               "); nothing was measured\n");
        EXPECT_EQ(read_text(visit / "spectrum.txt"), "old spectrum\n");
        EXPECT_FALSE(fs::exists(visit / "samples.txt"));
        for (const std::string& call : calls()) {
            EXPECT_NE(call, "CERT_enable_noise_measure");
        }
        EXPECT_FALSE(fs::exists(visit / "elsewhere"));
        expect_clean_exit();
    }
}

// A directory the user may not create the log in (the data files in it
// could be written in place): the run measures nothing. Root is made the
// unprivileged user nobody for it, as root may create files anywhere.
TEST_F(VisitLog, ADirectoryTheUserCannotWriteStopsTheRun) {
    describe(network());
    const fs::path visit = dir_ / "visit";
    fs::create_directories(visit);
    std::ofstream(visit / "spectrum.txt") << "old spectrum\n";
    std::ofstream(visit / "samples.txt") << "old samples\n";
    std::vector<std::string> command{
        HUSHMETER_PATH,      "-p", "-s", kStation, "-R", "1", "-t", "visit/samples.txt", "-f",
        "visit/spectrum.txt"};
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "needs setpriv and the user nobody";
        }
        fs::permissions(dir_, fs::perms::all);  // the simulator's trace and state go here
        for (const fs::path& file : {visit / "spectrum.txt", visit / "samples.txt"}) {
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        }
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    }
    ASSERT_EQ(::chmod(visit.c_str(), 0555), 0);
    const ToolRun run =
        this->run(command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
    ASSERT_EQ(::chmod(visit.c_str(), 0755), 0);
    EXPECT_EQ(run.exit_code, 50);
    EXPECT_EQ(run.err,
              "(!) the visit log visit/hushmeter-visits.jsonl cannot be written (Permission "
              "denied); nothing was measured\n");
    EXPECT_EQ(read_text(visit / "spectrum.txt"), "old spectrum\n");
    EXPECT_EQ(read_text(visit / "samples.txt"), "old samples\n");
    EXPECT_FALSE(fs::exists(visit / kLog));
    expect_clean_exit();
}

// -d passes the log by: no line is written, the listing and the scripts are
// those of the same directory without a log. (The measurement files and
// scripts of a run with its log are checked byte for byte by the golden
// outputs.)
TEST_F(VisitLog, TheDirectoryReplotPassesTheLogBy) {
    describe(network());
    ASSERT_EQ(hushmeter({"-n", "-p", "-R", "2"}).exit_code, 0);
    const std::string log = read_text(dir_ / kLog);
    ASSERT_FALSE(log.empty());
    fs::rename(dir_ / kLog, dir_ / ".bin" / "log");
    // the listing and the scripts made once, so that both runs below see them
    ASSERT_EQ(hushmeter({"-d", "."}).exit_code, 0);
    const ToolRun without_log = hushmeter({"-d", "."});
    ASSERT_EQ(without_log.exit_code, 0);
    const std::map<std::string, std::string> outputs = data_files();
    fs::rename(dir_ / ".bin" / "log", dir_ / kLog);
    const ToolRun with_log = hushmeter({"-d", "."});
    ASSERT_EQ(with_log.exit_code, 0) << with_log.err;
    EXPECT_EQ(read_text(dir_ / kLog), log) << "-d writes no line";
    EXPECT_EQ(with_log.out, without_log.out);
    std::map<std::string, std::string> after = data_files();
    after.erase(kLog);
    EXPECT_EQ(after, outputs);
}

// A device library without the simulator's name for itself is recorded as
// a real one: its path and the SHA-256 of its file.
TEST_F(VisitLog, ARealLibraryIsRecordedWithItsPathAndChecksum) {
    describe(network());
    extra_env_["LD_LIBRARY_PATH"] = fs::path(REAL_STANDIN_PATH).parent_path().string();
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<json> lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    const json& library = lines[0].at("device_library");
    EXPECT_EQ(library.at("path"), fs::canonical(REAL_STANDIN_PATH).string());
    EXPECT_EQ(library.at("simulator"), false);
    EXPECT_FALSE(library.contains("description"));
    // the checksum of the file as sha256sum gives it
    ToolCall checksum;
    checksum.program = "/usr/bin/sha256sum";
    checksum.args = {REAL_STANDIN_PATH};
    const ToolRun sum = run_tool(checksum);
    ASSERT_EQ(sum.exit_code, 0);
    EXPECT_EQ(library.at("sha256"), sum.out.substr(0, 64));
}

// Data files in two directories: each directory gets the log of the run.
TEST_F(VisitLog, EachDirectoryOfTheDataHasTheLog) {
    describe(network());
    fs::create_directories(dir_ / "t");
    fs::create_directories(dir_ / "f");
    ASSERT_EQ(
        hushmeter({"-p", "-s", kStation, "-R", "1", "-t", "t/samples.txt", "-f", "f/spectrum.txt"})
            .exit_code,
        0);
    const std::vector<json> in_t = log_lines(dir_ / "t" / kLog);
    const std::vector<json> in_f = log_lines(dir_ / "f" / kLog);
    ASSERT_EQ(in_t.size(), 2u);
    EXPECT_EQ(in_t, in_f);
    EXPECT_FALSE(fs::exists(dir_ / kLog));
}

}  // namespace
