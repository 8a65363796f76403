// The measurement files: names, exact bytes, appending, and that a failed
// write never loses or half-writes a file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "spectrum.h"
#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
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
    // Names of the entries of the test directory that are not the test's own.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(".")) {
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
                                           FileCase{{2, true}, 2}, FileCase{{0, true}, 1}));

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
    EXPECT_EQ(spectrum.err, "ERROR: file adir could not be opened\n");
    EXPECT_FALSE(exists("samples.txt"));

    const ToolRun samples = hushmeter({"-p", "-s", kStation, "-R", "1", "-t", "no/such/dir/s.txt"});
    EXPECT_EQ(samples.exit_code, 50);
    EXPECT_EQ(samples.err, "ERROR: file no/such/dir/s.txt. could not be opened\n");
    EXPECT_TRUE(exists("spectrum.txt"));
    expect_clean_exit();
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

}  // namespace
