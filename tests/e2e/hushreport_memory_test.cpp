// hushreport's memory does not grow with the number of records: a million
// tiny records are reported whole under a memory limit (ulimit -v) that
// the records alone would overrun many times; and under any memory limit a
// report that does not fit ends with a message and exit code 2, never an
// abort.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tool_test.h"

// AddressSanitizer reserves more address space than any limit allows.
#ifdef __SANITIZE_ADDRESS__
#define SKIP_UNDER_A_SANITIZER() GTEST_SKIP() << "no memory limit for AddressSanitizer"
#else
#define SKIP_UNDER_A_SANITIZER() (void)0
#endif

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;
namespace fs = std::filesystem;

const char* kStation = "00:0e:5c:00:00:10";

class ReportMemory : public ToolTest {
protected:
    // One passing station measured into visit/.
    void measure() {
        describe(one_station_network(kStation, {{"seed", 7}, {"sigma", 1}}));
        ASSERT_EQ(measure_station(kStation, "visit", 4).exit_code, 0);
    }
    // count one-line spectrum records, as a run cut short after its
    // header and first line would leave them; macs: how many stations they
    // are spread over.
    void tiny_records(const fs::path& file, int count, int macs = 1) const {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < count; ++i) {
            char line[160];
            const int station = 0x10 + i % macs;  // the first is the measured one's
            std::snprintf(line, sizeof line,
                          "# type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, "
                          "version=1.2.3, mac=00:0e:5c:%02x:%02x:%02x\n-150.000000\t8.000000\n",
                          (station >> 16) & 255, (station >> 8) & 255, station & 255);
            out << line;
        }
    }
    // hushreport with args under ulimit -v kib, its standard output into out.
    ToolRun limited(long kib, const std::vector<std::string>& args, const std::string& out) {
        output_path_ = (dir_ / out).string();
        fs::remove(dir_ / out);
        std::vector<std::string> shell = {
            "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", HUSHREPORT_PATH};
        shell.insert(shell.end(), args.begin(), args.end());
        const ToolRun result = run("/bin/sh", shell);
        output_path_.reset();
        return result;
    }
    // The last bytes of a file.
    std::string tail_of(const std::string& name, std::size_t bytes) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        in.seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(in.tellg());
        in.seekg(static_cast<std::streamoff>(size > bytes ? size - bytes : 0));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// A million records in 121 MB: the report once took 5 GB for them (and ran
// out of memory under a limit, exit code 134); now each record is judged,
// set aside and forgotten, and 64 MB of address space are plenty.
TEST_F(ReportMemory, AMillionRecordsUnderAMemoryLimit) {
    SKIP_UNDER_A_SANITIZER();
    measure();
    tiny_records(dir_ / "visit/spectrum_cut", 1000000);
    const ToolRun run = limited(64 << 10, {"visit"}, "report.txt");
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 3) << run.err;  // one judged and passing, the rest not judged
    EXPECT_EQ(run.err, "");
    const std::string end = tail_of("report.txt", 4096);
    EXPECT_THAT(end, HasSubstr("INCOMPLETE (visit/spectrum_cut#1000000): it holds 1 of the "
                               "1024 lines of a 2048-sample estimate\n"));
    EXPECT_GT(fs::file_size(dir_ / "report.txt"), 200000000u);
    // the summary line stands after the million rows
    std::ifstream in(dir_ / "report.txt");
    std::string line;
    std::size_t rows = 0;
    bool summary = false;
    while (std::getline(in, line)) {
        rows += line.starts_with("00:0e:5c:00:00:10  8-48") ? 1 : 0;
        summary = summary || line ==
                                 "1000001 records: 1 PASS, 0 MARGINAL, 0 FAIL, 1000000 not "
                                 "judged (1000000 INCOMPLETE)";
    }
    EXPECT_EQ(rows, 1000001u);
    EXPECT_TRUE(summary);
    fs::remove(dir_ / "report.txt");
}

// Memory that grows with the stations (the comparison keeps each one's last
// record): a limit it cannot fit under ends the report with a message and
// exit code 2, whatever the limit, never with an abort.
TEST_F(ReportMemory, AnyLimitEndsWithAMessageNeverAnAbort) {
    SKIP_UNDER_A_SANITIZER();
    measure();
    tiny_records(dir_ / "visit/spectrum_many", 5000, 5000);
    const std::string message =
        "hushreport: out of memory: the report cannot be made within the memory this run may "
        "take\n";
    int ran_out = 0;
    int reported = 0;
    for (long kib = 4 << 10; kib <= 96 << 10; kib += kib < 12 << 10 ? 1 << 10 : 16 << 10) {
        SCOPED_TRACE(kib);
        const ToolRun run = limited(kib, {"--compare", "visit", "visit"}, "compare.txt");
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.signal, 0);
        if (run.err.find("error while loading shared libraries") != std::string::npos) {
            EXPECT_LT(ran_out + reported, 1) << "the loader needs no more at a higher limit";
            continue;  // the program never started
        }
        if (run.exit_code == 2) {
            EXPECT_EQ(run.err, message);
            EXPECT_EQ(fs::file_size(dir_ / "compare.txt"), 0u);
            ++ran_out;
        } else {
            EXPECT_EQ(run.exit_code, 3) << run.err;
            EXPECT_EQ(run.err, "");
            ++reported;
        }
    }
    EXPECT_GT(ran_out, 0);
    // the same stations without the comparison: nothing is kept of records
    // not judged, and the report fits
    const ToolRun run = limited(16 << 10, {"visit"}, "report.txt");
    EXPECT_EQ(run.exit_code, 3) << run.err;
}

// Where the records cannot be set aside (no temporary file can be made in
// TMPDIR; /proc takes none, not even root's), the report says so and
// ends with 2 instead of printing a report with records missing.
TEST_F(ReportMemory, RecordsThatCannotBeSetAsideAreNoReport) {
    measure();
    tiny_records(dir_ / "visit/spectrum_cut", 20000);
    extra_env_["TMPDIR"] = "/proc";
    const ToolRun lost = run(HUSHREPORT_PATH, {"visit"});
    EXPECT_EQ(lost.exit_code, 2);
    EXPECT_EQ(lost.out, "");
    EXPECT_THAT(lost.err, HasSubstr("hushreport: the report cannot be made: its records could not "
                                    "be set aside (no temporary file could be made in /proc"));
    // a report that fits in memory needs no temporary file
    fs::remove(dir_ / "visit/spectrum_cut");
    EXPECT_EQ(run(HUSHREPORT_PATH, {"visit"}).exit_code, 0);
}

}  // namespace
