// A device keeps the changes made to its IGMP table from one run to the
// next, as a real device does: the simulator's state file, where it lives,
// what it holds, what happens when it is damaged, and runs at the same time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using json = nlohmann::json;

// The device of simple_network whose table the plain runs below print.
const char* kLocal = "00:0e:5c:00:00:01";
// A second device with a one-entry table of its own, added so that changes to one device can be
// told apart from the other.
const char* kOther = "00:0e:5c:00:00:02";

json igmp_network() {
    json network = simple_network();
    network["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}},
                                     {{"mac", "33:33:00:00:00:0c"}, {"age", 120}}};
    // The second device has its own table, separate from kLocal's.
    network["devices"].push_back(
        {{"mac", kOther}, {"igmp", {{{"mac", "01:00:5e:00:00:02"}, {"age", 2}}}}});
    return network;
}

// kLocal's table as the description gives it, one line per entry with a leading space.
const char* kTable = " 01:00:5e:00:00:fb AGE = 0\n 33:33:00:00:00:0c AGE = 120\n";

// The state files (not their locks) in a directory.
std::vector<fs::path> state_files(const fs::path& directory) {
    std::vector<fs::path> files;
    // A missing directory gives an empty list instead of letting directory_iterator throw; lock
    // files are skipped only by their extension.
    if (fs::is_directory(directory)) {
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.path().extension() == ".json") {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

// Every connection of a run closed, as the trace's exit record tells.
void expect_closed(const fs::path& trace_file) {
    // Reads a trace file given by path, so each concurrent run can be checked in its own file;
    // each line holds one JSON record.
    std::ifstream in(trace_file);
    std::string line;
    bool exited = false;
    while (std::getline(in, line)) {
        const json record = json::parse(line);
        if (record.at("op") == "exit") {
            exited = true;
            EXPECT_TRUE(record.at("open_connections").empty()) << line;
        }
    }
    // A trace without an exit record fails too, not only one that lists open connections.
    EXPECT_TRUE(exited) << trace_file;
}

class SnoopctlState : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        describe(igmp_network());
    }
    // The table of device as a plain run shows it.
    std::string table_of(const std::string& device = kLocal) {
        // Also checks exit code 0 and a clean exit, so a test can compare whole tables by their
        // text.
        const ToolRun run = snoopctl({"-m", device});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        expect_clean_exit();
        return run.out;
    }
    json stored() const {
        // Exactly one state file is expected for the current description; with none, the null JSON
        // returned makes the caller's .at throw, which the test reports as a failure.
        const auto files = state_files(state_dir_);
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? json() : json::parse(read_text(files[0]));
    }
    // A run in real time (the simulator's scripted delays really take
    // their time), with its own trace, started at once on another thread.
    std::thread start_real_time(std::vector<std::string> args, const std::string& name,
                                ToolRun& result) {
        // Unlike the snoopctl() helper, this call preloads no virtual time, so the scripted delays
        // run on the clock and the runs really overlap.
        ToolCall call;
        call.program = SNOOPCTL_PATH;
        call.args = std::move(args);
        call.directory = dir_.string();
        call.env["LINKAPI_SIM_NETWORK"] = description_->string();
        // Every concurrent run shares the one state directory, so they work on the same stored
        // tables.
        call.env["LINKAPI_SIM_STATE"] = state_dir_.string();
        call.env["LINKAPI_SIM_TRACE"] = (dir_ / (name + ".trace.jsonl")).string();
        // The call is copied into the thread; result is written through a reference, so it must
        // outlive the thread and be read only after join().
        return std::thread([call, &result] { result = run_tool(call); });
    }
};

TEST_F(SnoopctlState, AddReadDeleteRead) {
    // Without -m, discovery finds the device.
    const ToolRun add = snoopctl({"-a", "01:00:5e:01:02:03", "-g", "30"});
    EXPECT_EQ(add.exit_code, 0);
    expect_clean_exit();
    const std::string with_entry = std::string(kTable) + " 01:00:5e:01:02:03 AGE = 30\n";
    // The second read shows the change was stored, and the third shows that reading leaves the
    // stored table as it was.
    EXPECT_EQ(table_of(), with_entry) << "a second run sees the added entry";
    EXPECT_EQ(table_of(), with_entry) << "reading changes nothing";

    const ToolRun remove = snoopctl({"-m", kLocal, "-d", "01:00:5e:01:02:03"});
    EXPECT_EQ(remove.exit_code, 0);
    EXPECT_EQ(remove.out, kTable);
    expect_clean_exit();
    EXPECT_EQ(table_of(), kTable) << "a later run no longer sees it";

    // an entry of the description can be deleted for good, too
    EXPECT_EQ(snoopctl({"-m", kLocal, "-d", "01:00:5e:00:00:fb"}).exit_code, 0);
    // An entry of the description stays deleted in later runs, so deleting it again fails with
    // exit code 12.
    EXPECT_EQ(table_of(), " 33:33:00:00:00:0c AGE = 120\n");
    EXPECT_EQ(snoopctl({"-m", kLocal, "-d", "01:00:5e:00:00:fb"}).exit_code, 12);
}

TEST_F(SnoopctlState, EveryAgeIsKeptAsGiven) {
    // 0 automatic, 1 to 254 an age, 255 ageless
    const std::vector<std::pair<std::string, std::string>> entries = {{"01:00:5e:00:10:00", "0"},
                                                                      {"01:00:5e:00:10:01", "1"},
                                                                      {"01:00:5e:00:10:02", "254"},
                                                                      {"33:33:00:00:10:03", "255"}};
    // The entries are appended in the order they were added, each with its age exactly as given.
    std::string expected = kTable;
    for (const auto& [mac, age] : entries) {
        EXPECT_EQ(snoopctl({"-m", kLocal, "-a", mac, "-g", age}).exit_code, 0) << mac;
        expected += " " + mac + " AGE = " + age + "\n";
    }
    EXPECT_EQ(table_of(), expected);
}

TEST_F(SnoopctlState, StateFileHoldsOnlyTheChangedDevices) {
    // State files appear only once a run changes a table.
    EXPECT_TRUE(state_files(state_dir_).empty()) << "nothing before a change";
    EXPECT_EQ(table_of(), kTable);
    EXPECT_TRUE(state_files(state_dir_).empty()) << "reading writes nothing";

    // Only kOther is changed, so only kOther must show up in the state file.
    EXPECT_EQ(snoopctl({"-m", kOther, "-a", "33:33:00:00:00:99", "-g", "255"}).exit_code, 0);
    const json state = stored();
    // The state file names the description it belongs to by its canonical path and holds the whole
    // table of each changed device, the description's entry included.
    EXPECT_EQ(state.at("description"), fs::weakly_canonical(*description_).string());
    EXPECT_EQ(state.at("devices"), json::parse(R"({"00:0e:5c:00:00:02": {"igmp": [
                  {"mac": "01:00:5e:00:00:02", "age": 2},
                  {"mac": "33:33:00:00:00:99", "age": 255}]}})"));
    EXPECT_EQ(table_of(), kTable) << "the other device keeps the description's table";

    // back to the description's table: the device leaves the state file
    EXPECT_EQ(snoopctl({"-m", kOther, "-d", "33:33:00:00:00:99"}).exit_code, 0);
    // The file itself remains, since stored() still finds exactly one, but no device is listed in
    // it any more.
    EXPECT_EQ(stored().at("devices"), json::object());
}

TEST_F(SnoopctlState, DeletingTheStateFileResetsTheDevices) {
    EXPECT_EQ(snoopctl({"-m", kLocal, "-d", "01:00:5e:00:00:fb"}).exit_code, 0);
    EXPECT_EQ(table_of(), " 33:33:00:00:00:0c AGE = 120\n");
    // Removing only the files, and later the whole directory, both bring the description's tables
    // back.
    for (const auto& file : state_files(state_dir_)) {
        fs::remove(file);
    }
    EXPECT_EQ(table_of(), kTable);
    EXPECT_EQ(snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:07"}).exit_code, 0);
    fs::remove_all(state_dir_);
    EXPECT_EQ(table_of(), kTable);
}

TEST_F(SnoopctlState, EachDescriptionHasItsOwnState) {
    EXPECT_EQ(snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:0a"}).exit_code, 0);

    // another description file with the same devices
    const fs::path first = *description_;
    // A second description file with the same devices gets a state of its own, so kLocal's table
    // here lacks 01:00:5e:00:00:0a.
    description_ = dir_ / "other-network.json";
    std::ofstream(*description_) << igmp_network().dump();
    EXPECT_EQ(table_of(), kTable);
    EXPECT_EQ(snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:0b"}).exit_code, 0);

    // the built-in network
    description_.reset();
    // With no description file the built-in network is used, and it has a state of its own as
    // well.
    const ToolRun builtin = snoopctl({"-m", kLocal});
    EXPECT_EQ(builtin.exit_code, 0);
    EXPECT_THAT(builtin.out, Not(HasSubstr("01:00:5e:00:00:0a")));
    EXPECT_EQ(snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:0c"}).exit_code, 0);
    EXPECT_THAT(snoopctl({"-m", kLocal}).out, HasSubstr(" 01:00:5e:00:00:0c AGE = 0\n"));

    // Back on the first description only its own entry is there; the entries added under the other
    // two went to their own files, three in all.
    description_ = first;
    EXPECT_EQ(table_of(), std::string(kTable) + " 01:00:5e:00:00:0a AGE = 0\n");
    EXPECT_EQ(state_files(state_dir_).size(), 3u);
}

TEST_F(SnoopctlState, DamagedStateFileIsReportedAndLeftAlone) {
    EXPECT_EQ(snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:0a"}).exit_code, 0);
    const fs::path file = state_files(state_dir_).at(0);
    // Cut off in the middle, so the file is not valid JSON.
    const std::string damaged = "{\"description\": \"x\", \"devices\": {\n";
    std::ofstream(file) << damaged;

    // The size query fails with status 15, which becomes the exit code, and the simulator names
    // the file and the problem.
    ToolRun run = snoopctl({"-m", kLocal});
    EXPECT_EQ(run.exit_code, 15);
    EXPECT_THAT(run.err,
                HasSubstr("linkapi-sim: device state file " + file.string() + ": not valid JSON"));
    EXPECT_THAT(run.err, HasSubstr("(!) failed to get station table size (status=15)\n"));
    EXPECT_THAT(run.out, IsEmpty());
    expect_clean_exit();

    run = snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:0b"});
    EXPECT_EQ(run.exit_code, 15);
    EXPECT_THAT(run.err, HasSubstr(file.string()));
    expect_clean_exit();
    // The damaged file must keep its exact text, even after a run that tried to change a table.
    EXPECT_EQ(read_text(file), damaged) << "nothing the user may want to look at is lost";

    // a state file whose numbers are out of range is damaged, too
    std::ofstream(file)
        << json{{"description", fs::weakly_canonical(*description_).string()},
                {"devices", {{kLocal, {{"igmp", {{{"mac", "01:00:5e:00:00:01"}, {"age", 300}}}}}}}}}
               .dump();
    // The description field is right and the JSON is valid, so the age of 300 alone makes the file
    // damaged.
    run = snoopctl({"-m", kLocal});
    EXPECT_EQ(run.exit_code, 15);
    EXPECT_THAT(run.err, HasSubstr("age: must be a whole number from 0 to 255"));
}

TEST_F(SnoopctlState, StateDirectoryThatCannotBeMade) {
    // A regular file where the directory should be makes creating the directory fail, so the
    // change fails with status 15.
    std::ofstream(state_dir_) << "a file where the state directory should be";
    const ToolRun run = snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:0a"});
    EXPECT_EQ(run.exit_code, 15);
    EXPECT_THAT(run.err, HasSubstr("linkapi-sim: device state directory " + state_dir_.string() +
                                   " cannot be created"));
    EXPECT_THAT(run.out, IsEmpty());
    expect_clean_exit();
}

// Without LINKAPI_SIM_STATE the state goes to XDG_STATE_HOME/linkapi-sim, or, when that is empty,
// to HOME/.local/state/linkapi-sim.
TEST_F(SnoopctlState, DefaultStateDirectories) {
    struct Case {
        std::map<std::string, std::string> env;
        fs::path directory;
    };
    // Each case has its own HOME, so a state file left by one case cannot show up in the other.
    const std::vector<Case> cases = {
        {{{"XDG_STATE_HOME", (dir_ / "xdg").string()}, {"HOME", (dir_ / "home1").string()}},
         dir_ / "xdg" / "linkapi-sim"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", (dir_ / "home2").string()}},
         dir_ / "home2" / ".local" / "state" / "linkapi-sim"},
    };
    for (const auto& c : cases) {
        ToolCall call;
        call.program = SNOOPCTL_PATH;
        call.directory = dir_.string();
        call.env = c.env;
        call.env["LINKAPI_SIM_NETWORK"] = description_->string();  // no LINKAPI_SIM_STATE
        // run_tool is called directly here, so virtual time and the sanitizer options are set by
        // hand.
        call.env["LD_PRELOAD"] = VIRTUAL_TIME_PATH;
        call.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=1";
        call.args = {"-m", kLocal, "-a", "01:00:5e:00:00:0a"};
        EXPECT_EQ(run_tool(call).exit_code, 0) << c.directory;
        EXPECT_EQ(state_files(c.directory).size(), 1u) << c.directory;
        call.args = {"-m", kLocal};
        EXPECT_THAT(run_tool(call).out, HasSubstr("01:00:5e:00:00:0a")) << c.directory;
    }
    // Neither case may have used the test's own state directory.
    EXPECT_TRUE(state_files(state_dir_).empty());
}

TEST_F(SnoopctlState, ConcurrentAddsToOneDeviceAllSurvive) {
    // each insert takes 200 ms on the device, so the runs overlap
    json network = igmp_network();
    // No skip, so the fault applies to the insert calls: each takes 200 ms, and the four runs
    // overlap.
    network["faults"] = {{{"op", "MCAST_insert_item"}, {"delay_ms", 200}}};
    describe(network);
    // Four addresses added at once to one device, each run with its own age from 0 to 3.
    const std::vector<std::string> macs = {"01:00:5e:00:00:a1", "01:00:5e:00:00:a2",
                                           "33:33:00:00:00:a3", "01:00:5e:00:00:a4"};
    std::vector<ToolRun> runs(macs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < macs.size(); ++i) {
        threads.push_back(start_real_time({"-m", kLocal, "-a", macs[i], "-g", std::to_string(i)},
                                          "add" + std::to_string(i), runs[i]));
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].exit_code, 0) << macs[i] << ": " << runs[i].err;
        expect_closed(dir_ / ("add" + std::to_string(i) + ".trace.jsonl"));
    }
    // A description without the delay, so the reads below answer at once.
    describe(igmp_network());
    const std::string table = table_of();
    for (std::size_t i = 0; i < macs.size(); ++i) {
        EXPECT_THAT(table, HasSubstr(" " + macs[i] + " AGE = " + std::to_string(i) + "\n"));
    }
    EXPECT_THAT(table, HasSubstr(kTable));
    // The two entries of the description and the four added ones: none of the overlapping adds was
    // lost.
    EXPECT_EQ(stored().at("devices").at(kLocal).at("igmp").size(), 2 + macs.size());
}

TEST_F(SnoopctlState, ConcurrentAddsOfOneAddressOnlyOneSucceeds) {
    json network = igmp_network();
    network["faults"] = {{{"op", "MCAST_insert_item"}, {"delay_ms", 200}}};
    describe(network);
    ToolRun first, second;
    std::thread a = start_real_time({"-m", kLocal, "-a", "01:00:5e:00:00:b1"}, "a", first);
    std::thread b = start_real_time({"-m", kLocal, "-a", "01:00:5e:00:00:b1"}, "b", second);
    a.join();
    b.join();
    // Which run wins is not fixed, so the codes are sorted before they are compared; 11 is the
    // exit code of adding an address that is already in the table.
    std::vector<int> codes = {first.exit_code, second.exit_code};
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 11})) << "the second sees the first's entry";
    expect_closed(dir_ / "a.trace.jsonl");
    expect_closed(dir_ / "b.trace.jsonl");
    describe(igmp_network());
    EXPECT_EQ(table_of(), std::string(kTable) + " 01:00:5e:00:00:b1 AGE = 0\n");
}

TEST_F(SnoopctlState, TableThatGrowsBetweenSizeQueryAndReadIsReadUpToItsCapacity) {
    // the reading run's table read waits 300 ms on the device; another run
    // adds an entry in the meantime
    json network = igmp_network();
    // skip 1 passes the size query and delays only the second MCAST_get_igmp call, the table read.
    network["faults"] = {{{"op", "MCAST_get_igmp"}, {"skip", 1}, {"delay_ms", 300}}};
    describe(network);
    ToolRun reader;
    std::thread read = start_real_time({"-m", kLocal}, "reader", reader);
    // wait for the reader's size query
    const fs::path reader_trace = dir_ / "reader.trace.jsonl";
    bool asked = false;
    // Polls the reader's trace every 2 ms, for at most 2000 tries, until the size query shows up.
    for (int i = 0; i < 2000 && !asked; ++i) {
        asked = read_text(reader_trace).find("MCAST_get_igmp") != std::string::npos;
        if (!asked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_TRUE(asked);
    describe(igmp_network());  // the adding run answers at once
    // This add happens while the reader waits on its table read, after its size query counted two
    // entries.
    const ToolRun add = snoopctl({"-m", kLocal, "-a", "01:00:5e:00:00:c1"});
    read.join();
    EXPECT_EQ(add.exit_code, 0);
    EXPECT_EQ(reader.exit_code, 0) << reader.err;
    // The reader reads only as many entries as it asked for, so the entry added in the meantime is
    // left out.
    EXPECT_EQ(reader.out, kTable) << "two entries asked for, two written";
    expect_closed(reader_trace);
    EXPECT_EQ(table_of(), std::string(kTable) + " 01:00:5e:00:00:c1 AGE = 0\n");
}

}  // namespace
