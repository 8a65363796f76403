// hushmeter -d: redrawing a directory of saved measurement files, from
// the files of real runs and from files built to break the scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tool_test.h"

namespace {

// said once before gnuplot shows the first graph on the screen
const std::string kNextGraphHint =
    "each graph stays in its window while gnuplot waits at its gnuplot> prompt: type quit (or "
    "press Ctrl-D) there for the next graph\n";

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using json = nlohmann::json;
namespace fs = std::filesystem;

// Used only by describe_stations, as the station flagged local and not in the table; no expected
// listing or plot line in these tests names it, so every drawn file belongs to one of the three
// MACs below.
const char* kLocal = "00:0e:5c:00:00:01";
// Measurement files of a network run are named after these MACs in upper case with dashes, so
// kFirst gives samples_00-0E-5C-00-00-10 and spectrum_00-0E-5C-00-00-10, while the plot titles
// keep the colon form.
const char* kFirst = "00:0e:5c:00:00:10";
const char* kSecond = "00:0e:5c:00:00:2a";
const char* kThird = "00:0e:5c:00:00:2b";

// Builds one station entry for describe; chip and version reach the script titles, and hw_cfg
// defaults to 674, the value whose band, offset and mask the NetworkRunDrawnAgain expectations
// spell out.
json device(const char* mac, int chip, const char* version, int hw_cfg = 674) {
    return {{"mac", mac},      {"role", "EP"},     {"version", version},
            {"chip_id", chip}, {"hw_cfg", hw_cfg}, {"noise", {{"sigma", 5}}}};
}

// Compared byte for byte inside whole-script expectations, so the double blank after the first
// "set" and the line order must match the tool's text exactly.
const std::string kTimeAxes =
    "set  timestamp top\n"
    "set yrange[-1:1]\n"
    "set ylabel \"A/D output (Normalized)\"\n"
    "set xlabel \"Samples\"\n"
    "set grid\n"
    "set ytics 0.1\n"
    "set xtics 5000\n";

// The from and to values become the MHz x range and tics the first xtics value; for example,
// hw_cfg 674 is expected as (8, 48, 0) and a calibration line with fstart 12 and fend 44 as (12,
// 44, 12).
std::string frequency_axes(int from, int to, int tics) {
    return "set  timestamp top\n"
           "set yrange[-170:-60]\n"
           "set ylabel \"dBm/Hz\"\n"
           "set xlabel \"MHz\"\n"
           "set xrange [ " +
           std::to_string(from) + " : " + std::to_string(to) + "]\nset xtics " +
           std::to_string(tics) +
           ",1\n"
           "set ytics -170,5\n"
           "set grid\n";
}

// Header lines as the tool writes them.
std::string spectrum_header(const std::string& mac, int hw_cfg = 674, int chip = 1,
                            const std::string& version = "1.2.3",
                            const std::string& hw_str = "Coax 12-44  #1.0") {
    // The blanks around the commas are uneven on purpose: " ,chip_id" and ", version" here, and a
    // different pattern in samples_header, so the parser must accept both; spectrum_header(kFirst)
    // yields "# type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, version=1.2.3,
    // mac=00:0e:5c:00:00:10".
    return "# type=spectrum,hw_cfg=" + std::to_string(hw_cfg) + ",hw_str=" + hw_str +
           " ,chip_id=" + std::to_string(chip) + ", version=" + version + ", mac=" + mac + "\n";
}

std::string samples_header(const std::string& mac, int hw_cfg = 674, int chip = 1,
                           const std::string& version = "1.2.3",
                           const std::string& hw_str = "Coax 12-44  #1.0") {
    // Same keys as spectrum_header, but with the blanks after other commas, and hw_str still
    // carries blanks and a '#' that must stay part of its value.
    return "# type=samples, hw_cfg=" + std::to_string(hw_cfg) + ",hw_str=" + hw_str +
           ", chip_id=" + std::to_string(chip) + ",version=" + version + ", mac=" + mac + "\n";
}

// A second "# type=spectrum" line that carries only calibration keys; fstart and fend become the x
// range and the mask is drawn negated, so calibration_line(12, 44, 150) leads to "plot -150".
std::string calibration_line(int fstart, int fend, int mask) {
    return "# type=spectrum, calibration_factor=6016, calibration_fstart=" +
           std::to_string(fstart) + ", calibration_fend=" + std::to_string(fend) +
           " , calibration_mask=" + std::to_string(mask) + "\n";
}

// Data lines that every frequency range of these tests shows.
const std::string kSpectrumData = "-150.000000\t12.000000\n-140.000000\t30.000000\n";
// The three values lie inside the time script's fixed y range of -1 to 1.
const std::string kSamplesData = "0.0100001\n-0.0200001\n0.0300001\n";

// The recorded gnuplot runs when both scripts are drawn: the frequency script first, each given
// with "-", which has gnuplot then read its console so that every graph waits at the prompt.
const std::vector<std::string> kBothRuns{"freqdomainscript.txt -", "timedomainscript.txt -"};

// Fixture for the replot mode; every path is taken relative to dir_, the directory that the tool
// and these helpers share, so the listing and both scripts land in dir_ whatever directory is
// replotted.
class Replot : public ToolTest {
protected:
    // The local station is always first, so the stations passed in never need to list it; the two
    // adapter addresses are the same for every test.
    void describe_stations(const std::vector<json>& stations) {
        json devices = json::array({{{"mac", kLocal}, {"local", true}, {"in_table", false}}});
        for (const json& s : stations) {
            devices.push_back(s);
        }
        describe({{"adapters", {"127.0.0.1", "192.168.77.10"}}, {"devices", devices}});
    }
    // A network run that leaves its files in directory and draws nothing.
    void measure_into(const std::string& directory, std::vector<std::string> more = {}) {
        fs::create_directories(dir_ / directory);
        std::vector<std::string> args{"-p", "-n",
                                      "-R", "1",
                                      "-t", directory + "/samples.txt",
                                      "-f", directory + "/spectrum.txt"};
        // Extra options go after the fixed ones, so a test can add to this run without rebuilding
        // the list.
        args.insert(args.end(), more.begin(), more.end());
        const ToolRun run = hushmeter(args);
        // An ASSERT in a void helper ends only the helper, so the calling test goes on; a failed
        // run still marks the test as failed.
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    // Binary mode keeps CR LF, NUL and high bytes exactly as given; the parent directories are
    // made first so that nested names such as "hostile/subdir/inside" can be written directly.
    void write_file(const fs::path& name, const std::string& text) const {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string file(const fs::path& name) const { return read_text(dir_ / name); }
    bool exists(const fs::path& name) const { return fs::exists(dir_ / name); }
    // Both scripts are read from dir_, not from the replotted directory, since the tool writes
    // them where it runs.
    std::string frequency_script() const { return file("freqdomainscript.txt"); }
    std::string time_script() const { return file("timedomainscript.txt"); }
    // getline drops the newline, and the newline is added back so that the result matches the
    // tool's "file <name>: <header>\n" echo; a missing or empty file gives "\n".
    std::string first_line(const fs::path& name) const {
        std::ifstream in(dir_ / name);
        std::string line;
        std::getline(in, line);
        return line + "\n";
    }
    // Everything below a directory of the test (its own dot files aside at
    // the top), with the size of each regular file.
    std::map<std::string, std::string> snapshot(const fs::path& top) const {
        std::map<std::string, std::string> entries;
        for (auto it = fs::recursive_directory_iterator(top); it != fs::end(it); ++it) {
            const std::string name = fs::relative(it->path(), top).string();
            // Only at dir_ itself are dot entries such as .network.json skipped, and the check
            // stops descent into a dot directory as well; below any other top nothing is skipped.
            if (top == dir_ && name.starts_with(".")) {
                it.disable_recursion_pending();
                continue;
            }
            const fs::file_status status = it->symlink_status();
            entries[name] = fs::is_regular_file(status) ? read_text(it->path())
                            : fs::is_symlink(status)    ? "link"
                                                        : "other";
        }
        return entries;
    }
};

// Checks the GIF signature, then reads the little-endian 16-bit width at bytes 6 and 7 and the
// height at bytes 8 and 9; 640 is 128 + 2 * 256, so a 640 by 480 picture holds 128, 2 at bytes 6
// and 7.
bool gif_of_size(const fs::path& path, int width, int height) {
    const std::string bytes = read_text(path);
    if (bytes.size() < 10 || bytes.compare(0, 3, "GIF") != 0) {
        return false;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return byte(6) + 256 * byte(7) == width && byte(8) + 256 * byte(9) == height;
}

// Only this fixed path counts, the same one the gnuplot helper below runs.
bool have_gnuplot() {
    return fs::exists("/usr/bin/gnuplot");
}

// Runs the real gnuplot on a script in directory (no console input).
ToolRun gnuplot(const fs::path& directory, const std::string& script) {
    // The tool is not involved here: gnuplot runs directly in directory, with a short PATH and an
    // empty DISPLAY, so that nothing it draws can open a window.
    ToolCall call;
    call.program = "/usr/bin/gnuplot";
    call.args = {script};
    call.directory = directory.string();
    call.env["PATH"] = "/usr/bin:/bin";
    call.env["DISPLAY"] = "";
    return run_tool(call);
}

// Takes real network files, three stations with different chips and versions, and checks the
// listing, the echoed headers, both complete scripts and the runs.
TEST_F(Replot, NetworkRunDrawnAgain) {
    describe_stations(
        {device(kFirst, 1, "1.2.3"), device(kSecond, 2, "2.7.6"), device(kThird, 0, "3.4.5")});
    measure_into("run");
    const std::vector<std::string> listing{
        "samples_00-0E-5C-00-00-10",  "samples_00-0E-5C-00-00-2A",  "samples_00-0E-5C-00-00-2B",
        "spectrum_00-0E-5C-00-00-10", "spectrum_00-0E-5C-00-00-2A", "spectrum_00-0E-5C-00-00-2B"};

    const ToolRun run = hushmeter({"-d", "run"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, IsEmpty());
    std::string listed;
    std::string echoed;
    // The expected order is the sorted order of the names: all samples files before all spectrum
    // files, and by MAC within each kind; the echo shows each file's first line.
    for (const std::string& name : listing) {
        listed += name + "\n";
        echoed += "file run/" + name + ": " + first_line("run/" + name);
    }
    // The listing is written to dir_, beside the scripts, and not into the replotted directory.
    EXPECT_EQ(file("_filelist.tmp"), listed);
    // The hint is printed once, after all the echoes, not once per graph.
    EXPECT_EQ(run.out, echoed + kNextGraphHint);
    // titles and axes from the first file of each kind: chip id 1, hw_cfg 674
    // (band 0-40 MHz, offset 8, mask -155)
    EXPECT_EQ(time_script(),
              "set title \"Hushmeter(time) for network version:KT5600 1.2.3 Coax 12-44  #1.0\"\n" +
                  kTimeAxes +
                  "plot 'run/samples_00-0E-5C-00-00-10'  with lines title '00:0e:5c:00:00:10' "
                  ",'run/samples_00-0E-5C-00-00-2A' with lines title  '00:0e:5c:00:00:2a' "
                  ",'run/samples_00-0E-5C-00-00-2B' with lines title  '00:0e:5c:00:00:2b' \n");
    // Only the first spectrum file sets the title and the axes, so the 2.7.6 and 3.4.5 stations
    // are drawn but do not show in the title.
    EXPECT_EQ(frequency_script(),
              "set title \"Hushmeter (frequency) network version:KT5600 1.2.3  Coax 12-44  #1.0 "
              "\"\n" +
                  frequency_axes(8, 48, 0) +
                  "plot -155 title 'mask','run/spectrum_00-0E-5C-00-00-10' using 2:1 with lines  "
                  "title '00:0e:5c:00:00:10','run/spectrum_00-0E-5C-00-00-2A' using 2:1 with lines "
                  " title '00:0e:5c:00:00:2a' ,'run/spectrum_00-0E-5C-00-00-2B' using 2:1 with "
                  "lines  title '00:0e:5c:00:00:2b' \n");
    EXPECT_EQ(gnuplot_runs(), kBothRuns);
    // no device is touched; the one wait follows the listing
    EXPECT_THAT(calls(), ElementsAre("sleep:500"));
}

// A check beyond the recorded runs: the real gnuplot must accept both scripts and produce pictures
// of the requested size.
TEST_F(Replot, RealGnuplotDrawsTheScriptsAsPictures) {
    if (!have_gnuplot()) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    describe_stations(
        {device(kFirst, 1, "1.2.3"), device(kSecond, 2, "2.7.6"), device(kThird, 0, "3.4.5")});
    measure_into("run");
    ASSERT_EQ(hushmeter({"-d", "run"}).exit_code, 0);
    // Each script is paired with the picture name that its copy writes.
    for (const auto& [script, picture] : {std::pair{"freqdomainscript.txt", "frequency.gif"},
                                          std::pair{"timedomainscript.txt", "time.gif"}}) {
        const std::string text = file(script);
        // the same script with a picture for its terminal
        write_file(std::string("gif_") + script, "set terminal gif size 640,480\nset output '" +
                                                     std::string(picture) + "'\n" + text);
        // gnuplot runs in dir_ so that the script's 'run/...' paths resolve as they would for the
        // tool.
        const ToolRun drawn = gnuplot(dir_, std::string("gif_") + script);
        EXPECT_EQ(drawn.exit_code, 0) << drawn.err;
        // A picture of exactly 640 by 480 shows that the terminal line took effect and that
        // gnuplot drew the plot to its end.
        EXPECT_TRUE(gif_of_size(dir_ / picture, 640, 480)) << script;
    }
}

TEST_F(Replot, BandAndOffsetComeFromTheFirstSpectrumFile) {
    // The files map is ordered by name, so "a" is always the first file the tool reads; axes and
    // mask are the expected block and plot constant of the frequency script.
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string axes;
        int mask;
    };
    // In the third case, file "a" is left out because of its unknown key "colour", but its
    // calibration line, read before the type line, still sets the range 20 to 30 with no offset;
    // in the fourth case, the hw_cfg of a samples file sets the 32 to 64 range that the later
    // spectrum file is drawn with.
    const Case cases[] = {
        {"a calibration line in the first spectrum file sets band and mask",
         {{"a", spectrum_header(kFirst) + calibration_line(12, 44, 150) + kSpectrumData},
          {"b", spectrum_header(kSecond, 683) + kSpectrumData}},
         frequency_axes(12, 44, 12),
         -150},
        {"a calibration line of a later file does not change the axes",
         {{"a", spectrum_header(kFirst, 683) + kSpectrumData},
          {"b", spectrum_header(kSecond) + calibration_line(12, 44, 150) + kSpectrumData}},
         frequency_axes(32, 72, 32),
         -145},
        {"the calibration of a skipped file still counts (offset 0)",
         {{"a", calibration_line(20, 30, 140) + "# type=spectrum, colour=red\n" + kSpectrumData},
          {"b", spectrum_header(kSecond) + kSpectrumData}},
         frequency_axes(20, 30, 20),
         -140},
        {"the offset a samples file's hw_cfg set stays for the spectrum file",
         {{"a", samples_header(kFirst, 679) + kSamplesData},
          {"b", spectrum_header(kSecond, 1) + kSpectrumData}},
         frequency_axes(32, 64, 0),
         -150},
    };
    for (const Case& c : cases) {
        // Files of the last case are removed so that each case sees only its own; the scripts in
        // dir_ are simply overwritten by the next run.
        fs::remove_all(dir_ / "d");
        for (const auto& [name, text] : c.files) {
            write_file("d/" + name, text);
        }
        const ToolRun run = hushmeter({"-d", "d"});
        EXPECT_EQ(run.exit_code, 0) << c.name;
        const std::string script = frequency_script();
        // The axes block must stand directly before the plot line, and the mask must be the first
        // plotted term, so a block printed elsewhere in the script does not pass.
        EXPECT_THAT(script, HasSubstr("\n" + c.axes + "plot " + std::to_string(c.mask) +
                                      " title 'mask','d/"))
            << c.name << "\n"
            << script;
    }
}

TEST_F(Replot, OnlySpectrumFilesLeaveTheTimeScriptAsItWasAndDoNotRunIt) {
    // An older script is put in place to show that it is neither rewritten nor run.
    write_file("timedomainscript.txt", "an older time script\n");
    write_file("d/one", spectrum_header(kFirst) + kSpectrumData);
    // A second station with hw_cfg 1 and chip 0 is still drawn; it does not change the title or
    // axes of the first.
    write_file("d/two", spectrum_header(kSecond, 1, 0, "3.4.5") + kSpectrumData);
    const ToolRun run = hushmeter({"-d", "d"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(time_script(), "an older time script\n");
    EXPECT_THAT(frequency_script(),
                HasSubstr("plot -155 title 'mask','d/one' using 2:1 with lines  title "
                          "'00:0e:5c:00:00:10','d/two' using 2:1 with lines  title "
                          "'00:0e:5c:00:00:2a' \n"));
    EXPECT_EQ(run.err,
              "(!) timedomainscript.txt was not written by this replot (no samples file was "
              "found): gnuplot is not run on it\n");
    // Only the frequency script is run; the old time script is only named in the warning.
    EXPECT_THAT(gnuplot_runs(), ElementsAre("freqdomainscript.txt -"));
}

TEST_F(Replot, ScriptThatIsAFifoIsNeverRun) {
    // gnuplot would wait on it for ever
    write_file("d/one", spectrum_header(kFirst) + kSpectrumData);
    // The FIFO has no writer, so opening it for reading would block; timed_out below shows that
    // the run ended on its own.
    ASSERT_EQ(mkfifo((dir_ / "timedomainscript.txt").c_str(), 0600), 0);
    const ToolRun run = hushmeter({"-d", "d"});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(gnuplot_runs(), ElementsAre("freqdomainscript.txt -"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "timedomainscript.txt"));
    // nor is the FIFO written when the replot has a script for its place
    write_file("d/two", samples_header(kFirst) + kSamplesData);
    const ToolRun with_samples = hushmeter({"-d", "d"});
    EXPECT_FALSE(with_samples.timed_out);
    // 50 is the exit code shown for a tool file that cannot be opened, and no script is run at
    // all, not even the frequency script written before.
    EXPECT_EQ(with_samples.exit_code, 50);
    EXPECT_THAT(with_samples.err, HasSubstr("ERROR: file timedomainscript.txt could not be "
                                            "opened\n"));
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
}

TEST_F(Replot, FilesAppendedTwiceShowTheirFirstHeader) {
    describe_stations({device(kFirst, 1, "1.2.3")});
    fs::create_directories(dir_ / "run");
    // Two runs against a single station with -a write into the same two files, so each file holds
    // two runs one after the other.
    const std::vector<std::string> args{"-p", "-s", kFirst,      "-R", "1",
                                        "-a", "-t", "run/s.txt", "-f", "run/f.txt"};
    ASSERT_EQ(hushmeter(args).exit_code, 0);
    ASSERT_EQ(hushmeter(args).exit_code, 0);
    const ToolRun run = hushmeter({"-d", "run"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Each file is echoed once, with its first header only, so the second run's header inside it
    // is not read as a new file.
    EXPECT_EQ(run.out, "file run/f.txt: " + first_line("run/f.txt") +
                           "file run/s.txt: " + first_line("run/s.txt") + kNextGraphHint);
    EXPECT_THAT(frequency_script(),
                HasSubstr("plot -155 title 'mask','run/f.txt' using 2:1 with lines  title "
                          "'00:0e:5c:00:00:10'\n"));
    EXPECT_THAT(time_script(),
                HasSubstr("plot 'run/s.txt'  with lines title '00:0e:5c:00:00:10' \n"));
}

TEST_F(Replot, UnknownKeysAndOtherTypes) {
    // "colour" is no key the parser knows; the mac is one that no other file uses.
    const std::string unknown = "# type=spectrum,hw_cfg=674,colour=red, mac=00:0e:5c:00:00:99\n";
    write_file("d/a_good", spectrum_header(kFirst) + kSpectrumData);
    write_file("d/b_unknown", unknown + kSpectrumData);
    // an error in an earlier "# type" line is forgotten when the last one parses
    write_file("d/c_later_line_parses", unknown + "# comment lines are passed over\n" +
                                            spectrum_header(kSecond) + kSpectrumData);
    // A file whose type is neither spectrum nor samples is still drawn in the frequency script, as
    // the expectation below shows.
    write_file("d/d_other_type",
               "# type=noise,hw_cfg=674, chip_id=1, version=1.2.3, mac=00:0e:5c:00:00:2b\n" +
                   kSpectrumData);
    // With no "# type" line, the file is left out without an echo or an error.
    write_file("d/e_no_type_line", "# hw_cfg=674, mac=00:0e:5c:00:00:77\n" + kSpectrumData);
    // The header comes after the data, so it is not read at all and the file is neither echoed nor
    // drawn.
    write_file("d/f_data_first", kSpectrumData + spectrum_header("00:0e:5c:00:00:66"));
    const ToolRun run = hushmeter({"-d", "d"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("file d/b_unknown: " + unknown +
                                   "Parsing Error :unknown parameter : colour\n"
                                   "file d/c_later_line_parses: " +
                                   unknown +
                                   "Parsing Error :unknown parameter : colour\n"
                                   "file d/c_later_line_parses: " +
                                   spectrum_header(kSecond) + "file d/d_other_type: "));
    EXPECT_THAT(run.out, Not(HasSubstr("e_no_type_line")));
    EXPECT_THAT(run.out, Not(HasSubstr("f_data_first")));
    EXPECT_THAT(frequency_script(),
                HasSubstr("plot -155 title 'mask','d/a_good' using 2:1 with lines  title "
                          "'00:0e:5c:00:00:10','d/c_later_line_parses' using 2:1 with lines  "
                          "title '00:0e:5c:00:00:2a' ,'d/d_other_type' using 2:1 with lines  "
                          "title '00:0e:5c:00:00:2b' \n"));
    // Without any samples file, no time script is made; dir_ had none before.
    EXPECT_FALSE(exists("timedomainscript.txt"));
    EXPECT_THAT(gnuplot_runs(), ElementsAre("freqdomainscript.txt -"));
}

TEST_F(Replot, LineEndsAndLineLengths) {
    // header lines of any reasonable length are read: a long comment, a long value
    const std::string comment = "# " + std::string(5000, 'c') + "\n";
    const std::string long_mac = std::string(1000, 'a');
    write_file("d/a_long", comment + "# type=spectrum, mac=" + long_mac + "\n" + kSpectrumData);
    // the longest line that is read, newline included, and one character more
    const std::string longest = "# type=spectrum, mac=" + std::string(65536 - 22, 'l') + "\n";
    ASSERT_EQ(longest.size(), 65536u);
    write_file("d/b_longest", longest + kSpectrumData);
    write_file("d/c_one_more",
               "# type=spectrum, mac=" + std::string(65536 - 21, 'm') + "\n" + kSpectrumData);
    // a file stored with CR LF line ends
    write_file("d/d_crlf",
               "# type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=1,version=1.2.3, "
               "mac=00:0e:5c:00:00:10\r\n0.0100001\r\n");
    const ToolRun run = hushmeter({"-d", "d"});
    EXPECT_EQ(run.exit_code, 0);
    // This is the only message, so a_long, b_longest and d_crlf all pass without a complaint.
    EXPECT_EQ(run.err,
              "(!) file d/c_one_more skipped: a header line is longer than 65535 characters\n");
    EXPECT_THAT(frequency_script(),
                HasSubstr("plot -155 title 'mask','d/a_long' using 2:1 with lines  title '" +
                          long_mac + "','d/b_longest' using 2:1 with lines  title '" +
                          std::string(65536 - 22, 'l') + "' \n"));
    EXPECT_THAT(time_script(),
                HasSubstr("plot 'd/d_crlf'  with lines title '00:0e:5c:00:00:10' \n"));
}

TEST_F(Replot, HeaderValuesCarryOverToTheNextFile) {
    // File "a" fixes chip 2 and version 2.7.6; the next two files set only some keys and take the
    // rest from it.
    write_file("d/a", samples_header(kFirst, 674, 2, "2.7.6") + kSamplesData);
    write_file("d/b", "# type=samples\n" + kSamplesData);
    write_file("d/c", "# type=spectrum, mac=00:0e:5c:00:00:2b\n" + kSpectrumData);
    ASSERT_EQ(hushmeter({"-d", "d"}).exit_code, 0);
    // File b has only its type, yet it is drawn under kFirst's MAC, and the title keeps a's
    // version and hw_str.
    EXPECT_EQ(time_script(),
              "set title \"Hushmeter(time) for network version:KT5700 2.7.6 Coax 12-44  #1.0\"\n" +
                  kTimeAxes +
                  "plot 'd/a'  with lines title '00:0e:5c:00:00:10' ,'d/b' with lines title  "
                  "'00:0e:5c:00:00:10' \n");
    EXPECT_THAT(frequency_script(),
                ::testing::StartsWith("set title \"Hushmeter (frequency) network version:KT5700 "
                                      "2.7.6  Coax 12-44  #1.0 \"\n"));
}

TEST_F(Replot, BandPlanNamesWithACommaAreRead) {
    // hw_cfg 30 and 31 give band-plan names that hold a comma, as the check on the first line
    // shows.
    describe_stations({device(kFirst, 1, "1.2.3", 30), device(kSecond, 2, "2.7.6", 31)});
    measure_into("run");
    EXPECT_THAT(first_line("run/samples_00-0E-5C-00-00-10"), HasSubstr("hw_str=Coax c M1,4-20,"));
    const ToolRun run = hushmeter({"-d", "run"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("Parsing Error")));
    // The comma inside the name stays in the title and is not taken as the start of a new key.
    EXPECT_EQ(time_script(),
              "set title \"Hushmeter(time) for network version:KT5600 1.2.3 Coax c M1,4-20\"\n" +
                  kTimeAxes +
                  "plot 'run/samples_00-0E-5C-00-00-10'  with lines title '00:0e:5c:00:00:10' "
                  ",'run/samples_00-0E-5C-00-00-2A' with lines title  '00:0e:5c:00:00:2a' \n");
    EXPECT_THAT(frequency_script(),
                ::testing::StartsWith("set title \"Hushmeter (frequency) network version:KT5600 "
                                      "1.2.3  Coax c M1,4-20 \"\n"));
    EXPECT_THAT(frequency_script(),
                HasSubstr("title '00:0e:5c:00:00:10','run/spectrum_00-0E-5C-00-00-2A' using 2:1 "
                          "with lines  title '00:0e:5c:00:00:2a' \n"));
}

TEST_F(Replot, CurrentDirectory) {
    describe_stations({device(kFirst, 1, "1.2.3"), device(kSecond, 2, "2.7.6")});
    // With no -t or -f, the network run writes its files into dir_ itself, which is then replotted
    // as ".".
    ASSERT_EQ(hushmeter({"-p", "-n", "-R", "1"}).exit_code, 0);
    const ToolRun first = hushmeter({"-d", "."});
    EXPECT_EQ(first.exit_code, 0) << first.err;
    const std::string frequency = frequency_script();
    const std::string time = time_script();
    // A directory of "." gives plot paths such as './samples_...'.
    EXPECT_THAT(time, HasSubstr("plot './samples_00-0E-5C-00-00-10'  with lines title "
                                "'00:0e:5c:00:00:10' ,'./samples_00-0E-5C-00-00-2A' with lines "
                                "title  '00:0e:5c:00:00:2a' \n"));

    // now the listing and both scripts are entries of the directory too
    const ToolRun again = hushmeter({"-d", "."});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_THAT(again.err, IsEmpty());
    const std::string listing = file("_filelist.tmp");
    // The second replot lists its own listing, both scripts and the dot file as entries, yet these
    // entries are neither echoed nor drawn, so the output and scripts come out the same as in the
    // first run.
    for (const char* name : {"_filelist.tmp\n", "freqdomainscript.txt\n", "timedomainscript.txt\n",
                             ".network.json\n"}) {
        EXPECT_THAT(listing, HasSubstr(name));
    }
    EXPECT_THAT(again.out, Not(HasSubstr("script.txt")));
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(frequency_script(), frequency);
    EXPECT_EQ(time_script(), time);
    EXPECT_EQ(gnuplot_runs(), kBothRuns);
}

TEST_F(Replot, ScriptOfTheReplottedDirectoryThatWasNotRewrittenIsNotRun) {
    // The replotted directory is dir_, so the stale time script sits exactly where a new one would
    // be written.
    write_file("spectrum_a", spectrum_header(kFirst) + kSpectrumData);
    // Running this script would create the file marker, which is why it must not run.
    write_file("timedomainscript.txt", "system \"touch marker\"\n");
    const ToolRun run = hushmeter({"-d", "."});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err,
              "(!) timedomainscript.txt was not written by this replot (no samples file was "
              "found): gnuplot is not run on it\n");
    EXPECT_THAT(gnuplot_runs(), ElementsAre("freqdomainscript.txt -"));
    EXPECT_EQ(file("timedomainscript.txt"), "system \"touch marker\"\n");
}

TEST_F(Replot, MissingDirectory) {
    // Neither -g nor -n leads to any action once the directory fails to open.
    const ToolRun run = hushmeter({"-d", "no/such/dir", "-g", "-n"});
    EXPECT_EQ(run.exit_code, 255);
    // The message ends with a blank before its newline; the exit code is 255 here, not the 50 used
    // for files that cannot be written.
    EXPECT_EQ(run.err, "open directory no/such/dir failed \n");
    EXPECT_THAT(run.out, IsEmpty());
    // Not even the listing is made.
    EXPECT_THAT(snapshot(dir_), IsEmpty());
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
    EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(Replot, DirectoryThatCannotBeListed) {
    write_file("plain.txt", spectrum_header(kFirst) + kSpectrumData);
    const ToolRun run = hushmeter({"-d", "plain.txt"});
    EXPECT_EQ(run.exit_code, 50);
    // The directory can be opened by name but not listed, and the text in parentheses is the
    // system's error message for that case.
    EXPECT_EQ(run.err, "(!) directory plain.txt could not be listed (Not a directory)\n");
    EXPECT_FALSE(exists("_filelist.tmp"));
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
}

TEST_F(Replot, OwnFilesThatCannotBeWritten) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string err;
    };
    // Each refusal gives two lines: the plain open error, then the reason for it.
    const auto refused = [](const std::string& name) {
        return "ERROR: file " + name + " could not be opened\n(!) " + name +
               " is not a regular file: the tool's own files are not written through links or "
               "into special files\n";
    };
    const Case cases[] = {
        {"frequency script is a directory",
         [&] { fs::create_directories(dir_ / "freqdomainscript.txt"); },
         refused("freqdomainscript.txt")},
        {"frequency script is a link that leads elsewhere",
         [&] { fs::create_symlink("elsewhere.txt", dir_ / "freqdomainscript.txt"); },
         refused("freqdomainscript.txt")},
        {"listing is a FIFO, which would never be read",
         [&] { ASSERT_EQ(mkfifo((dir_ / "_filelist.tmp").c_str(), 0600), 0); },
         refused("_filelist.tmp")},
    };
    for (const Case& c : cases) {
        // The refused entries of the last case are removed, since remove_all also clears a
        // directory, a link or a FIFO.
        for (const char* name : {"freqdomainscript.txt", "_filelist.tmp"}) {
            fs::remove_all(dir_ / name);
        }
        write_file("timedomainscript.txt", "old\n");
        // A samples file is present, so a new time script is under way when the run stops.
        write_file("d/a_samples", samples_header(kFirst) + kSamplesData);
        write_file("d/b_spectrum", spectrum_header(kFirst) + kSpectrumData);
        c.prepare();
        const ToolRun run = hushmeter({"-d", "d"});
        // The FIFO case would block on open, so finishing in time shows that the FIFO was never
        // opened.
        EXPECT_FALSE(run.timed_out) << c.name;
        EXPECT_EQ(run.exit_code, 50) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        // the time script that was under way is dropped: the old one stays
        EXPECT_EQ(file("timedomainscript.txt"), "old\n") << c.name;
        EXPECT_FALSE(exists("elsewhere.txt")) << c.name;
        EXPECT_THAT(gnuplot_runs(), IsEmpty()) << c.name;
    }
}

// Files built to break out of the quotes of the scripts, and entries that
// are no measurement files at all. Real gnuplot reads the scripts: nothing
// may run, and nothing but the replot's three files may be written.
class HostileReplot : public Replot {
protected:
    void SetUp() override {
        Replot::SetUp();
        const std::string data = kSpectrumData;
        const std::string cmd = "touch marker";
        // values that would end their quotes or run a command in gnuplot
        write_file(
            "hostile/0_version",
            spectrum_header(kFirst, 674, 1, "`" + cmd + "`\"; system \"" + cmd + "\"; \"\\") +
                data);
        write_file(
            "hostile/0_version_samples",
            samples_header(kFirst, 674, 1, "1\"`" + cmd + "`\\", "`" + cmd + "`") + kSamplesData);
        // A single quote inside the MAC; the expected title doubles it, so it stays inside the
        // quoted title.
        write_file("hostile/mac_quote", spectrum_header("x' ; system '" + cmd + "' ; '") + data);
        // A quote at the start, or two quotes in a row in the next file, cannot be quoted back,
        // and both files are skipped with a message.
        write_file("hostile/mac_quote_first",
                   spectrum_header("'.system(\"" + cmd + "\").'") + data);
        write_file("hostile/mac_quotes_together",
                   spectrum_header("x''; system '" + cmd + "'") + data);
        write_file("hostile/mac_backquote", spectrum_header("`" + cmd + "`") + data);
        write_file("hostile/mac_backslash", spectrum_header("x\\") + data);
        // A carriage return in the MAC also gets such a file skipped.
        write_file("hostile/mac_carriage_return",
                   spectrum_header("x\r'; system '" + cmd + "'; '") + data);
        // The type value is junk, yet the expected frequency script still draws this file under
        // title 't'.
        write_file("hostile/type_backquote", "# type=`" + cmd + "`, mac=t\n" + data);
        write_file("hostile/hw_str_backquote",
                   spectrum_header("h", 674, 1, "1", "`" + cmd + "`\"'") + data);
        // names
        write_file("hostile/it's ; system '" + cmd + "' ; '", spectrum_header("n1") + data);
        write_file("hostile/two''quotes", spectrum_header("n10") + data);
        write_file("hostile/`" + cmd + "`", spectrum_header("n2") + data);
        // Names that begin with < or | would have gnuplot take the rest as a command, so they must
        // stay inside the quoted path after the directory.
        write_file("hostile/<" + cmd, spectrum_header("n3") + data);
        write_file("hostile/|" + cmd, spectrum_header("n4") + data);
        write_file("hostile/name with blanks \"and\" quotes", spectrum_header("n5") + data);
        // 255 characters is the usual longest name of one directory entry on Linux.
        write_file("hostile/" + std::string(255, 'L'), spectrum_header("n6") + data);
        // A line break in the name makes the entry left out, with the first message of the run.
        write_file("hostile/line\nbreak", spectrum_header("n7") + data);
        // no measurement files
        write_file("hostile/binary", std::string("# type=spectrum\0\xff`", 18) + cmd + "`\n" +
                                         std::string("\x00\x01\x02\xfe\xff\n\r\x1b", 9) +
                                         std::string(5000, '\x80'));
        write_file("hostile/empty", "");
        write_file("hostile/long_header",
                   "# type=spectrum, mac=" + std::string(300, 'a') + "\n" + data);
        write_file("hostile/long_data_line",
                   spectrum_header("n8") + data + std::string(100000, '7') + "\n");
        // With no newline at all, the whole 100000 bytes count as one header line over the limit.
        write_file("hostile/no_newline_at_all", std::string(100000, '#'));
        // Files in a subdirectory are not read: the tool does not descend.
        write_file("hostile/subdir/inside", spectrum_header("n9") + data);
        fs::create_symlink("no/such/file", dir_ / "hostile/dangling");
        // A link to a device is not a regular file, so it is left out and, as
        // OnlyRegularFilesAreOpened shows for /dev/null, never opened.
        fs::create_symlink("/dev/zero", dir_ / "hostile/zero");
        // EXPECT, not ASSERT, so that a failed mkfifo still lets the remaining setup finish.
        EXPECT_EQ(mkfifo((dir_ / "hostile/fifo").c_str(), 0600), 0);
    }
};

TEST_F(HostileReplot, NothingRunsAndNothingElseIsWritten) {
    if (!have_gnuplot()) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    // From here on, the run drives the installed gnuplot, so any command that escaped its quotes
    // would truly run.
    use_real_gnuplot();
    // Taken before the run, so the comparison below proves that nothing in hostile was written,
    // created or removed; links and the FIFO are compared by kind only.
    const auto hostile_before = snapshot(dir_ / "hostile");
    const ToolRun run = hushmeter({"-d", "hostile"});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(exists("marker"));
    EXPECT_EQ(snapshot(dir_ / "hostile"), hostile_before);
    // Everything the run created at the top of dir_, with the dot files already left out by
    // snapshot.
    auto own = snapshot(dir_);
    own.erase("hostile");
    std::erase_if(own, [](const auto& entry) { return entry.first.starts_with("hostile/"); });
    EXPECT_THAT(own,
                ElementsAre(::testing::Key("_filelist.tmp"), ::testing::Key("freqdomainscript.txt"),
                            ::testing::Key("timedomainscript.txt")));

    // gnuplot's own complaints (no terminal, no points in the binary file) follow
    const std::string unquotable =
        " skipped: its MAC text holds a control character, or a single quote first or beside "
        "another, which gnuplot cannot read back between quotes\n";
    // The messages come in a fixed order: the skipped entry with a line break first, then the
    // skipped files in listing order.
    EXPECT_THAT(run.err,
                ::testing::StartsWith(
                    "(!) an entry of hostile is left out: its name holds a line break\n"
                    "(!) file hostile/mac_carriage_return" +
                    unquotable + "(!) file hostile/mac_quote_first" + unquotable +
                    "(!) file hostile/mac_quotes_together" + unquotable +
                    "(!) file hostile/no_newline_at_all skipped: a header line is longer than "
                    "65535 characters\n"
                    "(!) file hostile/two''quotes skipped: its name holds two single quotes in a "
                    "row, which gnuplot cannot read back between quotes\n"));
    // gnuplot read both scripts without an error
    EXPECT_THAT(run.err, Not(HasSubstr("could not draw")));
    // the hostile values did reach the scripts, quoted
    const std::string frequency = frequency_script();
    EXPECT_THAT(frequency,
                ::testing::StartsWith("set title \"Hushmeter (frequency) network version:KT5600 "
                                      "\\140touch marker\\140\\042\\073 system \\042touch "
                                      "marker\\042\\073 \\042\\134  Coax 12-44  #1.0 \"\n"));
    for (const std::string& entry : std::vector<std::string>{
             ",'hostile/<touch marker' using 2:1 with lines  title 'n3' ",
             ",'hostile/`touch marker`' using 2:1 with lines  title 'n2' ",
             ",'hostile/it''s ; system ''touch marker'' ; ''' using 2:1 with lines  title 'n1' ",
             ",'hostile/mac_backquote' using 2:1 with lines  title '`touch marker`' ",
             ",'hostile/mac_backslash' using 2:1 with lines  title 'x\\' ",
             ",'hostile/mac_quote' using 2:1 with lines  title 'x'' ; system ''touch marker'' ; "
             "''' ",
             ",'hostile/type_backquote' using 2:1 with lines  title 't' ",
             ",'hostile/name with blanks \"and\" quotes' using 2:1",
             ",'hostile/" + std::string(255, 'L') + "' using 2:1",
             ",'hostile/long_data_line' using 2:1",
             ",'hostile/long_header' using 2:1 with lines  title '" + std::string(300, 'a') + "' ",
         }) {
        EXPECT_THAT(frequency, HasSubstr(entry));
    }
    // a binary file with a "# type" line is drawn (gnuplot finds no points in it)
    EXPECT_THAT(frequency, HasSubstr(",'hostile/binary' using 2:1"));
    // The subdirectory, the skipped files and the FIFO must have no plot entry.
    EXPECT_THAT(frequency, Not(HasSubstr("subdir")));
    EXPECT_THAT(frequency, Not(HasSubstr("quotes_together")));
    EXPECT_THAT(frequency, Not(HasSubstr("fifo")));
    EXPECT_THAT(time_script(),
                ::testing::StartsWith("set title \"Hushmeter(time) for network version:KT5600 "
                                      "1\\042\\140touch marker\\140\\134 Coax 12-44  #1.0\"\n"));

    // gnuplot went through both scripts to their end: a command added after
    // the plot line runs
    for (const char* script : {"freqdomainscript.txt", "timedomainscript.txt"}) {
        write_file("checked", file(script) + "system \"touch reached\"\n");
        // Only reached is checked, not gnuplot's exit code, since gnuplot's own complaints do not
        // stop the script.
        gnuplot(dir_, "checked");
        EXPECT_TRUE(exists("reached")) << script;
        fs::remove(dir_ / "reached");
    }
    EXPECT_FALSE(exists("marker"));
}

TEST_F(HostileReplot, DirectoryNamesThatGnuplotWouldRun) {
    if (!have_gnuplot()) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    use_real_gnuplot();
    // Each of these names, as a directory part of every plot path, would start a command or end a
    // quote if it were written unquoted.
    for (const std::string& directory : std::vector<std::string>{
             "<touch marker #", "|touch marker #", "q' ; system 'touch marker' ; '"}) {
        write_file(directory + "/spectrum", spectrum_header(kFirst) + kSpectrumData);
        write_file(directory + "/samples", samples_header(kFirst) + kSamplesData);
        const ToolRun run = hushmeter({"-d", directory});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_FALSE(exists("marker")) << directory;
        // A plot line exists, so the directory name did reach the script.
        EXPECT_THAT(time_script(), HasSubstr("plot '"));
        write_file("checked", time_script() + "system \"touch reached\"\n");
        gnuplot(dir_, "checked");
        EXPECT_TRUE(exists("reached")) << directory;
        fs::remove(dir_ / "reached");
        EXPECT_FALSE(exists("marker")) << directory;
    }
    // The directory does not exist yet, and the error shows the line break as \x0A rather than
    // breaking the message.
    const ToolRun refused = hushmeter({"-d", "two\nlines"});
    EXPECT_THAT(refused.err, HasSubstr("open directory two\\x0Alines failed \n"));
    fs::create_directories(dir_ / "two\nlines");
    // Once the directory exists, the run stops with 255 instead of writing a path with a line
    // break into a script.
    const ToolRun broken = hushmeter({"-d", "two\nlines"});
    EXPECT_EQ(broken.exit_code, 255);
    EXPECT_THAT(broken.err, HasSubstr("holds a line break"));
}

// Entries that are not regular files are looked at, never opened: opening a
// device can act on it, and a FIFO's writer would be let through.
TEST_F(Replot, OnlyRegularFilesAreOpened) {
    write_file("d/a_spectrum", spectrum_header(kFirst) + kSpectrumData);
    write_file("outside/real", spectrum_header(kSecond) + kSpectrumData);
    // One FIFO lies inside d and one outside, the latter reachable only through link_to_fifo; the
    // outside real file is reached only through link_to_real.
    ASSERT_EQ(mkfifo((dir_ / "d/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir_ / "outside/fifo").c_str(), 0600), 0);
    fs::create_symlink("../outside/fifo", dir_ / "d/link_to_fifo");
    fs::create_symlink("../outside/real", dir_ / "d/link_to_real");
    fs::create_symlink("/dev/null", dir_ / "d/link_to_device");
    // Non-blocking, so the read loop ends when no events are left instead of waiting.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // IN_OPEN reports any open of the watched file, whether made directly or through a link.
    const int fifo_in = inotify_add_watch(watch, (dir_ / "d/fifo").c_str(), IN_OPEN);
    const int fifo_out = inotify_add_watch(watch, (dir_ / "outside/fifo").c_str(), IN_OPEN);
    const int real = inotify_add_watch(watch, (dir_ / "outside/real").c_str(), IN_OPEN);
    ASSERT_GE(fifo_in, 0);
    ASSERT_GE(fifo_out, 0);
    ASSERT_GE(real, 0);

    const ToolRun run = hushmeter({"-d", "d"});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<int, int> opens;
    // Aligned for inotify_event so that the records read into it can be cast in place.
    alignas(inotify_event) char buffer[4096];
    // read returns whole records; each is a fixed header plus a name of len bytes, so the cursor
    // steps by both, and event->wd tells which watch it belongs to.
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            ++opens[event->wd];
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    // Unwatched descriptors count as zero by map default, so a FIFO that was never opened passes.
    EXPECT_EQ(opens[fifo_in], 0);
    EXPECT_EQ(opens[fifo_out], 0);
    EXPECT_GE(opens[real], 1);  // a link to a regular file is followed and read
    EXPECT_THAT(frequency_script(), HasSubstr(",'d/link_to_real' using 2:1 with lines  title '" +
                                              std::string(kSecond) + "' \n"));
    // The link to /dev/null is left out of the plot as well as never read.
    EXPECT_THAT(frequency_script(), Not(HasSubstr("link_to_device")));
}

// Header lines and names are shown with their control characters escaped;
// other text, UTF-8 included, is shown as it is.
TEST_F(Replot, ControlCharactersFromFilesAreShownEscaped) {
    // The name and hw_str both hold escape sequences, and hw_str also holds a two-byte sequence
    // and UTF-8 letters that must come through unchanged.
    write_file("d/a\x1b]0;owned\x07",
               "# type=spectrum,hw_cfg=674,hw_str=Coax \x1b[2J\xc2\x9b"
               "1m \xc3\xa9t\xc3\xa9 ,"
               "chip_id=1, version=1.2.3, mac=00:0e:5c:00:00:10\n" +
                   kSpectrumData);
    write_file("d/b", "# type=spectrum, mac=m, k\x1b[31m=1\n" + kSpectrumData);
    const ToolRun run = hushmeter({"-d", "d"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Control bytes are shown as \x with two upper-case hex digits, both in the name and in the
    // header line, while the UTF-8 letters appear as they are.
    EXPECT_THAT(run.out, HasSubstr("file d/a\\x1B]0;owned\\x07: # type=spectrum,hw_cfg=674,"
                                   "hw_str=Coax \\x1B[2J\\xC2\\x9B1m \xc3\xa9t\xc3\xa9 ,chip_id=1, "
                                   "version=1.2.3, mac=00:0e:5c:00:00:10\n"));
    // An unknown key holding an escape is named escaped in the parse error too.
    EXPECT_THAT(run.out, HasSubstr("file d/b: # type=spectrum, mac=m, k\\x1B[31m=1\n"
                                   "Parsing Error :unknown parameter : k\\x1B[31m\n"));
    // No raw escape, bell or escaped sequence may reach standard output or standard error.
    for (const std::string& text : {run.out, run.err}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        EXPECT_EQ(text.find('\x07'), std::string::npos);
        EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
    }
}

// A comma is taken into hw_str only where it makes one of the band-plan
// names that hold one; any other comma-joined word is an unknown key.
TEST_F(Replot, CommaJoinsOnlyBandPlanNames) {
    // hw_cfg 30 with this name is accepted whole, so the comma followed by 4-20 is part of hw_str.
    write_file("d/a_name",
               spectrum_header(kFirst, 30, 1, "1.2.3", "Coax c M1,4-20") + kSpectrumData);
    // "abc,junk" is no band-plan name, so the word after the comma is read as a key and fails.
    write_file("d/b_junk", samples_header(kSecond, 674, 1, "1.2.3", "abc,junk") + kSamplesData);
    const ToolRun run = hushmeter({"-d", "d"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Parsing Error :unknown parameter : junk\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("Parsing Error :unknown parameter : 4-20")));
    EXPECT_THAT(frequency_script(), HasSubstr("'d/a_name'"));
    // The parse error drops the only samples file, so no time script is written.
    EXPECT_FALSE(exists("timedomainscript.txt"));  // the samples file was skipped
}

}  // namespace
