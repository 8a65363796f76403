// The gnuplot scripts of measurement runs and how gnuplot is started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tool_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using json = nlohmann::json;
namespace fs = std::filesystem;

// kLocal is the adapter's own entry: describe_stations lists it first, marked local and not
// in_table, so it is never one of the measured stations. kStation is the station that -s names in
// most tests.
const char* kLocal = "00:0e:5c:00:00:01";
const char* kStation = "00:0e:5c:00:00:10";

// Builds one station's record for the simulated network. The expected titles tie chip 0 to KT5500,
// 1 to KT5600 and 2 to KT5700, and show 3 as unknown. version is copied verbatim into titles and
// data-file headers. noise is handed over as given: the default sigma gives a capture with no
// clipping warning, while ClippedSamplesWarnInTheFrequencyTitle passes raw sample words instead.
json device(const char* mac, int chip, const char* version, json noise = {{"sigma", 5}}) {
    return {{"mac", mac},      {"role", "EP"},  {"version", version},
            {"chip_id", chip}, {"hw_cfg", 674}, {"noise", noise}};
}

// Fixture over ToolTest. It adds only the network helper and readers for the two scripts.
// hushmeter, gnuplot_runs, calls, trace, expect_clean_exit, headless_, extra_env_, dir_ and
// state_dir_ all come from ToolTest.
class PlotScripts : public ToolTest {
protected:
    // The local adapter always comes first, then the stations in the order given. In -n scripts
    // that order becomes the order of the plot clauses, which NetworkOfThreeStations checks clause
    // by clause.
    void describe_stations(std::vector<json> stations) {
        json devices = json::array({{{"mac", kLocal}, {"local", true}, {"in_table", false}}});
        for (auto& s : stations) {
            devices.push_back(s);
        }
        describe({{"adapters", {"127.0.0.1", "192.168.77.10"}}, {"devices", devices}});
    }
    // Both scripts have fixed names in dir_, the tool's working directory. A test that runs
    // hushmeter several times therefore reads whatever the last run left there.
    std::string frequency_script() const { return read_text(dir_ / "freqdomainscript.txt"); }
    std::string time_script() const { return read_text(dir_ / "timedomainscript.txt"); }
};

// Block that follows the title line in both single-station and network frequency scripts. In GIF
// mode the terminal and output lines come right after its last line, "set grid". The -155 'mask'
// in the plot lines is a flat line inside the -170 to -60 y range.
const std::string kFrequencyAxes =
    "set  timestamp top\n"
    "set yrange[-170:-60]\n"
    "set ylabel \"dBm/Hz\"\n"
    "set xlabel \"MHz\"\n"
    "set xrange [ 8 : 48]\n"
    "set xtics 0,1\n"
    "set ytics -170,5\n"
    "set grid\n";

// Same role for the time script; in GIF mode the terminal and output lines follow its final "set
// xtics 5000".
const std::string kTimeAxes =
    "set  timestamp top\n"
    "set yrange[-1:1]\n"
    "set ylabel \"A/D output (Normalized)\"\n"
    "set xlabel \"Samples\"\n"
    "set grid\n"
    "set ytics 0.1\n"
    "set xtics 5000\n";

// Screen mode: the scripts end in a plain plot line, and gnuplot is started on each with a
// trailing "-". gnuplot therefore reads the console after drawing, and the window stays open (see
// ScreenGraphsSayOnceHowToGetToTheNext). The titles are compared byte for byte: two spaces before
// Coax in the frequency title, one in the time title.
TEST_F(PlotScripts, SingleStationOnTheScreen) {
    describe_stations({device(kStation, 1, "1.2.3")});
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(frequency_script(),
              "set title \"Hushmeter (frequency) for 00:0e:5c:00:00:10 version:KT5600 1.2.3  "
              "Coax 12-44  #1.0 \"\n" +
                  kFrequencyAxes +
                  "plot 'spectrum.txt' using 2:1 lt 3 with lines  title 'spectrum.txt' ,-155 "
                  "title 'mask'\n");
    EXPECT_EQ(time_script(),
              "set title \"Hushmeter(time) for 00:0e:5c:00:00:10 version:KT5600 1.2.3 Coax 12-44  "
              "#1.0 \"\n" +
                  kTimeAxes + "plot 'samples.txt' lt 3 with lines\n");
    // One entry per start of gnuplot, holding its arguments. The order is part of the check: the
    // frequency script is drawn before the time script.
    EXPECT_THAT(gnuplot_runs(), ElementsAre("freqdomainscript.txt -", "timedomainscript.txt -"));
    // the station stays in noise-measurement mode until gnuplot has ended
    const auto names = calls();
    // calls() lists the simulated API calls by name. The check only requires that
    // CERT_disable_cert was called at some point during the run.
    const auto disable = std::find(names.begin(), names.end(), "CERT_disable_cert");
    EXPECT_NE(disable, names.end());
    expect_clean_exit();
}

// Raw sample words in the noise record give a capture that the tool reports as clipped. Only the
// frequency title carries the warning: it is joined with gnuplot's \n escape and coloured with tc
// lt 1, and the time title stays plain. Both titles here end with EP.
TEST_F(PlotScripts, ClippedSamplesWarnInTheFrequencyTitle) {
    describe_stations({device(kStation, 2, "2.7.6", {{"words", {1, 0x1000, 0x0800}}})});
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(frequency_script(),
                ::testing::StartsWith(
                    "set title \"Hushmeter (frequency) for 00:0e:5c:00:00:10 version:KT5700 "
                    "2.7.6  Coax 12-44  #1.0 EP\\nWARNING:time domain samples are clipped!\" tc lt "
                    "1\nset  timestamp top\n"));
    EXPECT_THAT(time_script(),
                ::testing::StartsWith("set title \"Hushmeter(time) for 00:0e:5c:00:00:10 "
                                      "version:KT5700 2.7.6 Coax 12-44  #1.0 EP\"\n"));
}

// -g adds "set terminal gif size 800,600" and "set output" to each script, between the axes and
// the plot line. -k names the picture directory and -t the samples file. The samples picture takes
// the data file's name with .txt swapped for .gif (run.a.txt becomes pics/run.a.gif). The spectrum
// picture follows the default spectrum.txt and becomes spectrum.gif.
TEST_F(PlotScripts, GifPictures) {
    describe_stations({device(kStation, 1, "1.2.3")});
    const ToolRun run =
        hushmeter({"-s", kStation, "-R", "1", "-g", "-k", "pics", "-t", "run.a.txt"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(
        frequency_script(),
        HasSubstr("set grid\nset terminal gif size 800,600\nset output 'pics/spectrum.gif'\n"
                  "plot 'spectrum.txt' using 2:1 lt 3 with lines  title 'spectrum.txt' "
                  ",-155 title 'mask'\n"));
    EXPECT_THAT(time_script(),
                HasSubstr("set xtics 5000\nset terminal gif size 800,600\nset output "
                          "'pics/run.a.gif'\nplot 'run.a.txt' lt 3 with lines\n"));
    EXPECT_THAT(run.out, HasSubstr("spectrum graph saved in pics/spectrum.gif\n"
                                   "samples  graph saved in pics/run.a.gif\n"));
    // nothing is shown on the screen, so gnuplot must not wait for the console; it
    // runs on copies of the scripts in a private directory, which are gone again
    const auto runs = gnuplot_runs();
    // In GIF mode gnuplot gets a single absolute path and no "-", because nothing waits at the
    // console. The loop checks that the directory holding each copy no longer exists after the
    // run.
    EXPECT_THAT(runs, ElementsAre(::testing::EndsWith("/freqdomainscript.txt"),
                                  ::testing::EndsWith("/timedomainscript.txt")));
    for (const std::string& copy : runs) {
        EXPECT_TRUE(copy.starts_with("/")) << copy;
        EXPECT_FALSE(fs::exists(fs::path(copy).parent_path())) << copy;
    }
    // The test gnuplot writes a GIF signature followed by the ';' trailer.
    // PictureIsMadeOnlyWhenWhole shows that only such an ending counts as a whole picture.
    EXPECT_EQ(read_text(dir_ / "pics/spectrum.gif"), "GIF89a;");
}

// -n measures every station in the table. Each data file gets a suffix built from the station's
// MAC, with colons turned into dashes and letters upper-cased: 00:0e:5c:00:00:2a becomes
// spectrum_00-0E-5C-00-00-2A. The plot titles keep the MAC as given. The mask comes first here but
// last in the single-station plot. Both titles carry the third station's chip and version (KT5500
// 3.4.5). Without -k, pictures go to ./.
TEST_F(PlotScripts, NetworkOfThreeStations) {
    describe_stations({device("00:0e:5c:00:00:10", 1, "1.2.3"),
                       device("00:0e:5c:00:00:2a", 2, "2.7.6"),
                       device("00:0e:5c:00:00:2b", 0, "3.4.5")});
    const ToolRun run = hushmeter({"-n", "-R", "1", "-g"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(frequency_script(),
              "set title \"Hushmeter (frequency) network version:KT5500 3.4.5  Coax 12-44  #1.0 "
              "\"\n" +
                  kFrequencyAxes +
                  "set terminal gif size 800,600\nset output './spectrum.gif'\n"
                  "plot -155 title 'mask','spectrum_00-0E-5C-00-00-10' using 2:1 with lines  title "
                  "'00:0e:5c:00:00:10' , 'spectrum_00-0E-5C-00-00-2A' using 2:1  with lines  title "
                  "'00:0e:5c:00:00:2a', 'spectrum_00-0E-5C-00-00-2B' using 2:1  with lines  title "
                  "'00:0e:5c:00:00:2b'\n");
    EXPECT_EQ(time_script(),
              "set title \"Hushmeter(time) for network version:KT5500 3.4.5 Coax 12-44  #1.0\"\n" +
                  kTimeAxes +
                  "set terminal gif size 800,600\nset output './samples.gif'\n"
                  "plot 'samples_00-0E-5C-00-00-10' with lines title '00:0e:5c:00:00:10' , "
                  "'samples_00-0E-5C-00-00-2A' with lines title '00:0e:5c:00:00:2a' , "
                  "'samples_00-0E-5C-00-00-2B' with lines title '00:0e:5c:00:00:2b' \n");
    EXPECT_THAT(run.out, HasSubstr("spectrum graph saved in ./spectrum.gif\n"
                                   "samples  graph saved in ./samples.gif\n"));
}

TEST_F(PlotScripts, NetworkOfOneStationOnTheScreen) {
    describe_stations({device(kStation, 1, "1.2.3")});
    hushmeter({"-n", "-R", "1", "-f", "fd.log"});
    EXPECT_THAT(frequency_script(),
                HasSubstr("set grid\nplot -155 title 'mask','fd_00-0E-5C-00-00-10' using 2:1 with "
                          "lines  title '00:0e:5c:00:00:10' \n"));
    EXPECT_THAT(time_script(), HasSubstr("set xtics 5000\nplot 'samples_00-0E-5C-00-00-10' with "
                                         "lines title '00:0e:5c:00:00:10' \n"));
}

// -p turns plotting off entirely: no script file is written, gnuplot never starts, and the run
// still ends with 0.
TEST_F(PlotScripts, NoScriptsWithP) {
    describe_stations({device(kStation, 1, "1.2.3")});
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir_ / "freqdomainscript.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "timedomainscript.txt"));
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
}

// An empty selection is not an error and ends with 0. With -p the message loses its part about
// plotting and is the last thing printed.
TEST_F(PlotScripts, EmptyNetworkDrawsNothing) {
    // -E and -M together keep no station of a table of two
    describe_stations({device(kStation, 1, "1.2.3"), device("00:0e:5c:00:00:2a", 2, "2.7.6")});
    const ToolRun run = hushmeter({"-n", "-E", "-M"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_THAT(run.out, HasSubstr("no station was measured: there is nothing to plot\n"));
    EXPECT_FALSE(fs::exists(dir_ / "freqdomainscript.txt"));
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
    // without plots the run says so all the same
    const ToolRun quiet = hushmeter({"-n", "-E", "-M", "-p"});
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_THAT(quiet.out, ::testing::EndsWith("no station was measured\n"));
}

// headless_ makes ToolTest run the tool as if no display were present. Screen graphs are skipped,
// but both scripts stay on disk. The message names the canonical directory so the user can find
// them, and err stays empty, so a missing display is not treated as a warning.
TEST_F(PlotScripts, HeadlessTheScriptsAreWrittenAndNotDrawn) {
    describe_stations({device(kStation, 1, "1.2.3")});
    headless_ = true;
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
    EXPECT_TRUE(fs::exists(dir_ / "freqdomainscript.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "timedomainscript.txt"));
    EXPECT_THAT(run.out, ::testing::EndsWith(
                             "no display: the graphs are not drawn on the screen; the gnuplot "
                             "scripts freqdomainscript.txt and timedomainscript.txt are in " +
                             fs::canonical(dir_).string() +
                             "; -g saves the graphs as GIF pictures instead\n"));
    EXPECT_THAT(run.err, IsEmpty());
    expect_clean_exit();

    // pictures need no display
    const ToolRun pictures = hushmeter({"-s", kStation, "-R", "1", "-g"});
    // -g still starts gnuplot on the script copies, because pictures need no display.
    EXPECT_EQ(pictures.exit_code, 0) << pictures.err;
    EXPECT_THAT(gnuplot_runs(), ElementsAre(::testing::EndsWith("/freqdomainscript.txt"),
                                            ::testing::EndsWith("/timedomainscript.txt")));
    EXPECT_THAT(pictures.out, ::testing::Not(HasSubstr("no display")));

    // the replot draws on the screen only
    fs::create_directories(dir_ / "run");
    // -d run replots from the directory run. Moving the GIF run's spectrum.txt there gives the
    // replot data; the replot then skips the screen under the same headless rule.
    fs::rename(dir_ / "spectrum.txt", dir_ / "run/spectrum.txt");
    const ToolRun replot = hushmeter({"-d", "run"});
    EXPECT_EQ(replot.exit_code, 0) << replot.err;
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
    EXPECT_THAT(replot.out, HasSubstr("no display: the graphs are not drawn on the screen;"));
}

// Quotes inside gnuplot's single-quoted strings are doubled, so it's.txt becomes 'it''s.txt'. A
// name starting with '<', which gnuplot would read as a command to run, gets a ./ prefix so it is
// opened as a file. The data files themselves keep the literal names.
TEST_F(PlotScripts, NamesThatWouldBreakOutOfTheirQuotes) {
    describe_stations({device(kStation, 1, "1.2.3")});
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1", "-f", "it's.txt", "-t", "<x.txt"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir_ / "it's.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "<x.txt"));
    EXPECT_THAT(frequency_script(), HasSubstr("plot 'it''s.txt' using 2:1 lt 3 with lines  title "
                                              "'it''s.txt' ,-155 title 'mask'\n"));
    EXPECT_THAT(time_script(), HasSubstr("plot './<x.txt' lt 3 with lines\n"));

    // A line break cannot be held by one script line, so the name is refused with 255. The empty
    // trace shows that no simulated call or clock use happened before the refusal.
    const ToolRun refused = hushmeter({"-s", kStation, "-R", "1", "-f", "two\nlines"});
    EXPECT_EQ(refused.exit_code, 255);
    EXPECT_THAT(refused.err, HasSubstr("holds a line break"));
    EXPECT_TRUE(trace().empty());
}

// Not run under qemu (label not_emulated, tests/CMakeLists.txt): qemu's
// user-mode emulation runs posix_spawn's shared-memory vfork as a fork, so a
// program that cannot be started is not reported to the tool (its child
// ends with 127 instead).
TEST_F(PlotScripts, MissingGnuplotIsReportedAndTheRunSucceeds) {
    describe_stations({device(kStation, 1, "1.2.3")});
    // A PATH with no gnuplot in it makes starting gnuplot fail. The errno text appears in the
    // message, yet the run ends with 0 because screen graphs are optional. The gnuplot> hint is
    // left out because no gnuplot is waiting.
    extra_env_["PATH"] = (dir_ / "empty").string();
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err,
              "(!) gnuplot could not be started (No such file or directory): the scripts "
              "freqdomainscript.txt and timedomainscript.txt are in the current directory; install "
              "gnuplot (apt-get install gnuplot-qt, or gnuplot-x11, for a window) to draw them\n");
    EXPECT_THAT(run.out, Not(HasSubstr("gnuplot> prompt")));
}

TEST_F(PlotScripts, ScreenGraphsSayOnceHowToGetToTheNext) {
    describe_stations({device(kStation, 1, "1.2.3")});
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Screen runs pass "-" so gnuplot waits at its prompt after each graph.
    EXPECT_EQ(gnuplot_runs(),
              (std::vector<std::string>{"freqdomainscript.txt -", "timedomainscript.txt -"}));
    const std::string hint =
        "each graph stays in its window while gnuplot waits at its gnuplot> prompt: type quit "
        "(or press Ctrl-D) there for the next graph\n";
    EXPECT_THAT(run.out, ::testing::EndsWith(hint));
    // find and rfind return the same offset only if the hint occurs exactly once. Combined with
    // EndsWith, this means it is printed a single time after both graphs, not once per graph.
    EXPECT_EQ(run.out.find(hint), run.out.rfind(hint)) << "said once";
    // GIF pictures wait for nobody
    const ToolRun pictures = hushmeter({"-s", kStation, "-R", "1", "-g"});
    EXPECT_THAT(pictures.out, Not(HasSubstr("gnuplot> prompt")));
}

TEST_F(PlotScripts, GnuplotWithoutAScreenTerminalIsNotLeftAtItsPrompt) {
    // Debian's gnuplot-nox, reached as gnuplot through the alternatives link
    describe_stations({device(kStation, 1, "1.2.3")});
    // The tool must follow the whole link chain, gnuplot to alternative to gnuplot-nox. Resolving
    // one level would stop at the name "alternative". The test's gnuplot is copied under the -nox
    // name, and the system directories stay after bin on PATH.
    const fs::path bin = dir_ / ".nox";
    fs::create_directories(bin);
    fs::copy_file(dir_ / ".bin/gnuplot", bin / "gnuplot-nox");
    fs::create_symlink(bin / "gnuplot-nox", bin / "alternative");
    fs::create_symlink(bin / "alternative", bin / "gnuplot");
    extra_env_["PATH"] = bin.string() + ":/usr/bin:/bin";
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // A binary whose final name is gnuplot-nox is treated as having no screen terminal. Screen
    // drawing is skipped with its own message, and the scripts are kept, as in the headless case.
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
    EXPECT_TRUE(fs::exists(dir_ / "freqdomainscript.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "timedomainscript.txt"));
    EXPECT_THAT(run.out,
                ::testing::EndsWith(
                    "gnuplot has no screen terminal here (gnuplot-nox): the graphs are not drawn "
                    "on the screen; the gnuplot scripts freqdomainscript.txt and "
                    "timedomainscript.txt are in " +
                    fs::canonical(dir_).string() +
                    "; install gnuplot-qt or gnuplot-x11 for graphs in a window; -g saves the "
                    "graphs as GIF pictures instead\n"));
    EXPECT_THAT(run.err, IsEmpty());
    expect_clean_exit();

    // it draws GIF pictures all the same
    const ToolRun pictures = hushmeter({"-s", kStation, "-R", "1", "-g"});
    EXPECT_EQ(pictures.exit_code, 0) << pictures.err;
    EXPECT_THAT(gnuplot_runs(), ElementsAre(::testing::EndsWith("/freqdomainscript.txt"),
                                            ::testing::EndsWith("/timedomainscript.txt")));

    // the replot keeps its scripts the same way
    fs::create_directories(dir_ / "run");
    fs::rename(dir_ / "spectrum.txt", dir_ / "run/spectrum.txt");
    const ToolRun replot = hushmeter({"-d", "run"});
    EXPECT_EQ(replot.exit_code, 0) << replot.err;
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
    EXPECT_THAT(replot.out, HasSubstr("gnuplot has no screen terminal here (gnuplot-nox)"));
}

// A GIF header stores the logical screen width and height little-endian in bytes 6 to 9, right
// after the six-byte signature. For example, 800 is stored as 0x20 then 0x03, and 32 + 256 * 3 =
// 800. Anything under 10 bytes, or not starting with GIF, fails the check.
bool gif_of_size(const fs::path& path, int width, int height) {
    const std::string bytes = read_text(path);
    if (bytes.size() < 10 || bytes.compare(0, 3, "GIF") != 0) {
        return false;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return byte(6) + 256 * byte(7) == width && byte(8) + 256 * byte(9) == height;
}

// use_real_gnuplot switches ToolTest to /usr/bin/gnuplot, and the test is skipped where that does
// not exist. The size check proves that gnuplot really drew each picture.
TEST_F(PlotScripts, RealGnuplotDrawsBothGifPictures) {
    if (!fs::exists("/usr/bin/gnuplot")) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    describe_stations({device(kStation, 1, "1.2.3"), device("00:0e:5c:00:00:2a", 2, "2.7.6")});
    use_real_gnuplot();
    // a GIF directory that does not exist yet is made, parents and all
    const ToolRun run = hushmeter({"-n", "-R", "2", "-g", "-k", "pics/run 1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(gif_of_size(dir_ / "pics/run 1/spectrum.gif", 800, 600));
    EXPECT_TRUE(gif_of_size(dir_ / "pics/run 1/samples.gif", 800, 600));
    EXPECT_THAT(run.out, HasSubstr("spectrum graph saved in pics/run 1/spectrum.gif\n"
                                   "samples  graph saved in pics/run 1/samples.gif\n"));
}

// Names gnuplot would take for something else (inline data, a pseudo-file,
// a datablock, the home directory, the end of a quoted name) are written in
// a form it opens as that same file, so every graph is drawn.
TEST_F(PlotScripts, RealGnuplotDrawsFilesOfEveryName) {
    // Each row gives the extra arguments, the expected start of the time script's plot line, and
    // both picture paths relative to dir_. HOME points at a directory that must never appear,
    // which shows that ~ is not expanded. dir_/~ exists, so "~/spectrum.txt" is a real relative
    // path.
    if (!fs::exists("/usr/bin/gnuplot")) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    describe_stations({device(kStation, 1, "1.2.3")});
    use_real_gnuplot();
    extra_env_["HOME"] = (dir_ / "home").string();
    fs::create_directories(dir_ / "~");
    struct Case {
        std::vector<std::string> args;
        std::string samples_line;
        std::string samples_picture;
        std::string spectrum_picture;
    };
    // The names -, +, ++, $data, a leading quote and ~ get a ./ prefix. it's'.txt needs only its
    // quotes doubled. A directory named 'pics is used as given, with the picture keeping the data
    // file's quotes: 'pics/it's'.gif.
    for (const Case& c : std::vector<Case>{
             {{"-t", "-", "-f", "+"}, "plot './-' lt 3", "./-.gif", "./+.gif"},
             {{"-t", "$data", "-f", "++"}, "plot './$data' lt 3", "./$data.gif", "./++.gif"},
             {{"-t", "'quoted.txt", "-f", "~/spectrum.txt"},
              "plot './''quoted.txt' lt 3",
              "./'quoted.gif",
              "./~/spectrum.gif"},
             {{"-t", "it's'.txt", "-k", "'pics"},
              "plot 'it''s''.txt' lt 3",
              "'pics/it's'.gif",
              "'pics/spectrum.gif"},
         }) {
        std::vector<std::string> args{"-s", kStation, "-R", "1", "-g"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = hushmeter(args);
        EXPECT_EQ(run.exit_code, 0) << c.args[1];
        // A gnuplot error would surface in err, so finding no "gnuplot" there means every script
        // ran cleanly.
        EXPECT_THAT(run.err, Not(HasSubstr("gnuplot"))) << c.args[1];
        EXPECT_THAT(time_script(), HasSubstr(c.samples_line)) << c.args[1];
        EXPECT_TRUE(gif_of_size(dir_ / c.samples_picture, 800, 600)) << c.samples_picture;
        EXPECT_TRUE(gif_of_size(dir_ / c.spectrum_picture, 800, 600)) << c.spectrum_picture;
        EXPECT_THAT(run.out, HasSubstr("samples  graph saved in " + c.samples_picture + "\n"));
    }
    EXPECT_FALSE(fs::exists(dir_ / "home"));
}

// Each name, written verbatim into a script, would make gnuplot run touch. The four forms are an
// output pipe, an input pipe, backtick substitution, and breaking out of the quotes into system.
// The marker must be absent after every run.
TEST_F(PlotScripts, NoNameMakesGnuplotRunACommand) {
    if (!fs::exists("/usr/bin/gnuplot")) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    describe_stations({device(kStation, 1, "1.2.3")});
    use_real_gnuplot();
    const std::string marker = (dir_ / "marker").string();
    const std::vector<std::vector<std::string>> hostile = {
        {"-g", "-k", "|touch " + marker + " #"},
        {"-g", "-f", "<touch " + marker},
        {"-g", "-t", "`touch " + marker + "`"},
        {"-g", "-f", "x' ; system 'touch " + marker + "' ; '"},
    };
    // args is copied per row, so appending the common arguments leaves the table as it was.
    // args[2] is the row's name in each case.
    for (auto args : hostile) {
        args.insert(args.end(), {"-s", kStation, "-R", "1"});
        hushmeter(args);
        EXPECT_FALSE(fs::exists(marker)) << args[2];
    }
}

// A chip this tool does not know keeps the version it reported in the files
// and titles, under the chip name UNKNOWN; the capture keeps 2048 samples.
TEST_F(PlotScripts, UnsupportedChipKeepsItsVersion) {
    // Chip 3 gives a warning but the run still ends with 0. The chip name becomes UNKNOWN and the
    // hardware string Unknown, and the header shows hw_cfg=0 even though the record says 674.
    // Counting newlines checks the sizes: one header line plus 1024 spectrum lines, and one plus
    // 2048 samples. The two headers differ in spacing and are compared exactly.
    describe_stations({device(kStation, 3, "1.2.3")});
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("(!) unsupported chipset identifier (3)!\n"));
    EXPECT_THAT(frequency_script(),
                ::testing::StartsWith("set title \"Hushmeter (frequency) for 00:0e:5c:00:00:10 "
                                      "version:UNKNOWN 1.2.3  Unknown \"\n"));
    EXPECT_THAT(time_script(),
                ::testing::StartsWith("set title \"Hushmeter(time) for 00:0e:5c:00:00:10 "
                                      "version:UNKNOWN 1.2.3 Unknown \"\n"));
    const std::string spectrum = read_text(dir_ / "spectrum.txt");
    EXPECT_THAT(spectrum,
                ::testing::StartsWith("# type=spectrum,hw_cfg=0,hw_str=Unknown ,chip_id=3, "
                                      "version=1.2.3, mac=00:0e:5c:00:00:10\n"));
    EXPECT_EQ(std::count(spectrum.begin(), spectrum.end(), '\n'), 1 + 1024);
    const std::string samples = read_text(dir_ / "samples.txt");
    EXPECT_THAT(samples, ::testing::StartsWith("# type=samples, hw_cfg=0,hw_str=Unknown, chip_id=3,"
                                               "version=1.2.3, mac=00:0e:5c:00:00:10\n"));
    EXPECT_EQ(std::count(samples.begin(), samples.end(), '\n'), 1 + 2048);
    expect_clean_exit();
}

// Each row puts a doubled quote into a different option: -t, -f, a -k directory, or a network run.
// Every one is refused with 255, and the empty trace shows this happens before any device is
// touched. args.back() is always the offending name.
TEST_F(PlotScripts, NamesGnuplotCannotReadBackAreRefusedBeforeMeasuring) {
    describe_stations({device(kStation, 1, "1.2.3")});
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-t", "a''b.txt"}, {"-f", "''.txt"}, {"-g", "-k", "x''y"}, {"-n", "-t", "''s"}}) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-R", "1"});
        const ToolRun run = hushmeter(all);
        EXPECT_EQ(run.exit_code, 255) << args.back();
        EXPECT_THAT(run.err, HasSubstr("holds two single quotes in a row, which gnuplot cannot "
                                       "read back as a file name; choose another name\n"));
        EXPECT_TRUE(trace().empty()) << args.back();
    }
    // without plots the name reaches no script
    const ToolRun unplotted = hushmeter({"-p", "-s", kStation, "-R", "1", "-t", "a''b.txt"});
    EXPECT_EQ(unplotted.exit_code, 0) << unplotted.err;
    EXPECT_TRUE(fs::exists(dir_ / "a''b.txt"));
}

// A picture lies where it can be made: beside its data file when the GIF
// directory is the current one, else in the GIF directory by the file's
// last name; a missing GIF directory is made before anything is measured.
TEST_F(PlotScripts, PicturePathsThatExist) {
    // An absolute data path puts each picture beside its data file, so data/f.txt gives
    // data/f.gif.
    describe_stations({device(kStation, 1, "1.2.3")});
    fs::create_directories(dir_ / "data");
    const std::string data = (dir_ / "data").string();
    const ToolRun absolute =
        hushmeter({"-s", kStation, "-R", "1", "-g", "-t", data + "/s.txt", "-f", data + "/f.txt"});
    EXPECT_EQ(absolute.exit_code, 0) << absolute.err;
    EXPECT_THAT(frequency_script(), HasSubstr("set output '" + data + "/f.gif'\n"));
    EXPECT_THAT(time_script(), HasSubstr("set output '" + data + "/s.gif'\n"));
    EXPECT_THAT(absolute.out, HasSubstr("spectrum graph saved in " + data +
                                        "/f.gif\nsamples  graph saved in " + data + "/s.gif\n"));
    EXPECT_TRUE(fs::exists(dir_ / "data/f.gif"));
    EXPECT_TRUE(fs::exists(dir_ / "data/s.gif"));

    // A relative data path with the current GIF directory is announced with a ./ prefix:
    // data/s.txt gives ./data/s.gif.
    const ToolRun relative = hushmeter({"-s", kStation, "-R", "1", "-g", "-t", "data/s.txt"});
    EXPECT_EQ(relative.exit_code, 0) << relative.err;
    EXPECT_THAT(relative.out, HasSubstr("samples  graph saved in ./data/s.gif\n"));

    // the README's example in a fresh directory
    const ToolRun fresh = hushmeter({"-s", kStation, "-R", "64", "-g", "-k", "pics"});
    EXPECT_EQ(fresh.exit_code, 0) << fresh.err;
    EXPECT_THAT(fresh.out, HasSubstr("spectrum graph saved in pics/spectrum.gif\n"
                                     "samples  graph saved in pics/samples.gif\n"));
    EXPECT_TRUE(fs::exists(dir_ / "pics/spectrum.gif"));

    // new/pics does not exist yet and is made. Both pictures take their data file's last name
    // (f.gif, s.gif), whether the data path was absolute or relative.
    const ToolRun elsewhere = hushmeter(
        {"-n", "-R", "1", "-g", "-k", "new/pics", "-t", data + "/s.txt", "-f", "data/f.txt"});
    EXPECT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
    EXPECT_THAT(elsewhere.out, HasSubstr("spectrum graph saved in new/pics/f.gif\n"
                                         "samples  graph saved in new/pics/s.gif\n"));
    EXPECT_TRUE(fs::exists(dir_ / "new/pics/f.gif"));
    EXPECT_TRUE(fs::exists(dir_ / "new/pics/s.gif"));
}

TEST_F(PlotScripts, GifDirectoryThatCannotBeMadeIsRefusedBeforeMeasuring) {
    describe_stations({device(kStation, 1, "1.2.3")});
    // A one-byte regular file named plain blocks both a directory of that name and any directory
    // beneath it.
    std::ofstream(dir_ / "plain").put('x');
    for (const char* directory : {"plain", "plain/pics"}) {
        const ToolRun run = hushmeter({"-s", kStation, "-R", "1", "-g", "-k", directory});
        // Both are refused with 50 before measuring: the trace stays empty and no spectrum.txt is
        // written. Only the start of the message is checked, since the reason in parentheses comes
        // from the system.
        EXPECT_EQ(run.exit_code, 50) << directory;
        EXPECT_THAT(run.err,
                    ::testing::StartsWith("(!) the GIF directory " + std::string(directory) +
                                          " could not be made ("));
        EXPECT_TRUE(trace().empty()) << directory;
        EXPECT_FALSE(fs::exists(dir_ / "spectrum.txt"));
    }
    // -k without -g, or with -p, makes nothing
    const ToolRun unused = hushmeter({"-p", "-g", "-s", kStation, "-R", "1", "-k", "unused"});
    EXPECT_EQ(unused.exit_code, 0) << unused.err;
    EXPECT_FALSE(fs::exists(dir_ / "unused"));
}

// Not run under qemu (label not_emulated, tests/CMakeLists.txt): as with
// MissingGnuplotIsReportedAndTheRunSucceeds, a gnuplot that cannot be started
// comes back from qemu as one that ended with 127, and the message says so.
TEST_F(PlotScripts, PictureThatWasNotMadeIsNotAnnounced) {
    describe_stations({device(kStation, 1, "1.2.3")});
    // An older picture from an earlier run must survive untouched when gnuplot cannot be started.
    std::ofstream(dir_ / "spectrum.gif") << "an older picture";
    extra_env_["PATH"] = (dir_ / "empty").string();  // no gnuplot
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1", "-g"});
    // Pictures were asked for and none was made, so the run ends with 50 rather than 0. No "graph
    // saved" line is printed, yet the data file is still written.
    EXPECT_EQ(run.exit_code, 50);
    EXPECT_THAT(run.out, Not(HasSubstr("graph saved")));
    EXPECT_THAT(run.err, HasSubstr("(!) picture ./spectrum.gif not made\n"
                                   "(!) picture ./samples.gif not made\n"));
    EXPECT_EQ(read_text(dir_ / "spectrum.gif"), "an older picture");
    EXPECT_FALSE(fs::exists(dir_ / "samples.gif"));
    EXPECT_TRUE(fs::exists(dir_ / "spectrum.txt"));
    expect_clean_exit();
}

// A picture counts as made only when gnuplot succeeded and drew it whole
// (a GIF ends with its trailer): anything else is said, leaves the older
// picture as it was and nothing cut off, and ends the run with 50.
TEST_F(PlotScripts, PictureIsMadeOnlyWhenWhole) {
    // For each case, pics is rebuilt with only an older spectrum picture, and .bin/gnuplot is
    // rewritten. The new script logs its arguments where gnuplot_runs reads them, then takes the
    // picture path from the script's "set output" line, $1 being the only argument in GIF mode.
    describe_stations({device(kStation, 1, "1.2.3")});
    struct Case {
        const char* name;
        const char* draws;  // what the stand-in gnuplot writes, and how it ends
        const char* why;
    };
    for (const Case& c : {
             // The first three cases never produce the ';' trailer: GIF89a alone, an empty file,
             // and no file at all. The last writes a whole picture but exits with 1, which the
             // tool reports as gnuplot failing.
             Case{"cut off", "printf GIF89a >\"$out\"", "gnuplot drew no whole picture"},
             Case{"empty", ": >\"$out\"", "gnuplot drew no whole picture"},
             Case{"nothing drawn", "true", "gnuplot drew no whole picture"},
             Case{"gnuplot failed", "printf 'GIF89a;' >\"$out\"; exit 1",
                  "gnuplot failed (exit code 1)"},
         }) {
        fs::remove_all(dir_ / "pics");
        fs::create_directories(dir_ / "pics");
        std::ofstream(dir_ / "pics/spectrum.gif") << "an older picture";
        std::ofstream(dir_ / ".bin/gnuplot")
            << "#!/bin/sh\necho \"$*\" >> \"" << (dir_ / ".gnuplot.log").string() << "\"\n"
            << "out=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\" \"$1\")\n"
            << c.draws << "\n";
        const ToolRun run = hushmeter({"-s", kStation, "-R", "1", "-g", "-k", "pics"});
        EXPECT_EQ(run.exit_code, 50) << c.name;
        EXPECT_THAT(run.out, Not(HasSubstr("graph saved"))) << c.name;
        EXPECT_THAT(run.err,
                    HasSubstr("(!) picture pics/spectrum.gif not made from freqdomainscript.txt: " +
                              std::string(c.why) +
                              "\n(!) picture pics/samples.gif not made from "
                              "timedomainscript.txt: " +
                              c.why + "\n"))
            << c.name;
        EXPECT_EQ(read_text(dir_ / "pics/spectrum.gif"), "an older picture") << c.name;
        EXPECT_FALSE(fs::exists(dir_ / "pics/samples.gif")) << c.name;
        // Exactly one entry remains in pics, the older picture, so no partial or temporary file is
        // left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "pics"), fs::directory_iterator()), 1)
            << c.name;
        EXPECT_TRUE(fs::exists(dir_ / "spectrum.txt")) << c.name;
        expect_clean_exit();
    }
}

// A picture's name that cannot be made is refused before any device is
// touched, as the data files' names are.
TEST_F(PlotScripts, PictureNameTooLongIsRefusedBeforeMeasuring) {
    // The picture's name is the -t name plus .gif when it has no .txt to swap. 254 characters plus
    // ".gif" gives 258, over the limit of 255.
    describe_stations({device(kStation, 1, "1.2.3")});
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1", "-g", "-t", std::string(254, 's')});
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.err,
              "(!) the GIF picture's name for -t is too long: 258 characters, at most 255 can be "
              "written; give a shorter name\n");
    EXPECT_TRUE(trace().empty());
    EXPECT_FALSE(fs::exists(dir_ / "spectrum.txt"));
    // without -g the same name is written
    const ToolRun plain = hushmeter({"-s", kStation, "-R", "1", "-t", std::string(254, 's')});
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    // the longest picture name is made
    const ToolRun longest =
        hushmeter({"-s", kStation, "-R", "1", "-g", "-t", std::string(251, 's') + ".txt"});
    EXPECT_EQ(longest.exit_code, 0) << longest.err;
    EXPECT_EQ(read_text(dir_ / (std::string(251, 's') + ".gif")), "GIF89a;");
}

// A script that cannot be written is never run (an older script there may
// hold anything) and the run ends with 50; nothing waits on a FIFO.
TEST_F(PlotScripts, ScriptsThatCannotBeWritten) {
    describe_stations({device(kStation, 1, "1.2.3")});
    const std::string not_regular =
        " is not a regular file: the tool's own files are not written through links or into "
        "special files\n";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string err;
        std::vector<std::string> runs;
    };
    // If the frequency script path is a directory, gnuplot is never started for either script. If
    // only the time script path is blocked, the frequency script still runs. A FIFO, or a link
    // even to a writable device, is refused as not regular before it is opened, which is why the
    // run never times out.
    const Case cases[] = {
        {"frequency script is a directory",
         [&] { fs::create_directories(dir_ / "freqdomainscript.txt"); },
         "ERROR: file freqdomainscript.txt could not be opened\n(!) freqdomainscript.txt" +
             not_regular,
         {}},
        {"time script is a FIFO",
         [&] { ASSERT_EQ(mkfifo((dir_ / "timedomainscript.txt").c_str(), 0600), 0); },
         "ERROR: file timedomainscript.txt could not be opened\n(!) timedomainscript.txt" +
             not_regular,
         {"freqdomainscript.txt -"}},
        {"time script is a link to a full device",
         [&] { fs::create_symlink("/dev/full", dir_ / "timedomainscript.txt"); },
         "ERROR: file timedomainscript.txt could not be opened\n(!) timedomainscript.txt" +
             not_regular,
         {"freqdomainscript.txt -"}},
    };
    // Both script paths are cleared first, so one case's directory, FIFO or link cannot reach the
    // next case.
    for (const Case& c : cases) {
        for (const char* name : {"freqdomainscript.txt", "timedomainscript.txt"}) {
            fs::remove_all(dir_ / name);
        }
        c.prepare();
        // Every case ends with 50, and samples.txt is still written: the measurement is kept even
        // though its script is not.
        const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
        EXPECT_FALSE(run.timed_out) << c.name;
        EXPECT_EQ(run.exit_code, 50) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(gnuplot_runs(), c.runs) << c.name;
        EXPECT_TRUE(fs::exists(dir_ / "samples.txt")) << c.name;
        expect_clean_exit();
    }
}

// A directory whose entries cannot be changed (here an immutable one, which
// root cannot change either), holding scripts of an earlier run.
TEST_F(PlotScripts, OldScriptsInADirectoryThatCannotBeWrittenAreNotRun) {
    describe_stations({device(kStation, 1, "1.2.3")});
    // The data files go to work/data. chattr +i on work does not reach that subdirectory, so
    // data/f.txt can still be written.
    const fs::path work = dir_ / "work";
    fs::create_directories(work / "data");
    std::ofstream(work / "freqdomainscript.txt") << "system \"touch marker\"\n";
    std::ofstream(work / "timedomainscript.txt") << "system \"touch marker\"\n";
    const std::string chattr = "chattr +i '" + work.string() + "' 2>/dev/null";
    if (std::system(chattr.c_str()) != 0) {
        GTEST_SKIP() << "chattr +i is not possible here (no ext file system or no privilege)";
    }
    // Built by hand so the tool runs in work rather than dir_. The environment points at the same
    // simulated network, simulator state, preloaded virtual clock and trace file under dir_, so
    // gnuplot_runs and expect_clean_exit see this run like any other.
    ToolCall call;
    call.program = HUSHMETER_PATH;
    call.args = {"-s", kStation, "-R", "1", "-t", "data/s.txt", "-f", "data/f.txt"};
    call.directory = work.string();
    call.env = extra_env_;
    call.env["LINKAPI_SIM_NETWORK"] = (dir_ / ".network.json").string();
    call.env["LINKAPI_SIM_STATE"] = state_dir_.string();
    call.env["LD_PRELOAD"] = VIRTUAL_TIME_PATH;
    // a sanitizer build: the preloaded clock comes before its runtime
    call.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    call.env["VIRTUAL_TIME_TRACE"] = (dir_ / ".trace.jsonl").string();
    call.env["LINKAPI_SIM_TRACE"] = (dir_ / ".trace.jsonl").string();
    const ToolRun run = run_tool(call);
    // The immutable flag is cleared before any check, so dir_ can be removed afterwards.
    const int unlocked = std::system(("chattr -i '" + work.string() + "'").c_str());
    (void)unlocked;  // a directory that was never locked needs nothing
    // a script is either written anew (in place) and run, or not written and not run
    if (run.exit_code == 50) {
        EXPECT_THAT(run.err, HasSubstr("ERROR: file freqdomainscript.txt could not be opened\n"));
        EXPECT_THAT(gnuplot_runs(), IsEmpty());
    } else {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_THAT(read_text(work / "freqdomainscript.txt"), Not(HasSubstr("system")));
        EXPECT_THAT(read_text(work / "timedomainscript.txt"), Not(HasSubstr("system")));
    }
    EXPECT_FALSE(fs::exists(work / "marker"));
    EXPECT_TRUE(fs::exists(work / "data/f.txt"));
    expect_clean_exit();
}

}  // namespace
