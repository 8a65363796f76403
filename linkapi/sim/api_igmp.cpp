// IGMP snooping tables.
//
// A device keeps its table across runs, as a real one does: every
// operation takes the state lock and reads the stored tables afresh, and a
// change is written back before the lock is let go (device_state_file.h).
// A scripted delay on an insert or a delete holds the lock, like a device
// that is busy changing its table: other runs wait for it. One on a read
// comes before the lock and keeps nobody waiting, so that other runs can
// change the table between a size query and the read.
// A "clear_igmp" fault empties only this process's view of the table, for
// the rest of the run; the stored table keeps its entries, and the changes
// of this run are made to the stored table.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api_call.h"
#include "description_reader.h"
#include "device_state_file.h"
#include "linkapi.h"

using namespace linkapi_sim;

namespace {

Mac mac_of(const uint8_t* bytes) {
    Mac mac;
    std::memcpy(mac.data(), bytes, 6);
    return mac;
}

auto find_entry(std::vector<IgmpEntry>& table, const Mac& mac) {
    return std::find_if(table.begin(), table.end(),
                        [&](const IgmpEntry& entry) { return entry.mac == mac; });
}

bool same_tables(const std::vector<IgmpEntry>& a, const std::vector<IgmpEntry>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const IgmpEntry& x, const IgmpEntry& y) { return x.mac == y.mac && x.age == y.age; });
}

// One device's IGMP table for the length of one operation: the state lock,
// the stored state and the table as the device holds it.
struct StoredTable {
    StateLocation location;
    StateLock lock;
    StoredState state;
    std::size_t device = 0;
    std::vector<IgmpEntry> table;
};

uint32_t state_failure(Record& record, const std::string& problem) {
    std::fprintf(stderr, "linkapi-sim: %s\n", problem.c_str());
    record["error"] = problem;
    return kStateFileError;
}

// Takes the lock and reads the device's table as stored; this process's
// view follows it unless a fault has cleared the view.
uint32_t open_stored_table(Simulator& sim, std::size_t device, StoredTable& stored,
                           Record& record) {
    stored.location = state_location(sim.network->source, state_directory_from_environment());
    stored.device = device;
    if (auto problem = stored.lock.acquire(stored.location); !problem.empty()) {
        return state_failure(record, problem);
    }
    if (auto problem = read_state_file(stored.location, stored.state); !problem.empty()) {
        return state_failure(record, problem);
    }
    const Device& description = sim.network->devices[device];
    const auto it = stored.state.igmp.find(description.mac);
    stored.table = it != stored.state.igmp.end() ? it->second : description.igmp;
    if (!sim.devices[device].igmp_cleared) {
        sim.devices[device].igmp = stored.table;
    }
    return kOk;
}

// Writes the changed table back. A table that is the description's again
// leaves the state file.
uint32_t store_table(Simulator& sim, StoredTable& stored, Record& record) {
    const Device& description = sim.network->devices[stored.device];
    if (same_tables(stored.table, description.igmp)) {
        stored.state.igmp.erase(description.mac);
    } else {
        stored.state.igmp[description.mac] = stored.table;
    }
    if (auto problem = write_state_file(stored.location, stored.state); !problem.empty()) {
        return state_failure(record, problem);
    }
    return kOk;
}

// The table as this process sees it, read from the stored state.
uint32_t read_igmp_table(Simulator& sim, std::size_t device, Record& record,
                         std::vector<IgmpEntry>& entries) {
    StoredTable stored;
    const uint32_t status = open_stored_table(sim, device, stored, record);
    if (status == kOk) {
        entries = sim.devices[device].igmp;
    }
    return status;
}

void write_igmp_entry(linkapi_igmp_entry& entry, const IgmpEntry& stored) {
    std::memcpy(entry.mac, stored.mac.data(), 6);
    entry.age = stored.age;
}

}  // namespace

extern "C" {

linkapi_status LINKAPI_CALL MCAST_get_igmp(linkapi_handle handle, linkapi_igmp_entry* table,
                                           int32_t* count) {
    return run_table_read("MCAST_get_igmp", handle, table, count, read_igmp_table,
                          write_igmp_entry);
}

linkapi_status LINKAPI_CALL MCAST_insert_item(linkapi_handle handle, const uint8_t* mac,
                                              uint8_t age) {
    return run_call("MCAST_insert_item", [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        if (call.status != kOk) {
            return call.status;
        }
        if (mac == nullptr) {
            return kBadArgument;
        }
        const Mac entry_mac = mac_of(mac);
        record["mac"] = mac_to_text(entry_mac);
        record["age"] = age;
        StoredTable stored;
        if (const uint32_t status = open_stored_table(sim, *call.device, stored, record);
            status != kOk) {
            return status;
        }
        if (auto answer = scripted_answer(sim, "MCAST_insert_item", call.device)) {
            return *answer;
        }
        if (find_entry(stored.table, entry_mac) != stored.table.end()) {
            return kIgmpDuplicate;
        }
        if (stored.table.size() >= sim.network->devices[*call.device].igmp_capacity) {
            return kIgmpFull;
        }
        stored.table.push_back({entry_mac, age});
        if (const uint32_t status = store_table(sim, stored, record); status != kOk) {
            return status;
        }
        auto& view = sim.devices[*call.device].igmp;
        if (find_entry(view, entry_mac) == view.end()) {
            view.push_back({entry_mac, age});
        }
        return kOk;
    });
}

linkapi_status LINKAPI_CALL MCAST_delete_item(linkapi_handle handle, const uint8_t* mac) {
    return run_call("MCAST_delete_item", [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        if (call.status != kOk) {
            return call.status;
        }
        if (mac == nullptr) {
            return kBadArgument;
        }
        const Mac entry_mac = mac_of(mac);
        record["mac"] = mac_to_text(entry_mac);
        StoredTable stored;
        if (const uint32_t status = open_stored_table(sim, *call.device, stored, record);
            status != kOk) {
            return status;
        }
        if (auto answer = scripted_answer(sim, "MCAST_delete_item", call.device)) {
            return *answer;
        }
        const auto it = find_entry(stored.table, entry_mac);
        if (it == stored.table.end()) {
            return kIgmpNotFound;
        }
        stored.table.erase(it);
        if (const uint32_t status = store_table(sim, stored, record); status != kOk) {
            return status;
        }
        auto& view = sim.devices[*call.device].igmp;
        if (const auto seen = find_entry(view, entry_mac); seen != view.end()) {
            view.erase(seen);
        }
        return kOk;
    });
}

}  // extern "C"
