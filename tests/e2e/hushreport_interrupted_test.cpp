// hushreport interrupted while gnuplot draws its pictures (--plot), as
// hushmeter is: gnuplot is ended, the private directory under TMPDIR is
// removed, nothing half made reaches the picture directory, no report is
// printed, and the exit code says which signal it was; and while it reads.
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

const char* kStation = "00:0e:5c:00:00:10";

struct SignalCase {
    int number;
    const char* name;
    bool polite;  // the stand-in gnuplot ends on SIGTERM; else it must be killed
};

class InterruptedReport : public ToolTest, public ::testing::WithParamInterface<SignalCase> {
protected:
    // One station measured twice into visit/ (a waterfall too).
    void measure() {
        describe(one_station_network(kStation, {{"seed", 7}, {"sigma", 1}}));
        for (const bool append : {false, true}) {
            ASSERT_EQ(measure_station(kStation, "visit", 2, append).exit_code, 0);
        }
    }
    // A stand-in gnuplot that notes its run, leaves half a picture where it
    // was told to draw (its third argument, without the extension), says it
    // is drawing and then draws until a signal ends it.
    void slow_gnuplot(bool polite) const {
        const fs::path bin = dir_ / ".bin";
        std::ofstream(bin / "gnuplot")
            << "#!/bin/sh\n"
               "unset LD_PRELOAD\n"
               "echo \"$*\" >> '"
            << (dir_ / ".gnuplot.log").string() << "'\necho $$ > '" << (bin / "pid").string()
            << "'\nprintf '\\211PNG\\r\\n\\032\\nhalf' > \"$3.png\"\n"
               "trap 'echo TERM >> \""
            << (bin / "signals").string() << "\"" << (polite ? "; exit 143" : "")
            << "' TERM\ntouch '" << (bin / "drawing").string()
            << "'\nwhile :; do sleep 0.05 </dev/null >/dev/null 2>&1; done\n";
    }
    static bool wait_for_file(const fs::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(path)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::string> entries(const fs::path& directory) const {
        std::vector<std::string> names;
        if (fs::exists(directory)) {
            for (const auto& entry : fs::directory_iterator(directory)) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
};

TEST_P(InterruptedReport, WhileGnuplotDrawsNothingIsLeftBehind) {
    const SignalCase& signal_case = GetParam();
    measure();
    // the picture of the run before stays as it was
    fs::create_directories(dir_ / "pictures");
    std::ofstream(dir_ / "pictures/00-0e-5c-00-00-10.png") << "the older picture";
    fs::create_directories(dir_ / "tmp");
    extra_env_["TMPDIR"] = (dir_ / "tmp").string();
    slow_gnuplot(signal_case.polite);
    while_running_ = [this, signal_case](pid_t pid) {
        if (wait_for_file(dir_ / ".bin/drawing")) {
            kill(pid, signal_case.number);
        }
    };
    const ToolRun report = run(HUSHREPORT_PATH, {"--json", "--plot", "pictures", "visit"});
    EXPECT_FALSE(report.timed_out);
    EXPECT_EQ(report.exit_code, 128 + signal_case.number) << report.err;
    EXPECT_THAT(report.err, HasSubstr(std::string("(!) interrupted by ") + signal_case.name +
                                      ": the run was stopped and cleaned up\n"));
    EXPECT_EQ(report.out, "");  // no report: the run did not finish
    // gnuplot was asked to end, and ended for good when it stayed
    EXPECT_EQ(read_text(dir_ / ".bin/signals"), "TERM\n");
    const pid_t gnuplot = std::stoi(read_text(dir_ / ".bin/pid"));
    EXPECT_EQ(kill(gnuplot, 0), -1) << "the stand-in gnuplot is still running";
    // one picture begun, no other drawn after the signal
    EXPECT_EQ(gnuplot_runs().size(), 1u);
    // the private directory is gone, and with it the half picture
    EXPECT_THAT(entries(dir_ / "tmp"), ::testing::IsEmpty());
    EXPECT_THAT(entries(dir_ / "pictures"), ::testing::ElementsAre("00-0e-5c-00-00-10.png"));
    EXPECT_EQ(read_text(dir_ / "pictures/00-0e-5c-00-00-10.png"), "the older picture");
}

// The same while the pictures of the visit page are drawn: no report, no
// page, the page of the run before as it was.
TEST_P(InterruptedReport, WhileThePagesPicturesAreDrawnNoPageIsWritten) {
    const SignalCase& signal_case = GetParam();
    measure();
    std::ofstream(dir_ / "page.html") << "the older page";
    fs::create_directories(dir_ / "tmp");
    extra_env_["TMPDIR"] = (dir_ / "tmp").string();
    slow_gnuplot(signal_case.polite);
    while_running_ = [this, signal_case](pid_t pid) {
        if (wait_for_file(dir_ / ".bin/drawing")) {
            kill(pid, signal_case.number);
        }
    };
    const ToolRun report = run(HUSHREPORT_PATH, {"--html", "page.html", "visit"});
    EXPECT_FALSE(report.timed_out);
    EXPECT_EQ(report.exit_code, 128 + signal_case.number) << report.err;
    EXPECT_EQ(report.out, "");
    EXPECT_EQ(gnuplot_runs().size(), 1u);
    EXPECT_THAT(entries(dir_ / "tmp"), ::testing::IsEmpty());
    EXPECT_EQ(read_text(dir_ / "page.html"), "the older page");
}

// While the records are read: the reading stops between two pieces, and
// no report is printed.
using InterruptedReading = InterruptedReport;

TEST_P(InterruptedReading, NoReportIsPrinted) {
    const SignalCase& signal_case = GetParam();
    measure();
    {
        std::ofstream out(dir_ / "visit/spectrum_cut", std::ios::binary);
        const std::string record =
            "# type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, version=1.2.3, "
            "mac=00:0e:5c:00:00:10\n-150.000000\t8.000000\n";
        for (int i = 0; i < 300000; ++i) {
            out << record;
        }
    }
    fs::create_directories(dir_ / "tmp");
    extra_env_["TMPDIR"] = (dir_ / "tmp").string();
    const fs::path big = fs::canonical(dir_ / "visit/spectrum_cut");
    // the signal once the report has the big file open
    while_running_ = [big, signal_case](pid_t pid) {
        const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(descriptors, error)) {
                std::error_code link_error;
                if (fs::read_symlink(entry.path(), link_error) == big) {
                    kill(pid, signal_case.number);
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    const ToolRun report = run(HUSHREPORT_PATH, {"visit"});
    EXPECT_EQ(report.exit_code, 128 + signal_case.number) << report.err;
    EXPECT_EQ(report.err, std::string("\n(!) interrupted by ") + signal_case.name +
                              ": the run was stopped and cleaned up\n");
    EXPECT_EQ(report.out, "");
    EXPECT_THAT(entries(dir_ / "tmp"), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    EachSignal, InterruptedReport,
    ::testing::Values(SignalCase{SIGINT, "SIGINT", true}, SignalCase{SIGTERM, "SIGTERM", true},
                      SignalCase{SIGHUP, "SIGHUP", true}, SignalCase{SIGTERM, "SIGTERM", false}),
    [](const auto& info) {
        return std::string(info.param.name) + (info.param.polite ? "" : "_GnuplotStays");
    });

INSTANTIATE_TEST_SUITE_P(EachSignal, InterruptedReading,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT", true},
                                           SignalCase{SIGTERM, "SIGTERM", true},
                                           SignalCase{SIGHUP, "SIGHUP", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
