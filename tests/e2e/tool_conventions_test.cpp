// What every tool of the package does alike, as users of such tools expect:
// the simulator says it is one, --version, colours only where wanted, and
// outputs that cannot be written refused before any device is touched.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tool_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using json = nlohmann::json;
namespace fs = std::filesystem;

const char* kLocal = "00:0e:5c:00:00:01";
const char* kStation = "00:0e:5c:00:00:10";  // a station of the built-in network
// The line expected once on standard error when no description file is named.
const std::string kBuiltInNotice =
    "linkapi: simulated network (built-in description), no hardware is measured\n";

// Runs the three tools against the simulated library and checks the behaviour they share.
class Conventions : public ToolTest {
protected:
    // Runs hushreport through the fixture's run with the given arguments.
    ToolRun report(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }
    // The built-in network (no description named), the notice not asked away.
    void built_in_and_heard() {
        // With description_ empty no description is named, so the simulator uses its built-in
        // network; erasing LINKAPI_SIM_QUIET lets the notice be printed.
        description_.reset();
        extra_env_.erase("LINKAPI_SIM_QUIET");
    }
};

TEST_F(Conventions, TheSimulatorSaysOnceThatNothingIsMeasured) {
    built_in_and_heard();
    // A one-pass network measurement must write the notice exactly once, even though it makes many
    // library calls.
    const ToolRun measured = hushmeter({"-n", "-p", "-R", "1"});
    EXPECT_EQ(measured.exit_code, 0) << measured.err;
    EXPECT_EQ(measured.err, kBuiltInNotice) << "one line, once per process";

    const ToolRun table = snoopctl({"-m", kLocal});
    EXPECT_EQ(table.exit_code, 0) << table.err;
    EXPECT_EQ(table.err, kBuiltInNotice);
    // The notice goes only to standard error, leaving the table alone on standard output.
    EXPECT_THAT(table.out, Not(HasSubstr("simulated")));

    // a described network is named by its file
    json network = simple_network();
    network["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}}};
    describe(network);
    const ToolRun described = snoopctl({"-m", kLocal});
    // With a description file, its path replaces "built-in description" in the notice.
    EXPECT_EQ(described.err, "linkapi: simulated network (" + description_->string() +
                                 "), no hardware is measured\n");

    // silenced only by LINKAPI_SIM_QUIET=1
    for (const auto& [quiet, heard] :
         std::vector<std::pair<std::string, bool>>{{"1", false}, {"0", true}, {"", true}}) {
        extra_env_["LINKAPI_SIM_QUIET"] = quiet;
        const ToolRun run = snoopctl({"-m", kLocal});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err.find("linkapi: simulated network") != std::string::npos, heard)
            << "LINKAPI_SIM_QUIET=" << quiet;
    }
}

TEST_F(Conventions, NoNoticeWhereTheLibraryIsNotUsed) {
    built_in_and_heard();
    // -h and --version end before any library use, so no notice is written.
    for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"--version"}}) {
        EXPECT_THAT(hushmeter(args).err, IsEmpty());
        EXPECT_THAT(snoopctl(args).err, IsEmpty());
    }
}

TEST_F(Conventions, VersionOfEveryTool) {
    // Everything after the program name; each tool's standard output must equal its name followed
    // by this text.
    const std::string rest =
        " (hpna-tools) 0.1.0\n"
        "Copyright (c) 2026 the hpna-tools authors\n"
        "License MIT: <https://opensource.org/licenses/MIT>\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    struct Case {
        std::string program;
        std::string name;
        std::vector<std::string> args;
    };
    // --version wins over other arguments, even an illegal -a value or a file that does not exist,
    // as long as no help was asked for first.
    for (const Case& c : std::vector<Case>{
             {HUSHMETER_PATH, "hushmeter", {"--version"}},
             {HUSHMETER_PATH, "hushmeter", {"-V"}},
             {SNOOPCTL_PATH, "snoopctl", {"--version"}},
             {SNOOPCTL_PATH, "snoopctl", {"-m", kLocal, "--version", "-a", "x"}},
             {HUSHREPORT_PATH, "hushreport", {"--version"}},
             {HUSHREPORT_PATH, "hushreport", {"--version", "--help", "no-such-file"}},
         }) {
        // Named run_ because a local named run would hide the fixture's run() inside its own
        // initializer.
        const ToolRun run_ = run(c.program, c.args);
        EXPECT_EQ(run_.exit_code, 0) << c.name << " " << c.args[0];
        EXPECT_EQ(run_.out, c.name + rest) << c.name;
        EXPECT_THAT(run_.err, IsEmpty()) << c.name;
        // An empty trace means no library call was made at all.
        EXPECT_TRUE(trace().empty()) << c.name << ": no device is touched";
    }
    // the help asked first is the help
    EXPECT_THAT(report({"--help", "--version"}).out, StartsWith("usage: hushreport"));
    EXPECT_THAT(snoopctl({"-h", "--version"}).out, HasSubstr("Get Multicast"));
    // the version is written or the run fails
    output_path_ = "/dev/full";
    EXPECT_NE(run(HUSHREPORT_PATH, {"--version"}).exit_code, 0);
    EXPECT_NE(snoopctl({"--version"}).exit_code, 0);
    EXPECT_NE(hushmeter({"--version"}).exit_code, 0);
}

TEST_F(Conventions, SnoopctlJsonIsAloneOnStandardOutputAfterDiscovery) {
    json network = simple_network();
    network["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}}};
    describe(network);
    // With -j only the JSON array goes to standard output; discovery's newline moves to standard
    // error.
    const ToolRun run = snoopctl({"-j"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "[{\"address\":\"01:00:5e:00:00:fb\",\"age\":0,\"device\":\"00:0e:5c:00:00:01\"}]\n");
    EXPECT_EQ(run.err, "\n") << "discovery's progress goes with the messages";
    // the same run without -j keeps its console as it was
    const ToolRun plain = snoopctl({});
    // Without -j the newline stays on standard output, before the table.
    EXPECT_EQ(plain.out, "\n 01:00:5e:00:00:fb AGE = 0\n");

    // a menu of two devices and its answer stay off the JSON too
    network["devices"].push_back({{"mac", "00:0e:5c:00:00:02"}, {"local", true}});
    describe(network);
    // Two local devices bring up the menu; the answer "0" picks the first, and the menu goes to
    // standard error.
    const ToolRun menu = snoopctl({"-j"}, "0\n");
    EXPECT_EQ(menu.exit_code, 0) << menu.err;
    EXPECT_EQ(menu.out,
              "[{\"address\":\"01:00:5e:00:00:fb\",\"age\":0,\"device\":\"00:0e:5c:00:00:01\"}]\n");
    EXPECT_THAT(menu.err, HasSubstr("select local device to program through:\n0) "));

    // and so does the refusal of an address that is not multicast
    const ToolRun refused = snoopctl({"-j", "-m", kLocal, "-a", "01:00:5f:00:00:01"});
    EXPECT_EQ(refused.exit_code, 50);
    EXPECT_THAT(refused.out, IsEmpty());
    EXPECT_THAT(refused.err, HasSubstr("Illegal MAC 01:00:5f:00:00:01"));
}

TEST_F(Conventions, SnoopctlJsonOfAnEmptyTableIsAnEmptyArray) {
    json network = simple_network();
    network["devices"][0]["igmp"] = json::array();
    describe(network);
    // An empty table with -j gives "[]" and exit 0, where the plain run below exits 53 with a
    // message.
    const ToolRun run = snoopctl({"-j", "-m", kLocal});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "[]\n");
    EXPECT_THAT(run.err, IsEmpty());
    expect_clean_exit();
    // without -j the table empty at the size query stays as it was
    const ToolRun plain = snoopctl({"-m", kLocal});
    EXPECT_EQ(plain.exit_code, 53);
    EXPECT_EQ(plain.err, "(!) no stations were found!\n");
    EXPECT_THAT(plain.out, IsEmpty());
}

TEST_F(Conventions, OutputsThatCannotBeWrittenAreRefusedBeforeAnyDevice) {
    // A regular file, so a path below it has a parent that is not a directory.
    std::ofstream(dir_ / "a-file") << "x";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-f", "/nonexistent/dir/s.txt"},
         "(!) the spectrum file /nonexistent/dir/s.txt cannot be written: its directory "
         "/nonexistent/dir does not exist; nothing was measured\n"},
        {{"-t", "missing/samples.txt", "-p"},
         "(!) the samples file missing/samples.txt cannot be written: its directory missing "
         "does not exist; nothing was measured\n"},
        {{"-n", "-f", "missing/spectrum.txt"},
         "(!) the spectrum file missing/spectrum.txt cannot be written: its directory missing "
         "does not exist; nothing was measured\n"},
        {{"-t", "a-file/samples.txt"},
         "(!) the samples file a-file/samples.txt cannot be written: its directory a-file is "
         "not a directory; nothing was measured\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Cases without -n get -s kStation so each run names a single station; the -n cases run
        // over the network.
        if (std::find(args.begin(), args.end(), "-n") == args.end()) {
            args.insert(args.end(), {"-s", kStation});
        }
        const ToolRun run = hushmeter(args);
        // Every refusal exits 50 before any library call, so the trace stays empty.
        EXPECT_EQ(run.exit_code, 50) << c.args[1];
        EXPECT_EQ(run.err, c.message);
        EXPECT_TRUE(trace().empty()) << c.args[1] << ": no library call at all";
    }
}

TEST_F(Conventions, DirectoriesTheUserMayNotWriteAreRefusedBeforeAnyDevice) {
    // setpriv can switch to nobody only when run as root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs the tool as nobody, which needs root";
    }
    // the tool runs as nobody, in a directory nobody may write
    const fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    // dir_ is opened to everyone so nobody can reach locked, which stays 0755 and so cannot be
    // written by nobody.
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-p", "-f", "locked/new.txt"},
              "(!) the spectrum file locked/new.txt cannot be written: its directory locked "
              "cannot be written (Permission denied); nothing was measured\n"},
             {{"-g", "-k", "locked"},
              "(!) the GIF pictures cannot be written: the GIF directory locked cannot be "
              "written (Permission denied); nothing was measured\n"}}) {
        // setpriv goes first so that its options come before the tool's; the first element is then
        // taken off as the program to run.
        std::vector<std::string> command = {"/usr/bin/setpriv",
                                            "--reuid=nobody",
                                            "--regid=nogroup",
                                            "--clear-groups",
                                            HUSHMETER_PATH,
                                            "-s",
                                            kStation};
        command.insert(command.end(), args.begin(), args.end());
        const std::string program = command[0];
        command.erase(command.begin());
        // this-> is needed because inside its own initializer run names the ToolRun being
        // declared, not the fixture's method.
        const ToolRun run = this->run(program, command);
        EXPECT_EQ(run.exit_code, 50) << args[1];
        EXPECT_EQ(run.err, message);
        EXPECT_TRUE(trace().empty());
    }
    // a file there that nobody may write is still taken (written in place):
    // FileTargets.FilesThatCannotBeReplacedAreWrittenInPlace
}

// Last visit's files that the user may neither write nor replace (another
// user's, in a directory the user cannot write) are refused before any
// station is put into noise measurement, with the reason, for a single
// station and for every station of a network run; the files stay as they were.
TEST_F(Conventions, FilesTheUserMayNotReplaceAreRefusedBeforeAnyStationIsMeasured) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs the tool as nobody, which needs root";
    }
    // The files are created by root before visit is locked to 0755, so nobody can neither write
    // them nor replace them.
    const fs::path visit = dir_ / "visit";
    fs::create_directories(visit);
    fs::permissions(dir_, fs::perms::all);
    const std::vector<std::string> old_files = {
        "samples.txt", "spectrum.txt", "samples_00-0E-5C-00-00-10", "spectrum_00-0E-5C-00-00-24"};
    for (const std::string& name : old_files) {
        std::ofstream(visit / name) << "last visit\n";
    }
    fs::permissions(visit, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {{"-p", "-s", kStation, "-t", "visit/samples.txt", "-f", "visit/spectrum.txt"},
              "(!) the samples file visit/samples.txt cannot be written (Permission denied); "
              "nothing was measured\n"},
             {{"-p", "-s", kStation, "-t", "visit/new_samples.txt", "-f", "visit/spectrum.txt"},
              ""},  // the new name: its directory is refused first
             {{"-n", "-p", "-t", "visit/samples", "-f", "visit/spectrum"},
              "(!) the samples file visit/samples_00-0E-5C-00-00-10 cannot be written "
              "(Permission denied); nothing was measured\n"}}) {
        // Labels any failure below with the case's arguments.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> command = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                            HUSHMETER_PATH};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const ToolRun run = this->run("/usr/bin/setpriv", command);
        EXPECT_EQ(run.exit_code, 50);
        // An empty message means only the "nothing was measured" ending is checked.
        if (!c.message.empty()) {
            EXPECT_EQ(run.err, c.message);
        } else {
            EXPECT_THAT(run.err, HasSubstr("nothing was measured"));
        }
        // No station may have been put into noise measurement.
        for (const auto& record : trace()) {
            EXPECT_NE(record.at("op"), "CERT_enable_noise_measure") << "a station was measured";
        }
        // Every file from the last visit must still hold its old text.
        for (const std::string& name : old_files) {
            EXPECT_EQ(read_text(visit / name), "last visit\n") << name;
        }
    }
}

// A pseudo-terminal for the report's standard output.
struct Terminal {
    int master = -1;
    std::string slave;
    Terminal() {
        // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
            slave = ::ptsname(master);
        }
    }
    ~Terminal() {
        if (master >= 0) {
            ::close(master);
        }
    }
    // Copying is deleted because the destructor closes master, and a copy would close the same
    // descriptor twice.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    // What the tool wrote (it has ended; the terminal keeps it for us).
    std::string text() const {
        std::string all;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) {
                return all;
            }
            all.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

TEST_F(Conventions, ReportColoursOnlyWhereWanted) {
    // A measurement of the built-in network first, so hushreport on "." has results to report; it
    // shows FAIL and exits 1.
    description_.reset();
    ASSERT_EQ(hushmeter({"-n", "-p", "-R", "1"}).exit_code, 0);
    struct Case {
        std::map<std::string, std::string> env;
        bool coloured;
    };
    // A non-empty NO_COLOR or TERM=dumb turns colour off; an empty NO_COLOR or an empty TERM
    // leaves it on.
    const std::vector<Case> cases = {
        {{{"TERM", "xterm"}, {"NO_COLOR", ""}}, true},  // empty counts as unset
        {{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
        {{{"TERM", "xterm"}, {"NO_COLOR", "anything"}}, false},
        {{{"TERM", "dumb"}, {"NO_COLOR", ""}}, false},
        {{{"TERM", ""}, {"NO_COLOR", ""}}, true},
    };
    for (const Case& c : cases) {
        Terminal terminal;
        ASSERT_FALSE(terminal.slave.empty());
        output_path_ = terminal.slave;
        // extra_env_ keeps its values between cases, but every case sets both names, so each
        // replaces the last case's values.
        for (const auto& [name, value] : c.env) {
            extra_env_[name] = value;
        }
        const ToolRun run = report({"."});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        const std::string shown = terminal.text();
        EXPECT_THAT(shown, HasSubstr("FAIL"));
        // Colour is detected by the ESC [ sequence that starts terminal colour codes.
        EXPECT_EQ(shown.find("\033[") != std::string::npos, c.coloured)
            << "NO_COLOR=" << c.env.at("NO_COLOR") << " TERM=" << c.env.at("TERM");
    }
    output_path_.reset();
    // Through the normal pipe the report has no colour, even with the last case's environment
    // still set.
    EXPECT_THAT(report({"."}).out, Not(HasSubstr("\033[")));  // never into a pipe
}

}  // namespace
