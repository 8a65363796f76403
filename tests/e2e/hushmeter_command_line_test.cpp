// hushmeter's command line: usage, unknown switches, and the checks made
// before any device is touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs hushmeter with argument lists alone and checks what it prints and returns before any device
// is touched: usage for help and scanner errors, the version text, the unknown-switch message,
// refusals of bad values and of outputs that would share a file, and the notes on standard error
// when a value is read otherwise than written. Most tests describe a simple network first, so an
// empty trace() afterwards shows that no library call was made. This helper builds the expected
// usage with the program path in its first line and its example line, and tests compare the output
// with it whole.
std::string usage_text(const std::string& program) {
    return "\n" + program +
           " [-i <ip>] -t <file> -f <file> [-l <mac>] [-s <mac>] [-p] [-R <reps>] [-n] [-d <dir>] "
           "[-g]\n"
           "-i <ip>   - network card ip address\n"
           "-t <file> - time domain output file \n"
           "-f <file> - frequency domain output file \n"
           "-l <mac>  - local devices MAC address\n"
           "-s <mac>  - servers MAC address\n"
           "-p        - don't plot graphs\n"
           "-R <reps> - number of blocks to capture and average (default = 32) \n"
           "-n        - run for all stations in network\n"
           "-E        - when used with -n run on all EP stations in network\n"
           "-M        - when used with -n run on MASTER station only \n"
           "-a        - append output files\n"
           "-d <dir>  - plot graphs using files from directory <dir> \n"
           "-g        - save the graphs as gif pictures instead of showing them (name .gif)\n"
           "-k <dir> - gif file directory (if not set the file will be saved in local dir)\n"
           "-V, --version - print the version and licence\n"
           "--site <text> - the site measured, as the visit log records it\n"
           "--technician <text> - who measures, as the visit log records it\n"
           "--list-stations[=json] - list the network's stations (role, chip, band plan); "
           "measures nothing\n"
           "\nExample:\n" +
           program + " -i 192.168.1.2 -t tdomaine.log -f fdomain.log \n";
}

// Adds nothing to ToolTest. Tests use its describe(), hushmeter(), trace(), read_text() and dir_
// directly.
class HushmeterCommandLine : public ToolTest {};

TEST_F(HushmeterCommandLine, UsageForHelpAndScannerErrors) {
    describe(simple_network());
    // The cases are both help switches, an unknown switch, -R with its value missing, a colon
    // switch, the slash form /h, a bundle of -p, -n and -h, and -h after an option that took a
    // value. Each one prints the usage and exits 0.
    const std::vector<std::vector<std::string>> cases = {{"-h"},   {"-?"},
                                                         {"-x"},   {"-p", "-R"},
                                                         {"-:"},   {"-i", "1.2.3.4", "/h"},
                                                         {"-pnh"}, {"-d", "somewhere", "-h"}};
    for (const auto& args : cases) {
        const ToolRun run = hushmeter(args);
        EXPECT_EQ(run.exit_code, 0) << args[0];
        // The usage names the program by HUSHMETER_PATH, the path these runs use.
        EXPECT_EQ(run.out, usage_text(HUSHMETER_PATH)) << args[0];
        EXPECT_THAT(run.err, IsEmpty());
        EXPECT_TRUE(trace().empty()) << "the usage touches no device";
    }
}

TEST_F(HushmeterCommandLine, VersionForVAndLongVersion) {
    describe(simple_network());
    const std::string version =
        "hushmeter (hpna-tools) 0.1.0\n"
        "Copyright (c) 2026 the hpna-tools authors\n"
        "License MIT: <https://opensource.org/licenses/MIT>\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    // -V or --version alone, bundled in -pV, after options that take values, or before a later -h
    // prints the version and exits 0 without a device call.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"-V"},
                                               {"--version"},
                                               {"-p", "-V", "-h"},
                                               {"-p", "--version", "-h"},
                                               {"-pV"},
                                               {"-d", ".", "-V"},
                                               {"-s", "00:0e:5c:00:00:10", "--version"}}) {
        const ToolRun run = hushmeter(args);
        EXPECT_EQ(run.exit_code, 0) << args[0];
        EXPECT_EQ(run.out, version) << args[0];
        EXPECT_THAT(run.err, IsEmpty());
        EXPECT_TRUE(trace().empty()) << "the version touches no device";
    }
    // When -h comes before -V, the usage is printed instead.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"-h", "-V"}, {"-h", "--version"}}) {
        const ToolRun help_first = hushmeter(args);
        EXPECT_EQ(help_first.exit_code, 0);
        EXPECT_EQ(help_first.out, usage_text(HUSHMETER_PATH));
    }
    // a word that only begins like it is no option of the tool
    EXPECT_EQ(hushmeter({"--versions"}).out, usage_text(HUSHMETER_PATH));
    // an argument that reads "--version" is the argument
    const ToolRun argument = hushmeter({"-p", "-t", "--version", "-s", "00:0e:5c:00:00:10"});
    // -t takes --version as its file name, so no version is printed and the run reaches the
    // devices.
    EXPECT_THAT(argument.out, ::testing::Not(HasSubstr("hpna-tools")));
    EXPECT_FALSE(trace().empty()) << "the run goes on to the devices";
}

TEST_F(HushmeterCommandLine, LoneSlashPrintsTheNulCharacter) {
    // No network is described here. The run stops at the lone slash with exit 50, before -h is
    // read.
    const ToolRun run = hushmeter({"-p", "/", "-h"});
    EXPECT_EQ(run.exit_code, 50);
    // The explicit length 21 keeps the NUL byte after the message text in the expected string; a
    // plain literal would end at that byte.
    EXPECT_EQ(run.err, std::string("(!) unknown switch \0\n", 21));
}

TEST_F(HushmeterCommandLine, ScanStopsAtTheFirstWordThatIsNoOption) {
    // "-V" after a plain word is never looked at; the run goes on to the devices
    describe(simple_network());
    // The word plain ends the option scan, so -V is never read.
    const ToolRun run = hushmeter({"-p", "plain", "-V"});
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("hpna-tools")));
    EXPECT_FALSE(trace().empty());
}

TEST_F(HushmeterCommandLine, RefusedBeforeAnyDeviceIsTouched) {
    describe(simple_network());
    // The suffix that every bad-address refusal shares. The full message puts -s or -l and the
    // given text in front of it, as the last check of this test shows.
    const char* kNotAMac =
        ": not a whole MAC address; give six hexadecimal bytes, such as 00:0e:5c:00:00:10\n";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case exits 255 with its message and an empty trace. The cases are: -R zero, negative,
    // not a number or too large; -n with -s; an empty -t, -f or -k; and an address with a non-hex
    // digit, too few or too many bytes, a three-digit byte, or an empty byte.
    for (const Case& c : std::vector<Case>{
             {{"-R", "0"}, "(!) invalid number of samples (-R)"},
             {{"-R", "-3"}, "(!) invalid number of samples (-R)"},
             {{"-R", "abc"}, "(!) invalid number of samples (-R)"},
             {{"-R", "99999999999"}, "(!) invalid number of samples (-R)"},
             {{"-n", "-s", "00:0e:5c:00:00:10"}, "(!) -n and -s cannot be used together"},
             {{"-t", ""}, "(!) the samples file name (-t) is empty: give a name\n"},
             {{"-p", "-f", ""}, "(!) the spectrum file name (-f) is empty: give a name\n"},
             {{"-g", "-k", ""}, "(!) the GIF directory (-k) is empty: give a name\n"},
             // an address must be six whole hexadecimal bytes
             {{"-s", "00:0e:5c:00:00:1g"}, kNotAMac},
             {{"-s", "00:0e:5c:00:00"}, kNotAMac},
             {{"-l", "00:0e:5c"}, kNotAMac},
             {{"-l", "00:0e:5c:00:00:01:02"}, kNotAMac},
             {{"-s", "00:0e:5c:00:00:100"}, kNotAMac},
             {{"-l", "00:0e:5c:00:00:01", "-s", "00:0e:5c::00:00:10"}, kNotAMac}}) {
        const ToolRun run = hushmeter(c.args);
        // c.args[1] labels the case: the value given, or -s for the -n case.
        EXPECT_EQ(run.exit_code, 255) << c.args[1];
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_TRUE(trace().empty()) << c.args[1];
    }
    // nothing measured, nothing overwritten: the named station is not the one meant
    std::ofstream(dir_ / "spectrum.txt") << "kept\n";
    const ToolRun run = hushmeter({"-s", "00:0e:5c:00:00:1g", "-p"});
    EXPECT_EQ(run.err,
              "(!) -s 00:0e:5c:00:00:1g: not a whole MAC address; give six hexadecimal bytes, "
              "such as 00:0e:5c:00:00:10\n");
    EXPECT_EQ(read_text(dir_ / "spectrum.txt"), "kept\n");
}

// What the scan took otherwise than the text may have meant is said on
// standard error, one line each, and the run goes on as it always has:
// "-R 2x" is 2 blocks, names are used as given.
TEST_F(HushmeterCommandLine, NotesOnWhatTheScanReadOtherwise) {
    const std::string kStation = "00:0e:5c:00:00:10";
    // Every case below measures this one station.
    describe(one_station_network(kStation, {{"seed", 7}, {"sigma", 1}}));
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> notes;
    };
    // The cases are -R values with trailing text, file names that look swapped between -t and -f,
    // one such name in a subdirectory (only its -t note is pinned), and two pairs that draw no
    // note.
    for (const Case& c : std::vector<Case>{
             {{"-R", "2x", "-t", "t1", "-f", "f1"}, {"(!) -R 2x: read as 2, \"x\" ignored\n"}},
             {{"-R", "2 ", "-t", "t2", "-f", "f2"}, {"(!) -R 2 : read as 2, \" \" ignored\n"}},
             {{"-R", "2", "-t", "spectrum_01", "-f", "samples_01"},
              {"(!) -t spectrum_01: -t names the samples file, the spectrum file is -f's; the "
               "names are used as given\n",
               "(!) -f samples_01: -f names the spectrum file, the samples file is -t's; the "
               "names are used as given\n"}},
             {{"-R", "2", "-t", "sub/spectrum.txt", "-f", "f3"},
              {"(!) -t sub/spectrum.txt: -t names the samples file"}},
             {{"-R", "2", "-t", "samples_02", "-f", "spectrum_02"}, {}},
             {{"-R", "2", "-t", "my_spectrum", "-f", "my_samples"}, {}}}) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // create_directories leaves an existing sub as it is, so repeating it on each pass changes
        // nothing. The sub/spectrum.txt case needs the directory.
        std::filesystem::create_directories(dir_ / "sub");
        // With three fixed words in front, args[6] is the -t name and args[8] is the -f name. In
        // the first case they are t1 and f1.
        std::vector<std::string> args = {"-p", "-s", kStation};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Each case succeeds and reads its -R value as 2: two blocks and no third.
        const ToolRun run = hushmeter(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("getting sample #2 out of 2"));
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("sample #3")));
        // Counts the notes by their (!) prefix, searching again from one past each hit, so extra
        // notes are caught as well as missing ones.
        std::size_t notes = 0;
        for (std::size_t at = run.err.find("(!) "); at != std::string::npos;
             at = run.err.find("(!) ", at + 1)) {
            ++notes;
        }
        EXPECT_EQ(notes, c.notes.size()) << run.err;
        for (const std::string& note : c.notes) {
            EXPECT_THAT(run.err, HasSubstr(note));
        }
        // the names as given
        EXPECT_TRUE(std::filesystem::exists(dir_ / args[6])) << args[6];
        EXPECT_TRUE(std::filesystem::exists(dir_ / args[8])) << args[8];
    }
}

// Every file a run writes (both measurement files, both scripts, both
// pictures) is compared with every other by the file it denotes, also when
// it does not exist yet; a collision is refused before any device is
// touched, so no data are lost.
TEST_F(HushmeterCommandLine, OutputsThatWouldShareAFileAreRefused) {
    describe(simple_network());
    namespace fs = std::filesystem;
    // out.txt holds one byte, x. hard.txt is a second name for it, and link.txt is a symbolic link
    // to missing.txt, which does not exist. sub and sub2 give paths to pass through with ..
    std::ofstream(dir_ / "out.txt").put('x');
    fs::create_hard_link(dir_ / "out.txt", dir_ / "hard.txt");
    fs::create_symlink("missing.txt", dir_ / "link.txt");
    fs::create_directories(dir_ / "sub");
    fs::create_directories(dir_ / "sub2");
    // Prefix of the collision message for the two measurement files. Each case also pins the name
    // that follows, ending in a comma.
    const std::string kData = "(!) the samples and the spectrum would both be written to ";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Under -n each file is named from its base plus _<MAC>, so out.txt and out.dat both give
    // out_<MAC>. Pictures take the text up to the first dot, in the -k directory or in ./, so
    // a.b.txt and a.c.txt both give ./a.gif.
    for (const Case& c : std::vector<Case>{
             // other spellings of one existing or new file
             {{"-t", "out.txt", "-f", "out.txt"}, kData + "out.txt,"},
             {{"-t", "out.txt", "-f", "./out.txt", "-a"}, kData + "out.txt,"},
             {{"-t", "x", "-f", "./x"}, kData + "x,"},
             {{"-t", "new.txt", "-f", "sub2/../new.txt", "-p"}, kData + "new.txt,"},
             {{"-t", "hard.txt", "-f", "out.txt", "-p"}, kData + "hard.txt,"},
             {{"-t", "link.txt", "-f", "missing.txt", "-p"}, kData + "link.txt,"},
             // per-station files of one base name
             {{"-n", "-t", "s", "-f", "./s"}, kData + "s_<MAC>,"},
             {{"-n", "-t", "out.txt", "-f", "out.dat"}, kData + "out_<MAC>,"},
             {{"-n", "-t", "sub/a", "-f", "sub2/../sub/a.txt"}, kData + "sub/a_<MAC>,"},
             // pictures of one name: the second would replace the first
             {{"-g", "-t", "out.txt", "-f", "out.dat"},
              "(!) the spectrum picture and the samples picture would both be written to "
              "./out.gif,"},
             {{"-n", "-g", "-t", "a.b.txt", "-f", "a.c.txt"},
              "(!) the spectrum picture and the samples picture would both be written to ./a.gif,"},
             {{"-g", "-k", "pics", "-t", "sub/a.txt", "-f", "sub2/a.dat"},
              "(!) the spectrum picture and the samples picture would both be written to "
              "pics/a.gif,"},
             // a picture over a measurement file would truncate it when gnuplot opens it
             {{"-g", "-t", "s.gif"},
              "(!) the samples and the samples picture would both be written to s.gif,"},
             {{"-g", "-f", "./spectrum.gif"},
              "(!) the spectrum and the spectrum picture would both be written to "
              "./spectrum.gif,"},
             // a script over a measurement file
             {{"-t", "timedomainscript.txt"},
              "(!) the samples and the time script would both be written to "
              "timedomainscript.txt,"},
         }) {
        const ToolRun run = hushmeter(c.args);
        std::string line;
        // Joins the arguments to label a failing case.
        for (const auto& arg : c.args) {
            line += arg + " ";
        }
        EXPECT_EQ(run.exit_code, 255) << line;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << line;
        EXPECT_TRUE(trace().empty()) << line;
        // A refused run does not create the -k picture directory.
        EXPECT_FALSE(fs::exists(dir_ / "pics")) << line;
    }
    // The existing file keeps its one byte, and the dangling link's target is never created.
    EXPECT_EQ(read_text(dir_ / "out.txt"), "x");
    EXPECT_FALSE(fs::exists(dir_ / "missing.txt"));
}

}  // namespace
