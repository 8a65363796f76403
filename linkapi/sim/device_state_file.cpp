/*
 * Keeps per-description IGMP tables in JSON files under a state directory. state_location turns
 * the description source into a key and names the data file and its lock after the FNV-1a hash of
 * that key. StateLock::acquire creates the directory and takes the lock, while read_state_file and
 * write_state_file parse or format the JSON. A file whose "description" is not this key is
 * refused. Each function reports the first problem as a message with a dotted path, and an empty
 * string means success.
 */
#include "device_state_file.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "description_reader.h"
#include "platform.h"

namespace linkapi_sim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

// An unset variable and an empty one both give an empty string, so callers treat them alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string file_problem(const fs::path& file, const std::string& what) {
    return "device state file " + file.string() + ": " + what;
}

// 64-bit FNV-1a, as 16 hex digits: short, stable, and the same everywhere.
std::string short_hash(const std::string& text) {
    // Each byte is cast to unsigned char before the XOR, so bytes above 0x7f hash the same whether
    // char is signed or not.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits plus the terminating NUL.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// Checks that an object has only the allowed keys; answers what is wrong.
std::string unknown_key(const json& object, std::initializer_list<const char*> allowed) {
    // Returns the first unknown key in the object's iteration order. An empty object always
    // passes.
    const std::set<std::string> known(allowed.begin(), allowed.end());
    for (const auto& item : object.items()) {
        if (known.count(item.key()) == 0) {
            return "unknown key \"" + item.key() + "\"";
        }
    }
    return {};
}

std::string parse_entry(const json& object, const std::string& where, IgmpEntry& entry) {
    if (!object.is_object()) {
        return where + ": must be an object";
    }
    if (auto problem = unknown_key(object, {"mac", "age"}); !problem.empty()) {
        return where + ": " + problem;
    }
    if (!object.contains("mac") || !object["mac"].is_string()) {
        return where + ".mac: must be a MAC address";
    }
    const auto mac = mac_from_text(object["mac"].get<std::string>());
    if (!mac) {
        return where + ".mac: \"" + object["mac"].get<std::string>() + "\" is not a MAC address";
    }
    // Rejects non-integers such as 1.5 and anything outside 0..255, so the cast to uint8_t below
    // cannot wrap: 256 is refused here rather than stored as 0.
    if (!object.contains("age") || !object["age"].is_number_integer() ||
        object["age"].get<int64_t>() < 0 || object["age"].get<int64_t>() > 255) {
        return where + ".age: must be a whole number from 0 to 255";
    }
    entry.mac = *mac;
    entry.age = static_cast<uint8_t>(object["age"].get<int64_t>());
    return {};
}

std::string parse_devices(const json& devices, IgmpTables& tables) {
    if (!devices.is_object()) {
        return "devices: must be an object of MAC address: state";
    }
    // Two keys that spell one MAC differently, such as "00:1a:..." and "00-1A-...", both parse.
    // The later one in iteration order then replaces the earlier table.
    for (const auto& item : devices.items()) {
        const std::string where = "devices." + item.key();
        const auto mac = mac_from_text(item.key());
        if (!mac) {
            return where + ": \"" + item.key() + "\" is not a MAC address";
        }
        const json& device = item.value();
        if (!device.is_object()) {
            return where + ": must be an object";
        }
        if (auto problem = unknown_key(device, {"igmp"}); !problem.empty()) {
            return where + ": " + problem;
        }
        if (!device.contains("igmp") || !device["igmp"].is_array()) {
            return where + ".igmp: must be a list";
        }
        std::vector<IgmpEntry> table;
        // Messages carry the index, for example "devices.00:1a:2b:3c:4d:5e.igmp[2].age: must be a
        // whole number from 0 to 255".
        for (std::size_t i = 0; i < device["igmp"].size(); ++i) {
            IgmpEntry entry;
            std::string problem =
                parse_entry(device["igmp"][i], where + ".igmp[" + std::to_string(i) + "]", entry);
            if (!problem.empty()) {
                return problem;
            }
            table.push_back(entry);
        }
        tables[*mac] = std::move(table);
    }
    return {};
}

}  // namespace

std::string description_key(const std::string& source) {
    // "built-in" is returned unchanged so it is never resolved as a path in the working directory.
    if (source == "built-in") {
        return source;
    }
    std::error_code error;
    // Absolute, then canonical, so one file reached by different relative paths or symlinks gets
    // one key. If canonicalising fails, the lexically normalised absolute path is used. If even
    // absolute fails, the source text is used as it stands.
    const fs::path absolute = fs::absolute(source, error);
    if (error) {
        return source;
    }
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : resolved.string();
}

fs::path state_directory_from_environment() {
    // First non-empty wins: LINKAPI_SIM_STATE as given, then XDG_STATE_HOME, HOME's .local/state,
    // and LOCALAPPDATA. With none, the empty path makes StateLock::acquire fail.
    if (const std::string state = environment("LINKAPI_SIM_STATE"); !state.empty()) {
        return state;
    }
    if (const std::string xdg = environment("XDG_STATE_HOME"); !xdg.empty()) {
        return fs::path(xdg) / "linkapi-sim";
    }
    if (const std::string home = environment("HOME"); !home.empty()) {
        return fs::path(home) / ".local" / "state" / "linkapi-sim";
    }
    if (const std::string local = environment("LOCALAPPDATA"); !local.empty()) {
        return fs::path(local) / "linkapi-sim";  // Windows
    }
    return {};
}

StateLocation state_location(const std::string& source, const fs::path& directory) {
    StateLocation location;
    location.key = description_key(source);
    location.directory = directory;
    // Hashing the key keeps the file name short and free of path separators. The data file and the
    // lock share this base.
    const std::string base = "igmp-" + short_hash(location.key);
    location.file = directory / (base + ".json");
    location.lock = directory / (base + ".lock");
    return location;
}

std::string format_state(const StoredState& state, const std::string& key) {
    // ordered_json keeps "description" before "devices" and each table in its stored order.
    // Devices appear in state.igmp's iteration order.
    ordered_json devices = ordered_json::object();
    for (const auto& [mac, table] : state.igmp) {
        ordered_json entries = ordered_json::array();
        for (const IgmpEntry& entry : table) {
            entries.push_back({{"mac", mac_to_text(entry.mac)}, {"age", entry.age}});
        }
        devices[mac_to_text(mac)] = {{"igmp", entries}};
    }
    const ordered_json root = {{"description", key}, {"devices", devices}};
    return root.dump(2) + "\n";
}

std::string parse_state(std::string_view text, const std::string& key, StoredState& state) {
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    const json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        return "not valid JSON";
    }
    if (!root.is_object()) {
        return "must be a JSON object";
    }
    if (auto problem = unknown_key(root, {"description", "devices"}); !problem.empty()) {
        return problem;
    }
    if (!root.contains("description") || !root["description"].is_string()) {
        return "description: must name the network description";
    }
    // Guards against a hash collision or a hand-copied file reusing another description's state.
    if (root["description"].get<std::string>() != key) {
        return "holds the state of another network description (" +
               root["description"].get<std::string>() + ")";
    }
    StoredState parsed;
    // A missing "devices" key is accepted and gives empty tables.
    if (root.contains("devices")) {
        if (auto problem = parse_devices(root["devices"], parsed.igmp); !problem.empty()) {
            return problem;
        }
    }
    // state is assigned only after everything parsed, so on any error the caller's state keeps its
    // previous contents.
    state = std::move(parsed);
    return {};
}

StateLock::~StateLock() {
    release_file_lock(lock_);
}

std::string StateLock::acquire(const StateLocation& location) {
    if (location.directory.empty()) {
        return "no directory for the device state: set LINKAPI_SIM_STATE (or HOME)";
    }
    std::error_code error;
    fs::create_directories(location.directory, error);
    if (error) {
        return "device state directory " + location.directory.string() +
               " cannot be created: " + error.message();
    }
    if (std::string problem = take_file_lock(location.lock, lock_); !problem.empty()) {
        return "device state lock " + location.lock.string() + " " + problem;
    }
    return {};
}

std::string read_state_file(const StateLocation& location, StoredState& state) {
    std::string text;
    bool missing = false;
    if (std::string problem = read_file_text(location.file, text, missing); !problem.empty()) {
        return file_problem(location.file, problem);
    }
    // A missing file is not an error. The state becomes empty, meaning the description's own
    // values apply.
    if (missing) {
        state = {};
        return {};
    }
    if (auto problem = parse_state(text, location.key, state); !problem.empty()) {
        return file_problem(location.file,
                            problem + " (delete the file to go back to the description)");
    }
    return {};
}

std::string write_state_file(const StateLocation& location, const StoredState& state) {
    // The whole file is rewritten from the formatted text, never patched.
    if (std::string problem = replace_file_text(location.file, format_state(state, location.key));
        !problem.empty()) {
        return file_problem(location.file, "cannot be written: " + problem);
    }
    return {};
}

}  // namespace linkapi_sim
