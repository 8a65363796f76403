// The simulator's device state file: its text, where it lives, and
// reading and writing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "case_name.h"
#include "device_state_file.h"
#include "portable_test_io.h"

namespace {

namespace fs = std::filesystem;
using namespace linkapi_sim;

// Two device MACs under which sample_state files IGMP tables.
const Mac kDevice{0x00, 0x0e, 0x5c, 0x00, 0x00, 0x01};
const Mac kOtherDevice{0x00, 0x0e, 0x5c, 0x00, 0x00, 0x22};

// One table of three entries whose ages include both ends of the byte range, 0 and 255, plus one
// empty table. A round trip must keep the empty table as well.
StoredState sample_state() {
    StoredState state;
    state.igmp[kDevice] = {{{0x01, 0x00, 0x5e, 0x01, 0x02, 0x03}, 0},
                           {{0x33, 0x33, 0x00, 0x00, 0x00, 0x01}, 255},
                           {{0x01, 0x00, 0x5e, 0x7f, 0x00, 0x01}, 30}};
    state.igmp[kOtherDevice] = {};  // a table emptied by the runs
    return state;
}

// Compares two states by device set, then entry by entry in order. A table reordered or holding a
// changed age or MAC counts as different.
bool same(const StoredState& a, const StoredState& b) {
    if (a.igmp.size() != b.igmp.size()) {
        return false;
    }
    for (const auto& [mac, table] : a.igmp) {
        const auto it = b.igmp.find(mac);
        // A device missing from b, or a table of another length, ends the comparison before
        // entries are indexed.
        if (it == b.igmp.end() || it->second.size() != table.size()) {
            return false;
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].mac != it->second[i].mac || table[i].age != it->second[i].age) {
                return false;
            }
        }
    }
    return true;
}

// Reads a whole file into a string, used to show that a damaged file is left as it was.
std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StateText, RoundTripKeepsEveryTableAndAge) {
    const StoredState state = sample_state();
    // format_state records the description name, and parse_state needs the same name to accept the
    // text.
    const std::string text = format_state(state, "/nets/a.json");
    StoredState back;
    // An empty string from parse_state means success.
    EXPECT_EQ(parse_state(text, "/nets/a.json", back), "");
    EXPECT_TRUE(same(state, back)) << text;
    // readable by a person: MAC addresses as text, the description named
    EXPECT_NE(text.find("\"description\": \"/nets/a.json\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"00:0e:5c:00:00:01\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"33:33:00:00:00:01\""), std::string::npos) << text;
}

struct BadText {
    const char* text;
    // Only a substring is matched, so these stay short and survive rewording of the rest of the
    // message.
    const char* problem;  // part of the answer
};

class StateTextErrors : public ::testing::TestWithParam<BadText> {};

// Each bad text must yield a message and leave the sample state untouched, so a failed parse never
// leaves a half-filled state.
TEST_P(StateTextErrors, AreNamedAndLeaveTheStateAlone) {
    StoredState state = sample_state();
    const std::string problem = parse_state(GetParam().text, "built-in", state);
    EXPECT_NE(problem.find(GetParam().problem), std::string::npos)
        << GetParam().text << " -> " << problem;
    EXPECT_TRUE(same(state, sample_state()));
}

// The texts are parsed under the name "built-in", so a description of "/other.json" is rejected as
// another network's state. The cases cover JSON syntax, top-level shape, unknown keys, device MAC
// keys, and each IGMP entry field. Ages are accepted only as whole numbers from 0 to 255, so 256
// and -1 fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateTextErrors,
    ::testing::Values(
        BadText{"", "not valid JSON"}, BadText{"{\"description\": \"built-in\",", "not valid JSON"},
        BadText{"[]", "must be a JSON object"}, BadText{"{}", "description"},
        BadText{R"({"description": "/other.json"})", "another network description"},
        BadText{R"({"description": "built-in", "extra": 1})", "unknown key \"extra\""},
        BadText{R"({"description": "built-in", "devices": []})", "devices"},
        BadText{R"({"description": "built-in", "devices": {"zz": {"igmp": []}}})",
                "\"zz\" is not a MAC address"},
        BadText{R"({"description": "built-in", "devices": {"00:0e:5c:00:00:01": {}}})",
                "igmp: must be a list"},
        BadText{R"({"description": "built-in", "devices": {"00:0e:5c:00:00:01":
                   {"igmp": [{"mac": "01:00:5e:00:00:01", "age": 256}]}}})",
                "age: must be a whole number from 0 to 255"},
        BadText{R"({"description": "built-in", "devices": {"00:0e:5c:00:00:01":
                   {"igmp": [{"mac": "01:00:5e:00:00:01", "age": -1}]}}})",
                "age"},
        BadText{R"({"description": "built-in", "devices": {"00:0e:5c:00:00:01":
                   {"igmp": [{"age": 3}]}}})",
                "mac"},
        BadText{R"({"description": "built-in", "devices": {"00:0e:5c:00:00:01":
                   {"igmp": [{"mac": "01:00:5e", "age": 3}]}}})",
                "is not a MAC address"}),
    named_by([](const BadText& c) { return c.problem; }));

TEST(StateLocationTest, OneFilePerDescription) {
    // The built-in name is kept as its key. The state file and its lock sit in the given directory
    // and share one stem, with .json and .lock as extensions.
    const StateLocation builtin = state_location("built-in", "/state");
    EXPECT_EQ(builtin.key, "built-in");
    EXPECT_EQ(builtin.directory, fs::path("/state"));
    EXPECT_EQ(builtin.file.parent_path(), fs::path("/state"));
    EXPECT_EQ(builtin.file.extension(), ".json");
    EXPECT_EQ(builtin.lock.extension(), ".lock");
    EXPECT_EQ(builtin.file.stem(), builtin.lock.stem());

    // Different descriptions must map to different files, and the same name must map to the same
    // file on every call.
    const StateLocation a = state_location("/nets/a.json", "/state");
    const StateLocation b = state_location("/nets/b.json", "/state");
    // an absolute name stays as it is (on Windows it gets the current drive)
    EXPECT_EQ(fs::path(a.key), fs::weakly_canonical(fs::absolute("/nets/a.json")));
    EXPECT_NE(a.file, b.file);
    EXPECT_NE(a.file, builtin.file);
    EXPECT_EQ(a.file, state_location("/nets/a.json", "/state").file) << "stable across runs";
    // a relative name is the same description as its absolute path
    EXPECT_EQ(state_location("a.json", "/state").key, (fs::current_path() / "a.json").string());
    EXPECT_EQ(state_location("./x/../a.json", "/state").file,
              state_location("a.json", "/state").file);
}

class StateFileOnDisk : public ::testing::Test {
protected:
    // Each test gets its own directory under the temporary directory, named with the process id
    // and test name, so parallel runs and earlier leftovers do not collide.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("state-file-test-" + std::to_string(::getpid()) + "-" + info->name());
        // Removes leftovers of an interrupted earlier run before the test starts.
        fs::remove_all(root_);
        // The state directory is a subdirectory that does not exist yet, so tests can check who
        // creates it.
        location_ = state_location("/nets/a.json", root_ / "state");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
    StateLocation location_;
};

TEST_F(StateFileOnDisk, NoFileYetHoldsNoState) {
    StateLock lock;
    // Acquiring the lock comes before any read or write, and it creates the state directory.
    ASSERT_EQ(lock.acquire(location_), "");
    EXPECT_TRUE(fs::is_directory(location_.directory)) << "the lock creates the directory";
    StoredState state = sample_state();
    // A missing file is no error, and it empties the state rather than keeping what was there.
    EXPECT_EQ(read_state_file(location_, state), "");
    EXPECT_TRUE(state.igmp.empty());
}

TEST_F(StateFileOnDisk, WrittenStateIsReadBackAndNoTemporaryFileStays) {
    StateLock lock;
    ASSERT_EQ(lock.acquire(location_), "");
    ASSERT_EQ(write_state_file(location_, sample_state()), "");
    StoredState back;
    EXPECT_EQ(read_state_file(location_, back), "");
    EXPECT_TRUE(same(back, sample_state()));

    // A second, smaller write must replace the file whole, with nothing left of the three-entry
    // table.
    StoredState smaller;
    smaller.igmp[kDevice] = {{{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}, 7}};
    ASSERT_EQ(write_state_file(location_, smaller), "");
    EXPECT_EQ(read_state_file(location_, back), "");
    EXPECT_TRUE(same(back, smaller)) << "replaced whole";

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(location_.directory)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory holds only the state file and the lock, so a temporary file used while writing
    // must be gone.
    EXPECT_EQ(names.size(), 2u) << "only the state file and its lock";
}

TEST_F(StateFileOnDisk, DamagedFileIsReportedWithItsName) {
    fs::create_directories(location_.directory);
    // An unfinished JSON object, written without taking the lock.
    std::ofstream(location_.file) << "{\"description\": \"/nets/a.json\", \"devices\": {";
    StoredState state = sample_state();
    const std::string problem = read_state_file(location_, state);
    EXPECT_NE(problem.find(location_.file.string()), std::string::npos) << problem;
    EXPECT_NE(problem.find("not valid JSON"), std::string::npos) << problem;
    EXPECT_TRUE(same(state, sample_state()));
    // Reading leaves the damaged file in place.
    EXPECT_EQ(text_of(location_.file), "{\"description\": \"/nets/a.json\", \"devices\": {")
        << "a damaged file is left for the user to look at";
}

TEST_F(StateFileOnDisk, DirectoryThatCannotBeMadeIsReported) {
    fs::create_directories(root_);
    // A plain file where the state directory should be makes creating the directory fail.
    std::ofstream(root_ / "state") << "a file where the directory should be";
    StateLock lock;
    const std::string problem = lock.acquire(location_);
    EXPECT_NE(problem.find((root_ / "state").string()), std::string::npos) << problem;
    // Writing fails too, and its message names the state file.
    const std::string written = write_state_file(location_, sample_state());
    EXPECT_NE(written.find(location_.file.string()), std::string::npos) << written;
    EXPECT_NE(written.find("cannot be written"), std::string::npos) << written;
}

// Saves the four variables and restores them at the end, so other tests keep the environment they
// started with.
TEST(StateDirectory, FromTheEnvironment) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LINKAPI_SIM_STATE", "XDG_STATE_HOME", "HOME", "LOCALAPPDATA"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    set_environment("LINKAPI_SIM_STATE", "/s");
    set_environment("XDG_STATE_HOME", "/x");
    set_environment("HOME", "/h");
    // LINKAPI_SIM_STATE wins when set. Once it is empty, XDG_STATE_HOME/linkapi-sim is used, then
    // HOME/.local/state/linkapi-sim, then LOCALAPPDATA/linkapi-sim.
    EXPECT_EQ(state_directory_from_environment(), fs::path("/s"));
    set_environment("LINKAPI_SIM_STATE", "");
    EXPECT_EQ(state_directory_from_environment(), fs::path("/x/linkapi-sim"));
    unset_environment("XDG_STATE_HOME");
    EXPECT_EQ(state_directory_from_environment(), fs::path("/h/.local/state/linkapi-sim"));
    unset_environment("HOME");
    set_environment("LOCALAPPDATA", "/l");
    EXPECT_EQ(state_directory_from_environment(), fs::path("/l/linkapi-sim"));
    unset_environment("LOCALAPPDATA");
    unset_environment("LINKAPI_SIM_STATE");
    // With none of them set, the result is an empty path.
    EXPECT_EQ(state_directory_from_environment(), fs::path());
    // A variable that was unset before the test is unset again, not set to an empty value.
    for (const Saved& s : saved) {
        if (s.value) {
            set_environment(s.name, *s.value);
        } else {
            unset_environment(s.name);
        }
    }
}

}  // namespace
