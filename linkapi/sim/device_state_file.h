// Device state that outlives a run, as it would on a real device: the IGMP
// tables that runs have changed, kept in one state file per network
// description so that the next run sees them.
//
// The file holds only the tables of devices whose table differs from the
// description; those replace the description's tables. Writers replace it
// whole (a temporary file in the same directory, then rename) while they
// hold an exclusive lock on the lock file beside it, and readers take the
// same lock, so that runs at the same time never lose or tear an entry.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "network_model.h"
#include "platform.h"

namespace linkapi_sim {

using IgmpTables = std::map<Mac, std::vector<IgmpEntry>>;

struct StoredState {
    IgmpTables igmp;  // per device, its whole table as it now stands
};

// Where one description's state is kept.
struct StateLocation {
    std::string key;  // "built-in", or the description's absolute path
    std::filesystem::path directory;
    std::filesystem::path file;  // igmp-<hash of key>.json
    std::filesystem::path lock;  // igmp-<hash of key>.lock
};

// The key of a description source: "built-in" stays as it is, a file name
// becomes its absolute path (symbolic links resolved where they exist).
std::string description_key(const std::string& source);

// The state directory that the environment names: LINKAPI_SIM_STATE, else
// $XDG_STATE_HOME/linkapi-sim, else $HOME/.local/state/linkapi-sim (unset
// and empty variables count alike). Empty when none of them is set.
std::filesystem::path state_directory_from_environment();

// The file names for the description source in directory.
StateLocation state_location(const std::string& source, const std::filesystem::path& directory);

// The text of a state file, and back. parse_state answers an empty text
// and fills state, or answers what is wrong.
std::string format_state(const StoredState& state, const std::string& key);
std::string parse_state(std::string_view text, const std::string& key, StoredState& state);

// An exclusive lock on a state file, held until it goes out of scope.
class StateLock {
public:
    StateLock() = default;
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    // Creates the state directory when needed, then waits for the lock.
    // Answers an empty text, or a message that names what failed.
    std::string acquire(const StateLocation& location);

private:
    FileLock lock_;
};

// Reads the state file into state; a file that does not exist yet holds no
// state. Answers an empty text, or a message that names the file.
std::string read_state_file(const StateLocation& location, StoredState& state);

// Replaces the state file with state, atomically. Answers an empty text,
// or a message that names the file.
std::string write_state_file(const StateLocation& location, const StoredState& state);

}  // namespace linkapi_sim
