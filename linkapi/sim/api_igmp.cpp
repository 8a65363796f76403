// IGMP snooping tables.
#include <algorithm>
#include <cstring>

#include "api_call.h"
#include "description_reader.h"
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

}  // namespace

extern "C" {

linkapi_status MCAST_get_igmp(linkapi_handle handle, linkapi_igmp_entry* table, int32_t* count) {
    return run_call("MCAST_get_igmp", [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        if (call.status != kOk) {
            return call.status;
        }
        if (count == nullptr) {
            return kBadArgument;
        }
        record["table"] = table != nullptr;
        record["capacity"] = *count;
        if (auto answer = scripted_answer(sim, "MCAST_get_igmp", call.device)) {
            return *answer;
        }
        const auto& entries = sim.devices[*call.device].igmp;
        if (table == nullptr) {
            *count = static_cast<int32_t>(entries.size());
            record["count"] = *count;
            return kSizeAnswer;
        }
        if (*count < 0) {
            return kBadArgument;
        }
        const std::size_t written =
            std::min<std::size_t>(entries.size(), static_cast<std::size_t>(*count));
        for (std::size_t i = 0; i < written; ++i) {
            std::memcpy(table[i].mac, entries[i].mac.data(), 6);
            table[i].age = entries[i].age;
        }
        *count = static_cast<int32_t>(written);
        record["count"] = *count;
        return kOk;
    });
}

linkapi_status MCAST_insert_item(linkapi_handle handle, const uint8_t* mac, uint8_t age) {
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
        if (auto answer = scripted_answer(sim, "MCAST_insert_item", call.device)) {
            return *answer;
        }
        auto& table = sim.devices[*call.device].igmp;
        if (find_entry(table, entry_mac) != table.end()) {
            return kIgmpDuplicate;
        }
        if (table.size() >= sim.network->devices[*call.device].igmp_capacity) {
            return kIgmpFull;
        }
        table.push_back({entry_mac, age});
        return kOk;
    });
}

linkapi_status MCAST_delete_item(linkapi_handle handle, const uint8_t* mac) {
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
        if (auto answer = scripted_answer(sim, "MCAST_delete_item", call.device)) {
            return *answer;
        }
        auto& table = sim.devices[*call.device].igmp;
        auto it = find_entry(table, entry_mac);
        if (it == table.end()) {
            return kIgmpNotFound;
        }
        table.erase(it);
        return kOk;
    });
}

}  // extern "C"
