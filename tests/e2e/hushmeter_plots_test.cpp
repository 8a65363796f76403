// The gnuplot scripts of measurement runs and how gnuplot is started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using json = nlohmann::json;
namespace fs = std::filesystem;

const char* kLocal = "00:0e:5c:00:00:01";
const char* kStation = "00:0e:5c:00:00:10";

json device(const char* mac, int chip, const char* version, json noise = {{"sigma", 5}}) {
    return {{"mac", mac},      {"role", "EP"},  {"version", version},
            {"chip_id", chip}, {"hw_cfg", 674}, {"noise", noise}};
}

class PlotScripts : public ToolTest {
protected:
    void describe_stations(std::vector<json> stations) {
        json devices = json::array({{{"mac", kLocal}, {"local", true}, {"in_table", false}}});
        for (auto& s : stations) {
            devices.push_back(s);
        }
        describe({{"adapters", {"127.0.0.1", "192.168.77.10"}}, {"devices", devices}});
    }
    std::string frequency_script() const { return read_text(dir_ / "freqdomainscript.txt"); }
    std::string time_script() const { return read_text(dir_ / "timedomainscript.txt"); }
};

const std::string kFrequencyAxes =
    "set  timestamp top\n"
    "set yrange[-170:-60]\n"
    "set ylabel \"dBm/Hz\"\n"
    "set xlabel \"MHz\"\n"
    "set xrange [ 8 : 48]\n"
    "set xtics 0,1\n"
    "set ytics -170,5\n"
    "set grid\n";

const std::string kTimeAxes =
    "set  timestamp top\n"
    "set yrange[-1:1]\n"
    "set ylabel \"A/D output (Normalized)\"\n"
    "set xlabel \"Samples\"\n"
    "set grid\n"
    "set ytics 0.1\n"
    "set xtics 5000\n";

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
    EXPECT_THAT(gnuplot_runs(), ElementsAre("freqdomainscript.txt -", "timedomainscript.txt -"));
    // the station stays in noise-measurement mode until gnuplot has ended
    const auto names = calls();
    const auto disable = std::find(names.begin(), names.end(), "CERT_disable_cert");
    EXPECT_NE(disable, names.end());
    expect_clean_exit();
}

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
    // nothing is shown on the screen, so gnuplot must not wait for the console
    EXPECT_THAT(gnuplot_runs(), ElementsAre("freqdomainscript.txt", "timedomainscript.txt"));
}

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

TEST_F(PlotScripts, NoScriptsWithP) {
    describe_stations({device(kStation, 1, "1.2.3")});
    const ToolRun run = hushmeter({"-p", "-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir_ / "freqdomainscript.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "timedomainscript.txt"));
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
}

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
    EXPECT_EQ(pictures.exit_code, 0) << pictures.err;
    EXPECT_EQ(gnuplot_runs(),
              (std::vector<std::string>{"freqdomainscript.txt", "timedomainscript.txt"}));
    EXPECT_THAT(pictures.out, ::testing::Not(HasSubstr("no display")));

    // the replot draws on the screen only
    fs::create_directories(dir_ / "run");
    fs::rename(dir_ / "spectrum.txt", dir_ / "run/spectrum.txt");
    const ToolRun replot = hushmeter({"-d", "run"});
    EXPECT_EQ(replot.exit_code, 0) << replot.err;
    EXPECT_THAT(gnuplot_runs(), IsEmpty());
    EXPECT_THAT(replot.out, HasSubstr("no display: the graphs are not drawn on the screen;"));
}

TEST_F(PlotScripts, NamesThatWouldBreakOutOfTheirQuotes) {
    describe_stations({device(kStation, 1, "1.2.3")});
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1", "-f", "it's.txt", "-t", "<x.txt"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir_ / "it's.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "<x.txt"));
    EXPECT_THAT(frequency_script(), HasSubstr("plot 'it''s.txt' using 2:1 lt 3 with lines  title "
                                              "'it''s.txt' ,-155 title 'mask'\n"));
    EXPECT_THAT(time_script(), HasSubstr("plot './<x.txt' lt 3 with lines\n"));

    const ToolRun refused = hushmeter({"-s", kStation, "-R", "1", "-f", "two\nlines"});
    EXPECT_EQ(refused.exit_code, 255);
    EXPECT_THAT(refused.err, HasSubstr("holds a line break"));
    EXPECT_TRUE(trace().empty());
}

TEST_F(PlotScripts, MissingGnuplotIsReportedAndTheRunSucceeds) {
    describe_stations({device(kStation, 1, "1.2.3")});
    extra_env_["PATH"] = (dir_ / "empty").string();
    const ToolRun run = hushmeter({"-s", kStation, "-R", "1"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err,
              "(!) gnuplot could not be started (No such file or directory): the scripts "
              "freqdomainscript.txt and timedomainscript.txt are in the current directory; install "
              "gnuplot (apt-get install gnuplot) to draw them\n");
}

bool gif_of_size(const fs::path& path, int width, int height) {
    const std::string bytes = read_text(path);
    if (bytes.size() < 10 || bytes.compare(0, 3, "GIF") != 0) {
        return false;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return byte(6) + 256 * byte(7) == width && byte(8) + 256 * byte(9) == height;
}

TEST_F(PlotScripts, RealGnuplotDrawsBothGifPictures) {
    if (!fs::exists("/usr/bin/gnuplot")) {
        GTEST_SKIP() << "gnuplot is not installed";
    }
    describe_stations({device(kStation, 1, "1.2.3"), device("00:0e:5c:00:00:2a", 2, "2.7.6")});
    use_real_gnuplot();
    fs::create_directories(dir_ / "pics");
    const ToolRun run = hushmeter({"-n", "-R", "2", "-g", "-k", "pics"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(gif_of_size(dir_ / "pics/spectrum.gif", 800, 600));
    EXPECT_TRUE(gif_of_size(dir_ / "pics/samples.gif", 800, 600));
}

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
    for (auto args : hostile) {
        args.insert(args.end(), {"-s", kStation, "-R", "1"});
        hushmeter(args);
        EXPECT_FALSE(fs::exists(marker)) << args[2];
    }
}

}  // namespace
