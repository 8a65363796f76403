// The measurement files: names, exact bytes, appending, and that a failed
// write never loses or half-writes a file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <tuple>

#include "case_name.h"
#include "spectrum.h"
#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using json = nlohmann::json;
namespace fs = std::filesystem;

const char* kLocal = "00:0e:5c:00:00:01";
const char* kStation = "00:0e:5c:00:00:10";

// Raw A/D words the simulated stations deliver, repeated to fill a capture:
// 97 words, so that the 500-word offset of chip id 2 shows.
std::vector<uint16_t> pattern() {
    std::vector<uint16_t> words;
    uint32_t x = 12345;
    for (int i = 0; i < 97; ++i) {
        x = x * 1103515245u + 12345u;
        words.push_back(static_cast<uint16_t>((x >> 16) & 0x0FFF));
    }
    words[5] = 0x0800;  // the most negative sample
    words[6] = 0x07FF;  // the largest
    return words;
}

struct Station {
    int chip = 1;
    bool calibrated = false;
};

// The samples of one block as the tool must store them.
std::vector<int16_t> block_of(const Station& s) {
    const auto words = pattern();
    const std::size_t n = s.chip == 2 ? 2560 : 2048;
    const std::size_t offset = s.chip == 2 ? 500 : 0;
    std::vector<int16_t> block(n);
    for (std::size_t k = 0; k < n; ++k) {
        uint16_t word = words[(offset + k) % words.size()];
        if ((word & 0x0800) != 0) {
            word |= 0xF000;
        }
        block[k] = static_cast<int16_t>(word);
    }
    return block;
}

std::string printf_text(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

const char* version_of(const Station& s) {
    return s.chip == 2 ? "2.7.6" : "1.2.3";
}

std::string header_values(const Station& s, const char* mac) {
    return printf_text("hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=%d, version=%s, mac=%s", s.chip,
                       version_of(s), mac);
}

std::string expected_spectrum(const Station& s, const char* mac, int reps) {
    std::string text = "# type=spectrum," + header_values(s, mac) + "\n";
    CalibrationCache calibration;
    double scale = 2.071763e-10;
    if (s.calibrated) {
        text +=
            "# type=spectrum, calibration_factor=6016, calibration_fstart=12, "
            "calibration_fend=44 , calibration_mask=150\n";
        calibration.valid = true;
        calibration.record = {12, 44, 8, 6016, 150};
        scale = std::pow(10.0, -9.4);
    }
    SpectrumEstimator estimator;
    const auto block = block_of(s);
    prepare_spectrum(estimator, static_cast<int32_t>(block.size()));
    for (int r = 0; r < reps; ++r) {
        accumulate_block(estimator, block);
    }
    std::vector<SpectrumLine> lines;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(finish_spectrum(estimator, reps, static_cast<uint8_t>(s.chip), scale, 8, calibration,
                              lines),
              kStatusOk);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines.size(), block.size() / 2);
    for (const auto& line : lines) {
        text += printf_text("%f\t%f\n", line.level, line.frequency);
    }
    return text;
}

std::string expected_samples(const Station& s, const char* mac, int reps) {
    std::string text = printf_text(
        "# type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=%d,version=%s, mac=%s\n",
        s.chip, version_of(s), mac);
    const auto block = block_of(s);
    for (int r = 0; r < reps; ++r) {
        for (int16_t sample : block) {
            text += printf_text("%f1\n",
                                static_cast<double>(sample) / static_cast<double>(block.size()));
        }
    }
    return text;
}

json device(const char* mac, const Station& s) {
    json d = {{"mac", mac},        {"role", "EP"},  {"version", version_of(s)},
              {"chip_id", s.chip}, {"hw_cfg", 674}, {"noise", {{"words", pattern()}}}};
    if (s.calibrated) {
        d["calibration"] = {
            {"fstart", 12}, {"fend", 44}, {"freq_offset", 8}, {"factor", 6016}, {"mask", 150}};
    }
    return d;
}

class MeasurementFiles : public ToolTest {
protected:
    json network(std::vector<std::pair<const char*, Station>> stations) const {
        json devices = json::array({{{"mac", kLocal}, {"local", true}, {"in_table", false}}});
        for (const auto& [mac, s] : stations) {
            devices.push_back(device(mac, s));
        }
        return {{"adapters", {"127.0.0.1", "192.168.77.10"}}, {"devices", devices}};
    }
    std::string file(const std::string& name) const { return read_text(dir_ / name); }
    bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
    void write_file(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // Names of the entries of the test directory that are not the test's own,
    // the visit log left out (hushmeter_visit_log_test.cpp checks it).
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(".") && name != "hushmeter-visits.jsonl") {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> hidden_leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".") && name != ".bin" && name != ".network.json" &&
                name != ".trace.jsonl" && name != ".sim-state" && name != ".gnuplot.log") {
                names.push_back(name);
            }
        }
        return names;
    }
};

struct FileCase {
    Station station;
    int reps;
};

class ExactFiles : public MeasurementFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ExactFiles, SingleStation) {
    const FileCase& c = GetParam();
    describe(network({{kStation, c.station}}));
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", std::to_string(c.reps)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, IsEmpty());
    EXPECT_EQ(file("spectrum.txt"), expected_spectrum(c.station, kStation, c.reps));
    EXPECT_EQ(file("samples.txt"), expected_samples(c.station, kStation, c.reps));
    EXPECT_EQ(entries(), (std::vector<std::string>{"samples.txt", "spectrum.txt"}));
    EXPECT_THAT(hidden_leftovers(), IsEmpty());
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Stations, ExactFiles,
                         ::testing::Values(FileCase{{1, false}, 2}, FileCase{{2, false}, 1},
                                           FileCase{{2, true}, 2}, FileCase{{0, true}, 1}),
                         named_by([](const FileCase& c) {
                             return "chip " + std::to_string(c.station.chip) +
                                    (c.station.calibrated ? " calibrated" : "") + " R " +
                                    std::to_string(c.reps);
                         }));

TEST_F(MeasurementFiles, KnownLines) {
    describe(network({{kStation, {1, false}}}));
    hushmeter({"-p", "-s", kStation, "-R", "1"});
    const std::string samples = file("samples.txt");
    EXPECT_THAT(samples, HasSubstr("\n-1.0000001\n0.9995121\n"));  // words 5 and 6
    const std::string spectrum = file("spectrum.txt");
    EXPECT_THAT(spectrum, HasSubstr("\t8.000000\n"));
    EXPECT_THAT(spectrum, HasSubstr("\t8.062500\n"));
    EXPECT_THAT(spectrum, HasSubstr("\t71.937500\n"));
}

TEST_F(MeasurementFiles, AppendAddsACompleteBlock) {
    describe(network({{kStation, {2, true}}}));
    const std::vector<std::string> args{"-p", "-s", kStation, "-R", "1", "-a"};
    hushmeter(args);
    const ToolRun second = hushmeter(args);
    EXPECT_EQ(second.exit_code, 0);
    const std::string one_spectrum = expected_spectrum({2, true}, kStation, 1);
    const std::string one_samples = expected_samples({2, true}, kStation, 1);
    EXPECT_EQ(file("spectrum.txt"), one_spectrum + one_spectrum);
    EXPECT_EQ(file("samples.txt"), one_samples + one_samples);
    // without -a the next run replaces both
    hushmeter({"-p", "-s", kStation, "-R", "1"});
    EXPECT_EQ(file("spectrum.txt"), one_spectrum);
}

TEST_F(MeasurementFiles, DotInADirectoryKeepsBothFilesInIt) {
    describe(network({{kStation, {1, false}}}));
    fs::create_directory(dir_ / "my.results");
    const ToolRun run =
        hushmeter({"-p", "-n", "-R", "1", "-t", "my.results/samples", "-f", "my.results/spectrum"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(file("my.results/spectrum_00-0E-5C-00-00-10"),
              expected_spectrum({1, false}, kStation, 1));
    EXPECT_EQ(file("my.results/samples_00-0E-5C-00-00-10"),
              expected_samples({1, false}, kStation, 1));
    EXPECT_EQ(entries(), (std::vector<std::string>{"my.results"}));
}

TEST_F(MeasurementFiles, OneDeviceMayTakeBothOutputs) {
    describe(network({{kStation, {1, false}}}));
    const ToolRun run =
        hushmeter({"-p", "-s", kStation, "-R", "1", "-t", "/dev/null", "-f", "/dev/null"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(entries().empty());
}

TEST_F(MeasurementFiles, NetworkRunNamesFilesPerStation) {
    const char* second = "00:0e:5c:00:00:2a";
    const char* third = "00:0e:5c:00:00:2b";
    describe(network({{kStation, {1, false}}, {second, {2, true}}, {third, {0, false}}}));
    const ToolRun run = hushmeter({"-p", "-n", "-R", "1", "-t", "out.log", "-f", "fd.x.txt"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"fd.x_00-0E-5C-00-00-10", "fd.x_00-0E-5C-00-00-2A",
                                        "fd.x_00-0E-5C-00-00-2B", "out_00-0E-5C-00-00-10",
                                        "out_00-0E-5C-00-00-2A", "out_00-0E-5C-00-00-2B"}));
    EXPECT_EQ(file("fd.x_00-0E-5C-00-00-2A"), expected_spectrum({2, true}, second, 1));
    EXPECT_EQ(file("out_00-0E-5C-00-00-2B"), expected_samples({0, false}, third, 1));
    // the calibration of the second station does not carry over to the third
    EXPECT_EQ(file("fd.x_00-0E-5C-00-00-2B"), expected_spectrum({0, false}, third, 1));
    // each station left noise-measurement mode before the next was connected
    std::vector<std::string> ends;
    for (const auto& name : calls()) {
        if (name == "CERT_disable_cert" || name == "CM_connect" || name == "sleep:1000" ||
            name == "CM_disconnect") {
            ends.push_back(name);
        }
    }
    const std::vector<std::string> tail{
        "CM_connect", "CERT_disable_cert", "sleep:1000", "CM_disconnect",
        "CM_connect", "CERT_disable_cert", "sleep:1000", "CM_disconnect",
        "CM_connect", "CERT_disable_cert", "sleep:1000", "CM_disconnect"};
    ASSERT_GE(ends.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(ends.end() - static_cast<long>(tail.size()), ends.end()),
              tail);
    expect_clean_exit();
}

TEST_F(MeasurementFiles, FullDiskIsReportedAndNothingIsLost) {
    describe(network({{kStation, {1, false}}}));
    const ToolRun full = hushmeter({"-p", "-s", kStation, "-R", "1", "-f", "/dev/full"});
    EXPECT_EQ(full.exit_code, 50);
    EXPECT_EQ(full.err, "ERROR: file /dev/full could not be written\n");
    EXPECT_FALSE(exists("samples.txt"));  // the samples file follows only a written spectrum
    expect_clean_exit();

    const ToolRun samples_full = hushmeter({"-p", "-s", kStation, "-R", "1", "-t", "/dev/full"});
    EXPECT_EQ(samples_full.exit_code, 50);
    EXPECT_EQ(samples_full.err, "ERROR: file /dev/full could not be written\n");
    EXPECT_EQ(file("spectrum.txt"), expected_spectrum({1, false}, kStation, 1));
}

TEST_F(MeasurementFiles, FailedWriteKeepsThePreviousFile) {
    describe(network({{kStation, {1, false}}}));
    const std::string old_spectrum(200000, 'x');
    write_file("spectrum.txt", old_spectrum);
    write_file("samples.txt", "old samples\n");
    // every file may grow to 30000 bytes: the spectrum (about 23 kB) fits, the samples
    // of two blocks (about 40 kB) do not
    file_size_limit_ = 30000;
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "2"});
    EXPECT_EQ(run.exit_code, 50);
    EXPECT_EQ(run.err, "ERROR: file samples.txt could not be written\n");
    EXPECT_EQ(file("spectrum.txt"), expected_spectrum({1, false}, kStation, 2));
    EXPECT_EQ(file("samples.txt"), "old samples\n");
    EXPECT_THAT(hidden_leftovers(), IsEmpty());
    expect_clean_exit();
}

TEST_F(MeasurementFiles, FailedAppendCutsTheFileBack) {
    describe(network({{kStation, {1, false}}}));
    const std::string old_spectrum(100000, 'x');
    write_file("spectrum.txt", old_spectrum);
    write_file("samples.txt", "old samples\n");
    file_size_limit_ = 110000;  // the appended spectrum block does not fit
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1", "-a"});
    EXPECT_EQ(run.exit_code, 50);
    EXPECT_EQ(run.err, "ERROR: file spectrum.txt could not be written\n");
    EXPECT_EQ(file("spectrum.txt"), old_spectrum);
    EXPECT_EQ(file("samples.txt"), "old samples\n");
}

// Appending to files past 2 GiB and 4 GiB, the limits of 32-bit file
// offsets and sizes: the record lands at the end and nothing before it
// changes, whether the file is replaced by a copy with the record (a file
// of the user's own with one link), appended to in place (a second link),
// or cut back to its old end when the record does not fit. The files are
// sparse: only the copy takes room on the disk, 2 GiB while the test runs.
struct LargeAppendCase {
    const char* name;
    long long size;
    bool second_link;
    bool room_for_the_record;
};

class LargeAppend : public MeasurementFiles,
                    public ::testing::WithParamInterface<LargeAppendCase> {};

TEST_P(LargeAppend, RecordLandsAtTheEnd) {
    const LargeAppendCase& c = GetParam();
    describe(network({{kStation, {1, false}}}));
    const std::string head = "first line\n";
    const std::string tail = "last line\n";
    const fs::path big = dir_ / "spectrum.txt";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const off_t end = static_cast<off_t>(c.size);
        const bool made =
            ::ftruncate(fd, end) == 0 &&
            ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
            ::pwrite(fd, tail.data(), tail.size(), end - static_cast<off_t>(tail.size())) ==
                static_cast<ssize_t>(tail.size());
        ::close(fd);
        ASSERT_TRUE(made) << "a sparse file of " << c.size << " bytes: " << std::strerror(errno);
    }
    if (c.second_link) {
        fs::create_hard_link(big, dir_ / "second-link");
    }
    struct stat before {};
    ASSERT_EQ(::stat(big.c_str(), &before), 0);
    const std::string record = expected_spectrum({1, false}, kStation, 1);
    if (!c.room_for_the_record) {
        file_size_limit_ = c.size + static_cast<long long>(record.size()) / 2;
    }

    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1", "-a"});

    struct stat after {};
    ASSERT_EQ(::stat(big.c_str(), &after), 0);
    const long long expected_size =
        c.size + (c.room_for_the_record ? static_cast<long long>(record.size()) : 0);
    EXPECT_EQ(static_cast<long long>(after.st_size), expected_size);
    const auto bytes_at = [&](long long offset, std::size_t count) {
        std::string bytes(count, '\0');
        const int fd = ::open(big.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got =
            fd >= 0 ? ::pread(fd, bytes.data(), count, static_cast<off_t>(offset)) : -1;
        if (fd >= 0) {
            ::close(fd);
        }
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    };
    EXPECT_EQ(bytes_at(0, head.size()), head);
    EXPECT_EQ(bytes_at(c.size - static_cast<long long>(tail.size()), tail.size()), tail);
    if (c.room_for_the_record) {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(bytes_at(c.size, record.size() + 1), record);
        EXPECT_EQ(file("samples.txt"), expected_samples({1, false}, kStation, 1));
    } else {
        EXPECT_EQ(run.exit_code, 50);
        EXPECT_EQ(run.err, "ERROR: file spectrum.txt could not be written\n");
    }
    // replaced by its copy, or written in place through its second link
    EXPECT_EQ(after.st_ino == before.st_ino, c.second_link);
    EXPECT_EQ(after.st_nlink, c.second_link ? 2u : 1u);
    EXPECT_THAT(hidden_leftovers(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeAppend,
    ::testing::Values(LargeAppendCase{"Past2GiBReplaced", (2LL << 30) + 4096, false, true},
                      LargeAppendCase{"Past4GiBInPlace", (4LL << 30) + 4096, true, true},
                      LargeAppendCase{"Past4GiBCutBack", (4LL << 30) + 4096, true, false}),
    [](const ::testing::TestParamInfo<LargeAppendCase>& info) { return info.param.name; });

TEST_F(MeasurementFiles, CaptureFailureLeavesThePreviousFiles) {
    json net = network({{kStation, {1, false}}});
    net["faults"] = {{{"op", "CERT_get_noise_sampling"}, {"skip", 1}, {"always", 13}}};
    describe(net);
    write_file("spectrum.txt", "old spectrum\n");
    write_file("samples.txt", "old samples\n");
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "2"});
    EXPECT_EQ(run.exit_code, 13);
    EXPECT_EQ(file("spectrum.txt"), "old spectrum\n");
    EXPECT_EQ(file("samples.txt"), "old samples\n");
    EXPECT_THAT(hidden_leftovers(), IsEmpty());
}

TEST_F(MeasurementFiles, FilesThatCannotBeOpened) {
    describe(network({{kStation, {1, false}}}));
    fs::create_directories(dir_ / "adir");
    const ToolRun spectrum = hushmeter({"-p", "-s", kStation, "-R", "1", "-f", "adir"});
    EXPECT_EQ(spectrum.exit_code, 50);
    EXPECT_EQ(spectrum.err, "ERROR: file adir could not be opened\n(!) adir: Is a directory\n");
    EXPECT_FALSE(exists("samples.txt"));

    // a file that cannot be made where its directory is missing is refused
    // before the station is measured (Conventions.OutputsThatCannotBeWritten...)
    const ToolRun samples = hushmeter({"-p", "-s", kStation, "-R", "1", "-t", "no/such/dir/s.txt"});
    EXPECT_EQ(samples.exit_code, 50);
    EXPECT_THAT(samples.err, HasSubstr("its directory no/such/dir does not exist"));
    EXPECT_TRUE(trace().empty());
}

TEST_F(MeasurementFiles, SpecialTargetsAreWrittenInPlace) {
    describe(network({{kStation, {1, false}}}));
    fs::create_directories(dir_ / "data");
    write_file("data/real.txt", "old\n");
    fs::create_symlink("data/real.txt", dir_ / "spectrum.txt");
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1", "-t", "/dev/null"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "spectrum.txt"));
    EXPECT_EQ(file("data/real.txt"), expected_spectrum({1, false}, kStation, 1));
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// ---------------------------------------------------------------------------
// What each kind of target becomes: replaced in one step, or written in
// place as an open for writing would; tried as an unprivileged user where
// privilege changes the answer.

struct stat stat_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

class FileTargets : public MeasurementFiles {
protected:
    void SetUp() override {
        MeasurementFiles::SetUp();
        describe(network({{kStation, {1, false}}}));
    }
    // Skips the test unless it can run the tool as nobody.
    bool can_run_as_nobody() {
        const passwd* user = ::getpwnam("nobody");
        const group* users = ::getgrnam("nogroup");
        if (::geteuid() != 0 || user == nullptr || users == nullptr ||
            ::access("/usr/bin/setpriv", X_OK) != 0) {
            return false;
        }
        nobody_ = user->pw_uid;
        nogroup_ = users->gr_gid;
        fs::permissions(dir_, fs::perms::all);  // the simulator's trace and state go here
        return true;
    }
    ToolRun hushmeter_as_nobody(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                     HUSHMETER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        return run("/usr/bin/setpriv", all);
    }
    void own(const std::string& name, uid_t user, gid_t group, mode_t mode) const {
        ASSERT_EQ(::chown((dir_ / name).c_str(), user, group), 0);
        ASSERT_EQ(::chmod((dir_ / name).c_str(), mode), 0);
    }
    uid_t nobody_ = 0;
    gid_t nogroup_ = 0;
    const std::string spectrum_ = expected_spectrum({1, false}, kStation, 1);
    const std::string samples_ = expected_samples({1, false}, kStation, 1);
};

#define SKIP_UNLESS_NOBODY()                                                               \
    if (!can_run_as_nobody()) {                                                            \
        GTEST_SKIP() << "needs root and setpriv to run the tool as the unprivileged user " \
                        "nobody";                                                          \
    }

TEST_F(FileTargets, OwnFileIsReplacedWithItsMode) {
    for (const bool append : {false, true}) {
        write_file("spectrum.txt", "old\n");
        ASSERT_EQ(::chmod((dir_ / "spectrum.txt").c_str(), 0604), 0);
        const ino_t old_inode = stat_of(dir_ / "spectrum.txt").st_ino;
        std::vector<std::string> args{"-p", "-s", kStation, "-R", "1"};
        if (append) {
            args.push_back("-a");
        }
        const ToolRun run = hushmeter(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(file("spectrum.txt"), append ? "old\n" + spectrum_ : spectrum_);
        const struct stat info = stat_of(dir_ / "spectrum.txt");
        EXPECT_NE(info.st_ino, old_inode);  // a new file took the old one's place
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        EXPECT_THAT(hidden_leftovers(), IsEmpty());
    }
}

TEST_F(FileTargets, FifoIsWrittenInPlace) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_text(dir_ / "pipe"); });
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1", "-f", "pipe"});
    reader.join();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(received, spectrum_);
    EXPECT_TRUE(S_ISFIFO(stat_of(dir_ / "pipe").st_mode));
    EXPECT_THAT(hidden_leftovers(), IsEmpty());
}

TEST_F(FileTargets, ReadOnlyFilesAreRefusedAsAnOpenForWritingWould) {
    SKIP_UNLESS_NOBODY();
    struct Case {
        const char* name;
        const char* message;
        bool spectrum_written;
    };
    for (const Case& c :
         {Case{"spectrum.txt",
               "(!) the spectrum file spectrum.txt cannot be written (Permission denied); nothing "
               "was measured\n",
               false},
          // refused before the station is measured: no half-written visit
          Case{"samples.txt",
               "(!) the samples file samples.txt cannot be written (Permission denied); nothing "
               "was measured\n",
               false}}) {
        fs::remove(dir_ / "spectrum.txt");
        fs::remove(dir_ / "samples.txt");
        write_file(c.name, "read-only\n");
        own(c.name, nobody_, nogroup_, 0444);
        const ToolRun run = hushmeter_as_nobody({"-p", "-s", kStation, "-R", "1"});
        EXPECT_EQ(run.exit_code, 50) << c.name;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(file(c.name), "read-only\n");
        EXPECT_EQ(exists("spectrum.txt") && file("spectrum.txt") == spectrum_, c.spectrum_written);
        EXPECT_THAT(hidden_leftovers(), IsEmpty());
        expect_clean_exit();
    }
}

// Started with standard output or error closed, the tool must not let a
// file it opens take the stream's descriptor: the console text would land
// in the measurement files. A console that cannot take text (closed, full)
// stops nothing and fails nothing: the files hold the result.
TEST_F(MeasurementFiles, LostConsoleNeitherCorruptsNorFailsTheMeasurement) {
    describe(network({{kStation, {1, false}}}));
    struct Case {
        const char* name;
        std::optional<std::string> output;
        std::optional<std::string> error;
    };
    for (const Case& c :
         {Case{"output closed", "", std::nullopt}, Case{"error closed", std::nullopt, ""},
          Case{"both closed", "", ""}, Case{"output full", "/dev/full", std::nullopt},
          Case{"both full", "/dev/full", "/dev/full"}}) {
        fs::remove(dir_ / "spectrum.txt");
        fs::remove(dir_ / "samples.txt");
        output_path_ = c.output;
        error_path_ = c.error;
        // progress goes to standard output, a failed start of sampling to
        // standard error, while the samples are being stored
        json net = network({{kStation, {1, false}}});
        net["faults"] = {{{"op", "CERT_start_noise_sampling"}, {"skip", 1}, {"statuses", {12}}}};
        describe(net);
        const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "3"});
        EXPECT_EQ(run.exit_code, 0) << c.name;
        EXPECT_EQ(file("spectrum.txt"), expected_spectrum({1, false}, kStation, 3)) << c.name;
        EXPECT_EQ(file("samples.txt"), expected_samples({1, false}, kStation, 3)) << c.name;
        EXPECT_THAT(hidden_leftovers(), IsEmpty()) << c.name;
        expect_clean_exit();
    }
}

TEST_F(FileTargets, FilesThatCannotBeReplacedAreWrittenInPlace) {
    SKIP_UNLESS_NOBODY();
    // a writable file in a directory where nobody cannot create files
    fs::create_directory(dir_ / "closed");
    write_file("closed/spectrum.txt", "old\n");
    own("closed/spectrum.txt", 0, 0, 0666);
    // and the visit log there, which nobody may write too (else the run
    // would measure nothing)
    write_file("closed/hushmeter-visits.jsonl", "");
    own("closed/hushmeter-visits.jsonl", 0, 0, 0666);
    // someone else's file that nobody may write
    write_file("theirs.txt", "old\n");
    own("theirs.txt", 0, 0, 0666);
    // nobody's own file, with a group nobody is not in
    write_file("grouped.txt", "old\n");
    own("grouped.txt", nobody_, 0, 0660);
    ::chmod((dir_ / "grouped.txt").c_str(), 0666);
    // nobody's own file with a second link
    write_file("linked.txt", "old\n");
    own("linked.txt", nobody_, nogroup_, 0644);
    fs::create_hard_link(dir_ / "linked.txt", dir_ / "other-link.txt");

    for (const std::string name :
         {"closed/spectrum.txt", "theirs.txt", "grouped.txt", "linked.txt"}) {
        const struct stat before = stat_of(dir_ / name);
        const ToolRun run =
            hushmeter_as_nobody({"-p", "-s", kStation, "-R", "1", "-f", name, "-t", "s.txt"});
        EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
        EXPECT_EQ(file(name), spectrum_) << name;
        const struct stat after = stat_of(dir_ / name);
        EXPECT_EQ(after.st_ino, before.st_ino) << name;
        EXPECT_EQ(after.st_uid, before.st_uid) << name;
        EXPECT_EQ(after.st_gid, before.st_gid) << name;
        EXPECT_EQ(after.st_mode, before.st_mode) << name;
        EXPECT_THAT(hidden_leftovers(), IsEmpty());
    }
    EXPECT_EQ(file("other-link.txt"), spectrum_);
    EXPECT_TRUE(fs::directory_iterator(dir_ / "closed")->path().filename() == "spectrum.txt");
}

TEST_F(FileTargets, RootKeepsTheOwnerOfAnotherUsersFile) {
    SKIP_UNLESS_NOBODY();
    write_file("spectrum.txt", "old\n");
    own("spectrum.txt", nobody_, nogroup_, 0640);
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(file("spectrum.txt"), spectrum_);
    const struct stat info = stat_of(dir_ / "spectrum.txt");
    EXPECT_EQ(info.st_uid, nobody_);
    EXPECT_EQ(info.st_gid, nogroup_);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileTargets, LinkIsWrittenThroughInPlace) {
    write_file("real.txt", "old\n");
    const ino_t inode = stat_of(dir_ / "real.txt").st_ino;
    fs::create_symlink("real.txt", dir_ / "spectrum.txt");
    for (const char* append : {"", "-a"}) {
        std::vector<std::string> args{"-p", "-s", kStation, "-R", "1"};
        if (*append != '\0') {
            args.push_back(append);
        }
        const ToolRun run = hushmeter(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "spectrum.txt"));
    EXPECT_EQ(stat_of(dir_ / "real.txt").st_ino, inode);
    EXPECT_EQ(file("real.txt"), spectrum_ + spectrum_);
}

// A link planted by another user in a sticky directory such as /tmp: the
// kernel refuses to follow it for root (fs.protected_symlinks), the tool
// must not get around that by resolving the link itself, and it applies the
// same rule where that setting is off. Both writes and appends.
TEST_F(FileTargets, LinkPlantedInAStickyDirectoryIsNotFollowed) {
    SKIP_UNLESS_NOBODY();
    const fs::path shared = dir_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    write_file("secret", "root's own\n");
    ASSERT_EQ(::chmod((dir_ / "secret").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "secret", shared / "spectrum.txt");
    ASSERT_EQ(::lchown((shared / "spectrum.txt").c_str(), nobody_, nogroup_), 0);
    for (const bool append : {false, true}) {
        std::vector<std::string> args{"-p", "-s", kStation, "-R", "1", "-f", "shared/spectrum.txt"};
        if (append) {
            args.push_back("-a");
        }
        const ToolRun run = hushmeter(args);
        EXPECT_EQ(run.exit_code, 50) << append;
        EXPECT_EQ(run.err,
                  "ERROR: file shared/spectrum.txt could not be opened\n(!) "
                  "shared/spectrum.txt: Permission denied\n");
        EXPECT_EQ(file("secret"), "root's own\n");
        EXPECT_TRUE(fs::is_symlink(shared / "spectrum.txt"));
        expect_clean_exit();
    }
    // the user's own link there is followed as before
    fs::remove(shared / "spectrum.txt");
    fs::create_symlink(dir_ / "secret", shared / "spectrum.txt");
    const ToolRun own = hushmeter({"-p", "-s", kStation, "-R", "1", "-f", "shared/spectrum.txt"});
    EXPECT_EQ(own.exit_code, 0) << own.err;
    EXPECT_EQ(file("secret"), spectrum_);
}

// Links planted by another user (here daemon) in a shared sticky directory
// anywhere on the way to a file: a second hop after a link of the user's
// own, and a link to a directory inside the path. None is followed, for a
// replacement or an append, by root or by an unprivileged user, whatever
// fs.protected_symlinks says; the same chains of the user's own links are.
TEST_F(FileTargets, EveryLinkOnTheWayFollowsTheRule) {
    SKIP_UNLESS_NOBODY();
    const passwd* planter = ::getpwnam("daemon");
    ASSERT_NE(planter, nullptr);
    const fs::path shared = dir_ / "shared";
    // the visit log beside s.txt, which nobody may write too
    write_file("hushmeter-visits.jsonl", "");
    own("hushmeter-visits.jsonl", nobody_, nogroup_, 0666);
    for (const bool as_nobody : {false, true}) {
        const uid_t user = as_nobody ? nobody_ : 0;
        const gid_t group = as_nobody ? nogroup_ : 0;
        struct Case {
            const char* name;
            const char* target;  // -f
            bool planted;
        };
        for (const Case& c : {Case{"second hop", "shared/l6", true},
                              Case{"directory link", "shared/dir7/victim", true},
                              Case{"own second hop", "shared/l6", false},
                              Case{"own directory link", "shared/dir7/victim", false}}) {
            for (const bool append : {false, true}) {
                const std::string label = std::string(c.name) + (append ? " -a" : "") +
                                          (as_nobody ? " as nobody" : " as root");
                fs::remove_all(shared);
                fs::remove_all(dir_ / "private");
                fs::create_directories(shared);
                ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
                fs::create_directories(dir_ / "private");
                own("private", user, group, 0700);
                write_file("private/victim", "the user's own\n");
                own("private/victim", user, group, 0600);
                const uid_t link_owner = c.planted ? planter->pw_uid : user;
                // l6 is the user's own; hop6, its target, is the planter's
                fs::create_symlink("hop6", shared / "l6");
                ASSERT_EQ(::lchown((shared / "l6").c_str(), user, group), 0);
                fs::create_symlink(dir_ / "private/victim", shared / "hop6");
                ASSERT_EQ(::lchown((shared / "hop6").c_str(), link_owner, group), 0);
                fs::create_symlink(dir_ / "private", shared / "dir7");
                ASSERT_EQ(::lchown((shared / "dir7").c_str(), link_owner, group), 0);
                std::vector<std::string> args{"-p", "-s",     kStation, "-R",   "1",
                                              "-f", c.target, "-t",     "s.txt"};
                if (append) {
                    args.push_back("-a");
                }
                fs::remove(dir_ / "s.txt");
                const ToolRun run = as_nobody ? hushmeter_as_nobody(args) : hushmeter(args);
                if (c.planted) {
                    EXPECT_EQ(run.exit_code, 50) << label;
                    // a planted link to the directory is met first on the way
                    // to the visit log there, which refuses it the same way
                    const std::string directory = fs::path(c.target).parent_path().string();
                    EXPECT_EQ(run.err, directory == "shared/dir7"
                                           ? "(!) the visit log " + directory +
                                                 "/hushmeter-visits.jsonl cannot be written "
                                                 "(Permission denied); nothing was measured\n"
                                           : "ERROR: file " + std::string(c.target) +
                                                 " could not be opened\n(!) " + c.target +
                                                 ": Permission denied\n")
                        << label;
                    EXPECT_EQ(file("private/victim"), "the user's own\n") << label;
                } else {
                    EXPECT_EQ(run.exit_code, 0) << label << ": " << run.err;
                    EXPECT_EQ(file("private/victim"),
                              append ? "the user's own\n" + spectrum_ : spectrum_)
                        << label;
                }
                EXPECT_TRUE(fs::is_symlink(shared / "hop6")) << label;
                EXPECT_TRUE(fs::is_symlink(shared / "dir7")) << label;
                EXPECT_THAT(hidden_leftovers(), IsEmpty()) << label;
                expect_clean_exit();
            }
        }
    }
}

// -g pictures go the data files' way: a picture's name that another user
// made a link in a sticky directory, or a GIF directory (-k) that is
// another user's link there, leads nowhere; what was made is in place.
TEST_F(FileTargets, PicturesFollowNoPlantedLink) {
    SKIP_UNLESS_NOBODY();
    const passwd* planter = ::getpwnam("daemon");
    ASSERT_NE(planter, nullptr);
    fs::permissions(dir_ / ".bin", fs::perms::all);  // the stand-in gnuplot, for nobody too
    fs::permissions(dir_ / ".bin/gnuplot", fs::perms::all);
    write_file("hushmeter-visits.jsonl", "");  // the visit log, for nobody too
    own("hushmeter-visits.jsonl", nobody_, nogroup_, 0666);
    const fs::path shared = dir_ / "shared";
    for (const bool as_nobody : {false, true}) {
        const uid_t user = as_nobody ? nobody_ : 0;
        const gid_t group = as_nobody ? nogroup_ : 0;
        for (const char* gif_directory : {"shared", "shared/gifs"}) {
            const std::string label =
                std::string(gif_directory) + (as_nobody ? " as nobody" : " as root");
            fs::remove_all(shared);
            fs::remove_all(dir_ / "private");
            fs::create_directories(shared);
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            fs::create_directories(dir_ / "private");
            own("private", user, group, 0700);
            write_file("private/victim", "the user's own\n");
            own("private/victim", user, group, 0600);
            fs::create_symlink(dir_ / "private/victim", shared / "spectrum.gif");
            ASSERT_EQ(::lchown((shared / "spectrum.gif").c_str(), planter->pw_uid, group), 0);
            fs::create_symlink(dir_ / "private", shared / "gifs");
            ASSERT_EQ(::lchown((shared / "gifs").c_str(), planter->pw_uid, group), 0);
            for (const char* name :
                 {"spectrum.txt", "samples.txt", "freqdomainscript.txt", "timedomainscript.txt"}) {
                fs::remove(dir_ / name);  // root's, from the run before
            }
            const std::vector<std::string> args{"-s", kStation, "-R",         "1",
                                                "-g", "-k",     gif_directory};
            const ToolRun run = as_nobody ? hushmeter_as_nobody(args) : hushmeter(args);
            EXPECT_EQ(run.exit_code, 50) << label;
            EXPECT_EQ(file("private/victim"), "the user's own\n") << label;
            EXPECT_FALSE(exists("private/spectrum.gif")) << label;
            EXPECT_FALSE(exists("private/samples.gif")) << label;
            EXPECT_THAT(run.out, Not(HasSubstr("spectrum graph saved"))) << label;
            if (std::string(gif_directory) == "shared/gifs") {
                // another user's link as the GIF directory: refused before measuring
                EXPECT_EQ(run.err,
                          "(!) the GIF directory shared/gifs could not be made "
                          "(Permission denied)\n")
                    << label;
                EXPECT_TRUE(trace().empty()) << label;
                continue;
            }
            EXPECT_THAT(run.err, HasSubstr("(!) picture shared/spectrum.gif not made from "
                                           "freqdomainscript.txt: it could not be written"))
                << label;
            // the other picture has no link in its way
            EXPECT_THAT(run.out, HasSubstr("samples  graph saved in shared/samples.gif\n"));
            EXPECT_EQ(file("shared/samples.gif"), "GIF89a;") << label;
            EXPECT_EQ(stat_of(shared / "samples.gif").st_uid, user) << label;
            EXPECT_EQ(file("spectrum.txt"), spectrum_) << label;
            expect_clean_exit();
        }
    }
    // a GIF directory to be made below the planted link is not made there
    const ToolRun below = hushmeter({"-s", kStation, "-R", "1", "-g", "-k", "shared/gifs/new"});
    EXPECT_EQ(below.exit_code, 50);
    EXPECT_EQ(below.err,
              "(!) the GIF directory shared/gifs/new could not be made (Permission "
              "denied)\n");
    EXPECT_FALSE(exists("private/new"));
    EXPECT_TRUE(trace().empty());
}

// In a network run every station's pair of files is compared, once the
// station table is known and before any station is measured: a link or a
// hard link between them, to another station's file or to a script is
// refused as the single-station spellings are, and nothing is written.
TEST_F(FileTargets, NetworkStationFilesThatWouldShareAFileAreRefused) {
    const char* second = "00:0e:5c:00:00:2a";
    describe(network({{kStation, {1, false}}, {second, {1, false}}}));
    const std::string samples = "samples_00-0E-5C-00-00-10";
    const std::string spectrum = "spectrum_00-0E-5C-00-00-10";
    const std::string other_spectrum = "spectrum_00-0E-5C-00-00-2A";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"symbolic link",
         [&] { fs::create_symlink(samples, dir_ / spectrum); },
         {"-p"},
         "(!) the samples of 00:0e:5c:00:00:10 and the spectrum of 00:0e:5c:00:00:10 would both "
         "be written to " +
             samples},
        {"hard link",
         [&] {
             write_file(samples, "kept\n");
             fs::create_hard_link(dir_ / samples, dir_ / spectrum);
         },
         {"-p", "-a"},
         "(!) the samples of 00:0e:5c:00:00:10 and the spectrum of 00:0e:5c:00:00:10 would both "
         "be written to " +
             samples},
        {"another station's file",
         [&] { fs::create_symlink(samples, dir_ / other_spectrum); },
         {"-p"},
         "(!) the samples of 00:0e:5c:00:00:10 and the spectrum of 00:0e:5c:00:00:2a would both "
         "be written to " +
             samples},
        {"a script",
         [&] { fs::create_symlink("freqdomainscript.txt", dir_ / spectrum); },
         {},
         "(!) the spectrum of 00:0e:5c:00:00:10 and the frequency script would both be written "
         "to " +
             spectrum},
        {"a picture",
         [&] { fs::create_symlink("samples.gif", dir_ / other_spectrum); },
         {"-g"},
         "(!) the spectrum of 00:0e:5c:00:00:2a and the samples picture would both be written "
         "to " +
             other_spectrum},
    };
    for (const Case& c : cases) {
        for (const auto& entry : entries()) {
            fs::remove_all(dir_ / entry);
        }
        c.plant();
        const auto before = entries();
        std::vector<std::string> args{"-n", "-R", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = hushmeter(args);
        EXPECT_EQ(run.exit_code, 255) << c.name;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.name;
        EXPECT_EQ(entries(), before) << c.name;
        if (exists(samples)) {
            EXPECT_EQ(file(samples), "kept\n") << c.name;
        }
        for (const std::string& call : calls()) {
            EXPECT_THAT(call, Not(HasSubstr("noise"))) << c.name;  // no station measured
        }
        EXPECT_THAT(hidden_leftovers(), IsEmpty()) << c.name;
        expect_clean_exit();
    }
}

// A POSIX ACL as the kernel stores it in system.posix_acl_*: entries of
// (tag, permissions, id).
std::string acl(std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> entries) {
    std::string bytes;
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(2, 4);  // the format's version
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

std::optional<std::string> attribute_of(const fs::path& path, const char* name) {
    char value[4096];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0) {
        return std::nullopt;
    }
    return std::string(value, static_cast<std::size_t>(size));
}

int flags_of(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    EXPECT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << path;
    ::close(fd);
    return flags;
}

// Replacing a file keeps what the user set on it: its access ACL (or none,
// not one a default ACL of the directory would give a new file), its user.*
// extended attributes and its inode flags; an append-only file is appended
// to in place and cannot be replaced.
TEST_F(FileTargets, ReplacedFileKeepsItsAclAttributesAndFlags) {
    SKIP_UNLESS_NOBODY();
    constexpr uint16_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
    constexpr uint32_t kNone = 0xFFFFFFFF;
    fs::create_directories(dir_ / "acl");
    const std::string grants_nobody = acl({{kUserObj, 7, kNone},
                                           {kUser, 6, nobody_},
                                           {kGroupObj, 5, kNone},
                                           {kMask, 7, kNone},
                                           {kOther, 5, kNone}});
    if (::setxattr((dir_ / "acl").c_str(), "system.posix_acl_default", grants_nobody.data(),
                   grants_nobody.size(), 0) != 0) {
        GTEST_SKIP() << "no ACLs on this file system";
    }
    const std::string reads_nobody = acl({{kUserObj, 6, kNone},
                                          {kUser, 4, nobody_},
                                          {kGroupObj, 4, kNone},
                                          {kMask, 4, kNone},
                                          {kOther, 0, kNone}});
    for (const bool append : {false, true}) {
        const std::string label = append ? "-a" : "replaced";
        for (const char* name : {"acl/plain.txt", "acl/listed.txt", "acl/marked.txt"}) {
            fs::remove(dir_ / name);
            write_file(name, "old\n");
            ASSERT_EQ(::chmod((dir_ / name).c_str(), 0640), 0);
        }
        // a plain file that the directory's default ACL gave no entry for nobody
        ASSERT_EQ(::removexattr((dir_ / "acl/plain.txt").c_str(), "system.posix_acl_access"), 0);
        ASSERT_EQ(::setxattr((dir_ / "acl/listed.txt").c_str(), "system.posix_acl_access",
                             reads_nobody.data(), reads_nobody.size(), 0),
                  0);
        ASSERT_EQ(::removexattr((dir_ / "acl/marked.txt").c_str(), "system.posix_acl_access"), 0);
        ASSERT_EQ(::setxattr((dir_ / "acl/marked.txt").c_str(), "user.origin", "site 7", 6, 0), 0);
        const bool flags =
            std::system(
                ("chattr +d '" + (dir_ / "acl/marked.txt").string() + "' 2>/dev/null").c_str()) ==
            0;
        for (const char* name : {"acl/plain.txt", "acl/listed.txt", "acl/marked.txt"}) {
            std::vector<std::string> args{"-p", "-s", kStation, "-R", "1", "-f", name};
            if (append) {
                args.push_back("-a");
            }
            const ToolRun run = hushmeter(args);
            EXPECT_EQ(run.exit_code, 0) << label << " " << name << ": " << run.err;
            EXPECT_EQ(file(name), append ? "old\n" + spectrum_ : spectrum_) << label << name;
            EXPECT_EQ(stat_of(dir_ / name).st_mode & 07777, 0640u) << label << name;
        }
        EXPECT_EQ(attribute_of(dir_ / "acl/plain.txt", "system.posix_acl_access"), std::nullopt)
            << label;
        EXPECT_EQ(attribute_of(dir_ / "acl/listed.txt", "system.posix_acl_access"), reads_nobody)
            << label;
        EXPECT_EQ(attribute_of(dir_ / "acl/marked.txt", "user.origin"), "site 7") << label;
        if (flags) {
            EXPECT_NE(flags_of(dir_ / "acl/marked.txt") & FS_NODUMP_FL, 0) << label;
        }
        // nobody, whom the directory's default ACL grants, still cannot read
        const ToolRun peek =
            run("/usr/bin/setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                     "/bin/cat", (dir_ / "acl/plain.txt").string()});
        EXPECT_NE(peek.exit_code, 0) << label;
        EXPECT_TRUE(peek.out.empty()) << label;
    }

    // append-only (chattr +a): appended to in place, never replaced
    write_file("log.txt", "first\n");
    if (std::system(("chattr +a '" + (dir_ / "log.txt").string() + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "chattr +a is not possible here";
    }
    const ino_t inode = stat_of(dir_ / "log.txt").st_ino;
    const ToolRun appended = hushmeter({"-p", "-s", kStation, "-R", "1", "-f", "log.txt", "-a"});
    const ToolRun replaced = hushmeter({"-p", "-s", kStation, "-R", "1", "-f", "log.txt"});
    EXPECT_EQ(std::system(("chattr -a '" + (dir_ / "log.txt").string() + "'").c_str()), 0);
    EXPECT_EQ(appended.exit_code, 0) << appended.err;
    EXPECT_EQ(replaced.exit_code, 50);
    // the fixed message, then why
    EXPECT_EQ(replaced.err,
              "ERROR: file log.txt could not be opened\n(!) log.txt: Operation not permitted\n");
    EXPECT_EQ(file("log.txt"), "first\n" + spectrum_);
    EXPECT_EQ(stat_of(dir_ / "log.txt").st_ino, inode);
    EXPECT_THAT(hidden_leftovers(), IsEmpty());
}

// The links the kernel makes in /proc lead to open files, not names: the
// standard output's names are written through them as before.
TEST_F(FileTargets, StandardOutputByItsNames) {
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const bool append : {false, true}) {
            std::vector<std::string> args{"-p", "-s", kStation, "-R", "1", "-f", name};
            if (append) {
                args.push_back("-a");
            }
            const ToolRun run = hushmeter(args);
            EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
            EXPECT_THAT(run.out, HasSubstr(spectrum_)) << name;
        }
    }
}

TEST_F(FileTargets, LongestNamesAreWritten) {
    const std::string samples(255, 's');
    const std::string spectrum = std::string(251, 'f') + ".txt";
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1", "-t", samples, "-f", spectrum});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(file(spectrum), spectrum_);
    EXPECT_EQ(file(samples), samples_);
    EXPECT_THAT(hidden_leftovers(), IsEmpty());

    // per-station names: a base of 237 characters and the 18 of "_<MAC>"
    const std::string base(237, 'b');
    const ToolRun network_run = hushmeter({"-p", "-n", "-R", "1", "-t", base + ".x", "-f", "f.x"});
    EXPECT_EQ(network_run.exit_code, 0) << network_run.err;
    EXPECT_EQ(file(base + "_00-0E-5C-00-00-10"), samples_);
}

TEST_F(FileTargets, LongerNamesAreRefusedBeforeAnyDeviceIsTouched) {
    const std::string too_long(256, 'n');
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {{"-t", too_long},
              "(!) the file name of -t is too long: 256 characters, at most "
              "255 can be written; give a shorter name\n"},
             {{"-f", "dir/" + too_long}, "(!) the file name of -f is too long: 260 characters"},
             {{"-n", "-f", std::string(238, 'b') + ".txt"},
              "(!) the file name of -f is too long: 256 characters with the \"_<MAC>\" of each "
              "station, at most 255"}}) {
        const ToolRun run = hushmeter(c.args);
        EXPECT_EQ(run.exit_code, 255) << c.args.back();
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_TRUE(trace().empty());
    }
}

// Holds an exclusive lock on a file, as another run appending to it would.
class HeldLock {
public:
    explicit HeldLock(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void append(const std::string& text) const {
        EXPECT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Whether process pid waits for a flock (a blocked entry in /proc/locks).
bool waits_for_lock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string owner = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos && line.find(owner) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Waits (up to 30 s) until process pid waits for a flock; false when it
// never did.
bool comes_to_wait_for_lock(pid_t pid) {
    for (int i = 0; i < 30000; ++i) {
        if (waits_for_lock(pid)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A run waits for another run that holds the file, with -a or without,
// before it puts the station into noise-measurement mode.
TEST_F(FileTargets, EveryRunWaitsForAnotherRunWritingTheFile) {
    for (const bool append : {true, false}) {
        write_file("spectrum.txt", "first record\n");
        fs::remove(dir_ / "samples.txt");
        HeldLock other(dir_ / "spectrum.txt");
        bool waited = false;
        std::vector<std::string> calls_while_waiting;
        while_running_ = [&](pid_t pid) {
            waited = comes_to_wait_for_lock(pid);
            calls_while_waiting = calls();
            other.append("the other run's record\n");
            other.release();
        };
        std::vector<std::string> args{"-p", "-s", kStation, "-R", "1"};
        if (append) {
            args.push_back("-a");
        }
        const ToolRun run = hushmeter(args);
        EXPECT_TRUE(waited) << append;
        // the station is not in noise-measurement mode while the run waits
        EXPECT_THAT(calls_while_waiting, Not(::testing::Contains(HasSubstr("enable_noise"))));
        EXPECT_THAT(calls(), ::testing::Contains(HasSubstr("enable_noise")));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(file("spectrum.txt"),
                  (append ? "first record\nthe other run's record\n" : "") + spectrum_);
        const std::string message = "waiting for another run to finish writing spectrum.txt\n";
        EXPECT_THAT(run.out, HasSubstr(message));
        EXPECT_EQ(run.out.find(message), run.out.rfind(message));  // said once
        EXPECT_EQ(file("samples.txt"), samples_);
        expect_clean_exit();
    }
}

// A signal ends the wait for another run's lock, with -a or without, both
// before the station is measured and when the lock was taken while it was
// being measured (then the run waits at the file itself); the file stays as
// the other run has it.
TEST_F(FileTargets, InterruptedWhileWaitingForTheLock) {
    json net = network({{kStation, {1, false}}});
    net["faults"] = {{{"op", "CERT_get_noise_sampling"}, {"statuses", {0}}, {"delay_ms", 300}}};
    describe(net);
    for (const bool append : {true, false}) {
        for (const bool while_measuring : {false, true}) {
            write_file("spectrum.txt", "first record\n");
            fs::remove(dir_ / "samples.txt");
            std::optional<HeldLock> other;
            if (!while_measuring) {
                other.emplace(dir_ / "spectrum.txt");
            }
            bool waited = false;
            while_running_ = [&](pid_t pid) {
                if (while_measuring && wait_for_trace({"\"phase\":\"delay\""})) {
                    other.emplace(dir_ / "spectrum.txt");
                }
                waited = comes_to_wait_for_lock(pid);
                ::kill(pid, SIGTERM);
            };
            std::vector<std::string> args{"-p", "-s", kStation, "-R", "1"};
            if (append) {
                args.push_back("-a");
            }
            const ToolRun run = hushmeter(args);
            const std::string which =
                std::string(append ? "-a" : "no -a") + (while_measuring ? ", while measuring" : "");
            EXPECT_TRUE(waited) << which;
            EXPECT_EQ(run.exit_code, 143) << which << run.err;
            EXPECT_THAT(run.out,
                        HasSubstr("waiting for another run to finish writing spectrum.txt\n"));
            EXPECT_THAT(run.err, Not(HasSubstr("could not be")));
            EXPECT_EQ(file("spectrum.txt"), "first record\n") << which;
            EXPECT_FALSE(exists("samples.txt")) << which;
            EXPECT_THAT(hidden_leftovers(), IsEmpty()) << which;
            expect_clean_exit();
        }
    }
}

TEST_F(FileTargets, ConcurrentAppendsKeepEachRecordWhole) {
    const std::vector<std::string> args{"-p", "-s", kStation, "-R", "40", "-a"};
    ToolRun first;
    std::thread other([&] { first = hushmeter(args); });
    const ToolRun second = hushmeter(args);
    other.join();
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(second.exit_code, 0) << second.err;
    const std::string spectrum = expected_spectrum({1, false}, kStation, 40);
    const std::string samples = expected_samples({1, false}, kStation, 40);
    EXPECT_TRUE(file("spectrum.txt") == spectrum + spectrum);
    EXPECT_TRUE(file("samples.txt") == samples + samples);
    EXPECT_THAT(hidden_leftovers(), IsEmpty());
}

// Waits until the tool stops itself (see write_pause.c); false when it ended
// first or never stopped within four minutes. (The tool works out the whole
// spectrum before it begins the samples file: natively in a second or two,
// under qemu's emulation of a 32-bit build on a busy machine in more than a
// minute.)
bool stopped(pid_t pid) {
    for (int round = 0; round < 240000; ++round) {
        std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat_file, text);
        const std::size_t end = text.rfind(") ");
        if (end == std::string::npos || text[end + 2] == 'Z') {
            return false;
        }
        if (text[end + 2] == 'T') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The size of the unnamed output file the stopped tool is writing (not the
// samples spool, which is open for reading too); -1 when there is none.
long long output_in_progress(pid_t pid) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (error || target.find("(deleted)") == std::string::npos) {
            continue;
        }
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                           entry.path().filename().string());
        std::string key;
        std::string flags;
        while (info >> key >> flags && key != "flags:") {
        }
        // no link yet (a file already put in place still reads "(deleted)" here)
        struct stat status {};
        if (key == "flags:" && (std::stoul(flags, nullptr, 8) & O_ACCMODE) == O_WRONLY &&
            ::stat(entry.path().c_str(), &status) == 0 && status.st_nlink == 0) {
            return status.st_size;
        }
    }
    return -1;
}

// Two runs that write the same files at the same time, with -a or without:
// the later one waits for both files of the earlier one (before it puts its
// station into noise-measurement mode), so each file ends as the two runs
// in turn leave it, and the pair always holds the same measurements. The
// earlier run is held in the middle of its samples file (write_pause.c),
// its spectrum file complete, while the later one comes.
struct Overlap {
    bool earlier_appends;
    bool later_appends;
};

class OverlappingRuns : public FileTargets, public ::testing::WithParamInterface<Overlap> {};

TEST_P(OverlappingRuns, LoseNoRunsFiles) {
    const Overlap& c = GetParam();
    const char* other_station = "00:0e:5c:00:00:11";
    describe(network({{kStation, {1, false}}, {other_station, {2, true}}}));
    write_file("spectrum.txt", "old spectrum\n");
    write_file("samples.txt", "old samples\n");
    const auto with_a = [](std::vector<std::string> args, bool append) {
        if (append) {
            args.push_back("-a");
        }
        return args;
    };

    // the earlier run stops itself once its samples file holds 1 MB
    extra_env_["LD_PRELOAD"] = WRITE_PAUSE_PATH;
    extra_env_["WRITE_PAUSE_AFTER"] = "1000000";
    std::promise<pid_t> earlier_stopped;
    std::promise<void> go_on;
    std::shared_future<void> going_on = go_on.get_future().share();
    while_running_ = [&](pid_t pid) {
        earlier_stopped.set_value(stopped(pid) ? pid : 0);
        going_on.wait();
        ::kill(pid, SIGCONT);
    };
    ToolRun earlier;
    const std::vector<std::string> earlier_args =
        with_a({"-p", "-s", kStation, "-R", "400"}, c.earlier_appends);
    std::thread earlier_thread([&] { earlier = hushmeter(earlier_args); });
    const pid_t held = earlier_stopped.get_future().get();

    extra_env_.erase("LD_PRELOAD");
    extra_env_.erase("WRITE_PAUSE_AFTER");
    bool waited = false;
    while_running_ = [&](pid_t pid) {
        waited = held != 0 && comes_to_wait_for_lock(pid);
        go_on.set_value();
    };
    const ToolRun later =
        hushmeter(with_a({"-p", "-s", other_station, "-R", "1"}, c.later_appends));
    earlier_thread.join();

    ASSERT_NE(held, 0) << "the earlier run never stopped in the middle of its samples file";
    EXPECT_TRUE(waited) << "the later run did not wait for the earlier one";
    EXPECT_EQ(earlier.exit_code, 0) << earlier.err;
    EXPECT_EQ(later.exit_code, 0) << later.err;
    const std::string earlier_spectrum =
        (c.earlier_appends ? "old spectrum\n" : "") + expected_spectrum({1, false}, kStation, 400);
    const std::string earlier_samples =
        (c.earlier_appends ? "old samples\n" : "") + expected_samples({1, false}, kStation, 400);
    const std::string later_spectrum = expected_spectrum({2, true}, other_station, 1);
    const std::string later_samples = expected_samples({2, true}, other_station, 1);
    // (compared whole but not printed: the samples run to megabytes)
    EXPECT_TRUE(file("spectrum.txt") ==
                (c.later_appends ? earlier_spectrum + later_spectrum : later_spectrum))
        << file("spectrum.txt").substr(0, 200);
    EXPECT_TRUE(file("samples.txt") ==
                (c.later_appends ? earlier_samples + later_samples : later_samples))
        << file("samples.txt").substr(0, 200);
    const std::string message = "waiting for another run to finish writing spectrum.txt\n";
    EXPECT_THAT(later.out, HasSubstr(message));
    EXPECT_EQ(later.out.find(message), later.out.rfind(message));  // said once
    EXPECT_THAT(later.out, Not(HasSubstr("writing samples.txt")));
    EXPECT_THAT(hidden_leftovers(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EarlierAndLater, OverlappingRuns,
                         ::testing::Values(Overlap{true, false}, Overlap{false, true},
                                           Overlap{false, false}, Overlap{true, true}),
                         named_by([](const Overlap& c) {
                             return std::string(c.earlier_appends ? "append" : "replace") +
                                    " then " + (c.later_appends ? "append" : "replace");
                         }));

// Where the file system has no unnamed files, a killed run leaves its
// named temporary file behind; the next run for the same target removes it
// (and nothing else of the directory's).
TEST_F(FileTargets, WithoutUnnamedFilesALaterRunRemovesWhatAKilledOneLeft) {
    write_file("samples.txt", "old samples\n");
    write_file(".hmother01", "someone's own\n");
    extra_env_["LD_PRELOAD"] = std::string(WRITE_PAUSE_PATH) + " " + NO_TMPFILE_PATH;
    extra_env_["WRITE_PAUSE_AFTER"] = "1000000";
    bool killed = false;
    while_running_ = [&](pid_t pid) {
        if (stopped(pid)) {
            killed = ::kill(pid, SIGKILL) == 0;
        }
    };
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "400"});
    while_running_ = nullptr;
    ASSERT_TRUE(killed) << "the tool never stopped in the middle of its samples file";
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(file("samples.txt"), "old samples\n");
    const auto left = hidden_leftovers();
    ASSERT_EQ(left.size(), 2u) << "a killed run leaves its named temporary file";

    extra_env_["LD_PRELOAD"] = NO_TMPFILE_PATH;
    extra_env_.erase("WRITE_PAUSE_AFTER");
    const ToolRun rerun = hushmeter({"-p", "-s", kStation, "-R", "1"});
    extra_env_.erase("LD_PRELOAD");
    EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
    EXPECT_EQ(file("samples.txt"), samples_);
    EXPECT_EQ(hidden_leftovers(), (std::vector<std::string>{".hmother01"}));
    EXPECT_EQ(file(".hmother01"), "someone's own\n");
}

// A record that a killed run left cut off stays as it is, and the next
// record starts on a line of its own, whether the file is replaced or
// (with a second link) appended to in place.
TEST_F(FileTargets, AppendAfterACutOffRecordStartsOnANewLine) {
    for (const bool second_link : {false, true}) {
        fs::remove(dir_ / "spectrum.txt");
        fs::remove(dir_ / "other-link.txt");
        write_file("spectrum.txt", "# type=spectrum, cut off\n-150.0 8.0");
        if (second_link) {
            fs::create_hard_link(dir_ / "spectrum.txt", dir_ / "other-link.txt");
        }
        const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1", "-a"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(file("spectrum.txt"), "# type=spectrum, cut off\n-150.0 8.0\n" + spectrum_)
            << second_link;
    }
}

TEST_F(FileTargets, KilledWhileWritingLeavesNothingBehind) {
    for (const bool append : {false, true}) {
        write_file("spectrum.txt", "old spectrum\n");
        write_file("samples.txt", "old samples\n");
        // the tool stops itself once the samples file holds more than 1 MB
        extra_env_["LD_PRELOAD"] = WRITE_PAUSE_PATH;
        extra_env_["WRITE_PAUSE_AFTER"] = "1000000";
        bool killed = false;
        long long written = -1;
        while_running_ = [&](pid_t pid) {
            if (stopped(pid)) {
                written = output_in_progress(pid);
                killed = ::kill(pid, SIGKILL) == 0;
            }
        };
        std::vector<std::string> args{"-p", "-s", kStation, "-R", "400"};
        if (append) {
            args.push_back("-a");
        }
        const ToolRun run = hushmeter(args);
        while_running_ = nullptr;
        extra_env_.erase("LD_PRELOAD");
        extra_env_.erase("WRITE_PAUSE_AFTER");
        ASSERT_TRUE(killed) << "the tool never stopped in the middle of its samples file";
        EXPECT_GT(written, 1000000) << "the unnamed samples file was not open when stopped";
        EXPECT_EQ(run.signal, SIGKILL);
        // the spectrum was complete before the samples were begun
        const std::string spectrum = expected_spectrum({1, false}, kStation, 400);
        EXPECT_EQ(file("spectrum.txt"), append ? "old spectrum\n" + spectrum : spectrum);
        EXPECT_EQ(file("samples.txt"), "old samples\n");
        EXPECT_THAT(hidden_leftovers(), IsEmpty());
        EXPECT_EQ(entries(), (std::vector<std::string>{"samples.txt", "spectrum.txt"}));

        const ToolRun rerun = hushmeter({"-p", "-s", kStation, "-R", "1"});
        EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
        EXPECT_EQ(file("samples.txt"), samples_);
        EXPECT_THAT(hidden_leftovers(), IsEmpty());
    }
}

}  // namespace
