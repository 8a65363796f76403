// The plan of a measurement run's outputs: every name the run writes, made
// once from the command line, and the refusals of names that cannot be
// written or would land in one file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "output_plan.h"

namespace {

namespace fs = std::filesystem;

const MacAddress kStation10{0x00, 0x0e, 0x5c, 0x00, 0x00, 0x10};
const MacAddress kStation2A{0x00, 0x0e, 0x5c, 0x00, 0x00, 0x2a};

// The run configuration of hushmeter's command line words.
RunConfig config_of(std::vector<std::string> words) {
    words.insert(words.begin(), "hushmeter");
    std::vector<const char*> argv;
    for (const auto& word : words) {
        argv.push_back(word.c_str());
    }
    const CommandLine line = scan_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.outcome, ScanOutcome::kRun);
    return line.config;
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        line += word + " ";
    }
    return line;
}

TEST(OutputPlan, NamesEveryFileOnce) {
    struct Case {
        std::vector<std::string> words;
        bool scripts;
        bool pictures;
        const char* spectrum_picture;
        const char* samples_picture;
        const char* station_samples;  // the files of 00:0e:5c:00:00:10
        const char* station_spectrum;
    };
    for (const Case& c : std::vector<Case>{
             {{}, true, false, "./spectrum.gif", "./samples.gif", "samples.txt", "spectrum.txt"},
             {{"-n"},
              true,
              false,
              "./spectrum.gif",
              "./samples.gif",
              "samples_00-0E-5C-00-00-10",
              "spectrum_00-0E-5C-00-00-10"},
             // a dot in a directory is no extension; the pictures lie beside the data
             {{"-n", "-g", "-t", "my.run/s", "-f", "my.run/f.dat"},
              true,
              true,
              "./my.run/f.gif",
              "./my.run/s.gif",
              "my.run/s_00-0E-5C-00-00-10",
              "my.run/f_00-0E-5C-00-00-10"},
             // in a GIF directory of their own by the last name only
             {{"-n", "-g", "-k", "pics", "-t", "run/s.txt", "-f", "run/f.dat"},
              true,
              true,
              "pics/f.gif",
              "pics/s.gif",
              "run/s_00-0E-5C-00-00-10",
              "run/f_00-0E-5C-00-00-10"},
             // a single station's files keep their names, extension and all
             {{"-g", "-k", "pics", "-t", "run.a.txt", "-f", "b"},
              true,
              true,
              "pics/b.gif",
              "pics/run.a.gif",
              "run.a.txt",
              "b"},
             {{"-a", "-t", "x", "-f", "y.log"}, true, false, "./y.gif", "./x.gif", "x", "y.log"},
             // -p: no scripts, so no pictures either
             {{"-p", "-g"},
              false,
              false,
              "./spectrum.gif",
              "./samples.gif",
              "samples.txt",
              "spectrum.txt"},
         }) {
        OutputPlan plan = plan_outputs(config_of(c.words));
        plan_stations(plan, {kStation10});
        const std::string line = joined(c.words);
        EXPECT_EQ(plan.scripts, c.scripts) << line;
        EXPECT_EQ(plan.pictures, c.pictures) << line;
        EXPECT_EQ(plan.spectrum_picture, c.spectrum_picture) << line;
        EXPECT_EQ(plan.samples_picture, c.samples_picture) << line;
        ASSERT_EQ(plan.stations.size(), 1u) << line;
        EXPECT_EQ(plan.stations[0].station, kStation10) << line;
        EXPECT_EQ(plan.stations[0].samples, c.station_samples) << line;
        EXPECT_EQ(plan.stations[0].spectrum, c.station_spectrum) << line;
    }
}

TEST(OutputPlan, NetworkStationsEachGetTheirOwnFilesInTheOrderMeasured) {
    OutputPlan plan = plan_outputs(config_of({"-n", "-t", "s.txt", "-f", "f.txt"}));
    plan_stations(plan, {kStation2A, kStation10});
    ASSERT_EQ(plan.stations.size(), 2u);
    EXPECT_EQ(plan.stations[0].samples, "s_00-0E-5C-00-00-2A");
    EXPECT_EQ(plan.stations[1].spectrum, "f_00-0E-5C-00-00-10");
    // planned again (another table read), the list is the new one alone
    plan_stations(plan, {kStation10});
    EXPECT_EQ(plan.stations.size(), 1u);
}

const std::string kApart =
    ", the one replacing the other: give -t, -f and -k names that lead to different files\n";
const std::string kLong = " can be written; give a shorter name\n";

TEST(OutputPlan, RefusesNamesThatCannotBeWritten) {
    const std::string at_limit(255, 'a');
    struct Case {
        std::vector<std::string> words;
        std::string refusal;  // "" when the names are taken
    };
    for (const Case& c : std::vector<Case>{
             {{}, ""},
             {{"-t", ""}, "(!) the samples file name (-t) is empty: give a name\n"},
             {{"-p", "-f", ""}, "(!) the spectrum file name (-f) is empty: give a name\n"},
             // -k is checked without -g as well
             {{"-k", ""}, "(!) the GIF directory (-k) is empty: give a name\n"},
             // the longest name, and one character more
             {{"-p", "-t", at_limit}, ""},
             {{"-t", at_limit + "b"},
              "(!) the file name of -t is too long: 256 characters, at most 255" + kLong},
             // a network run's names grow by "_<MAC>" (18 characters) and lose the extension
             {{"-n", "-p", "-f", std::string(237, 'f') + ".txt"}, ""},
             {{"-n", "-f", std::string(238, 'f')},
              "(!) the file name of -f is too long: 256 characters with the \"_<MAC>\" of each "
              "station, at most 255" +
                  kLong},
             // a picture's last component: its base name and ".gif"
             {{"-g", "-k", "pics", "-t", std::string(252, 's')},
              "(!) the GIF picture's name for -t is too long: 256 characters, at most 255" + kLong},
             {{"-g", "-k", "pics", "-t", "d/" + std::string(251, 's')}, ""},
             {{"-k", "pics", "-t", std::string(252, 's')}, ""},  // no -g
             // names that gnuplot could not read back, but only where a script holds them
             {{"-t", "a\nb"},
              "(!) the name \"a\nb\" holds a line break and cannot be written into a gnuplot "
              "script; choose another name\n"},
             {{"-p", "-t", "a\nb"}, ""},
             {{"-f", "it''s"},
              "(!) the name \"it''s\" holds two single quotes in a row, which gnuplot cannot "
              "read back as a file name; choose another name\n"},
             {{"-f", "it's"}, ""},
             {{"-g", "-k", "pi\ncs"},
              "(!) the name \"pi\ncs\" holds a line break and cannot be written into a gnuplot "
              "script; choose another name\n"},
             {{"-k", "pi\ncs"}, ""},  // no pictures, so no GIF directory in a script
             // two outputs in one file, whatever the spelling; -a changes nothing
             {{"-t", "plan-a.txt", "-f", "./plan-a.txt"},
              "(!) the samples and the spectrum would both be written to plan-a.txt" + kApart},
             {{"-a", "-t", "plan-a.txt", "-f", "./plan-a.txt"},
              "(!) the samples and the spectrum would both be written to plan-a.txt" + kApart},
             {{"-n", "-t", "plan-a.txt", "-f", "plan-a.dat"},
              "(!) the samples and the spectrum would both be written to plan-a_<MAC>" + kApart},
             {{"-n", "-t", "plan-a.txt", "-f", "plan-b.txt"}, ""},
             {{"-g", "-t", "plan-a.txt", "-f", "plan-a.dat"},
              "(!) the spectrum picture and the samples picture would both be written to "
              "./plan-a.gif" +
                  kApart},
             {{"-t", "plan-a.txt", "-f", "plan-a.dat"}, ""},  // no pictures without -g
             {{"-g", "-t", "plan-a.gif"},
              "(!) the samples and the samples picture would both be written to plan-a.gif" +
                  kApart},
             {{"-f", "freqdomainscript.txt"},
              "(!) the spectrum and the frequency script would both be written to "
              "freqdomainscript.txt" +
                  kApart},
             {{"-p", "-f", "freqdomainscript.txt"}, ""},  // no scripts with -p
         }) {
        const std::string line = joined(c.words);
        EXPECT_EQ(refusal_of_plan(plan_outputs(config_of(c.words))), c.refusal) << line;
    }
}

class StationFilesApart : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("output_plan_test." +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string in_dir(const std::string& name) const { return (dir_ / name).generic_string(); }
    fs::path dir_;
};

TEST_F(StationFilesApart, DistinctStationsShareNothing) {
    OutputPlan plan = plan_outputs(config_of({"-n", "-g", "-t", in_dir("s"), "-f", in_dir("f")}));
    plan_stations(plan, {kStation10, kStation2A});
    EXPECT_EQ(refusal_of_station_files(plan), "");
}

// A station the table lists twice would have its files written twice, the
// second measurement replacing the first.
TEST_F(StationFilesApart, AStationListedTwiceIsRefused) {
    OutputPlan plan = plan_outputs(config_of({"-n", "-t", in_dir("s"), "-f", in_dir("f")}));
    plan_stations(plan, {kStation10, kStation2A, kStation10});
    EXPECT_EQ(refusal_of_station_files(plan),
              "(!) the samples of 00:0e:5c:00:00:10 and the samples of 00:0e:5c:00:00:10 would "
              "both be written to " +
                  in_dir("s_00-0E-5C-00-00-10") + kApart);
}

// A link that makes one station's file another's: only the station table
// gives the names, so only this check can see it.
TEST_F(StationFilesApart, ALinkBetweenTwoStationsFilesIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "a link to a file still to be made is followed on POSIX systems only";
#endif
    std::error_code error;
    fs::create_symlink(dir_ / "f_00-0E-5C-00-00-10", dir_ / "s_00-0E-5C-00-00-2A", error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    OutputPlan plan = plan_outputs(config_of({"-n", "-t", in_dir("s"), "-f", in_dir("f")}));
    plan_stations(plan, {kStation10, kStation2A});
    EXPECT_EQ(refusal_of_station_files(plan),
              "(!) the spectrum of 00:0e:5c:00:00:10 and the samples of 00:0e:5c:00:00:2a would "
              "both be written to " +
                  in_dir("f_00-0E-5C-00-00-10") + kApart);
    // the names of the run as a whole are still apart: the link is not theirs
    EXPECT_EQ(refusal_of_plan(plan), "");
}

TEST_F(StationFilesApart, AStationFileLinkedToAPictureIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "a link to a file still to be made is followed on POSIX systems only";
#endif
    std::error_code error;
    fs::create_symlink(dir_ / "f.gif", dir_ / "s_00-0E-5C-00-00-10", error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    OutputPlan plan = plan_outputs(config_of({"-n", "-g", "-t", in_dir("s"), "-f", in_dir("f")}));
    plan_stations(plan, {kStation10});
    EXPECT_EQ(refusal_of_station_files(plan),
              "(!) the samples of 00:0e:5c:00:00:10 and the spectrum picture would both be "
              "written to " +
                  in_dir("s_00-0E-5C-00-00-10") + kApart);
}

}  // namespace
