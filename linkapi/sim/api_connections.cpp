// Adapters, connections and discovery.
#include <algorithm>
#include <cstring>

#include "api_call.h"
#include "description_reader.h"
#include "linkapi.h"

using namespace linkapi_sim;

namespace linkapi_sim {

// Turns each byte into two lowercase hex digits, with a space between bytes and none at either
// end; for example, bytes 0x0A, 0xFF give "0a ff", and a count of zero gives an empty string.
std::string hex_bytes(const uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace linkapi_sim

extern "C" {

linkapi_status LINKAPI_CALL NIC_get_adapters(linkapi_adapter* list, int32_t* count) {
    return run_call("NIC_get_adapters", [&](Simulator& sim, Record& record) -> uint32_t {
        if (list == nullptr || count == nullptr || *count < 0) {
            return kBadArgument;
        }
        record["capacity"] = *count;
        // A scripted answer is checked before the description's own adapters_status, so a script
        // can override a network that lists its adapters normally.
        if (auto answer = scripted_answer(sim, "NIC_get_adapters", std::nullopt)) {
            return *answer;
        }
        if (sim.network->adapters_status) {
            return *sim.network->adapters_status;
        }
        const auto& adapters = sim.network->adapters;
        // At most the caller's capacity is filled; for example, three adapters and *count 2 fill
        // two entries and report 2, and the third is silently left out.
        const std::size_t filled =
            std::min<std::size_t>(adapters.size(), static_cast<std::size_t>(*count));
        for (std::size_t i = 0; i < filled; ++i) {
            // The whole 272-byte entry is zeroed first, so the reserved bytes never carry stale
            // caller memory.
            std::memset(&list[i], 0, sizeof list[i]);
            // The four address bytes are copied as they lie in memory, matching the memory-order
            // ip that CM_connect takes back.
            std::memcpy(list[i].ip, &adapters[i], 4);
        }
        *count = static_cast<int32_t>(filled);
        record["count"] = *count;
        return kOk;
    });
}

linkapi_status LINKAPI_CALL CM_connect(uint32_t ip, const uint8_t* mac, linkapi_handle* handle) {
    return run_call("CM_connect", [&](Simulator& sim, Record& record) -> uint32_t {
        record["ip"] = ipv4_to_text(ip);
        if (handle == nullptr) {
            return kBadArgument;
        }
        std::optional<std::size_t> device;
        if (mac != nullptr) {
            Mac wanted;
            std::memcpy(wanted.data(), mac, 6);
            record["mac"] = mac_to_text(wanted);
            device = find_device(sim, wanted);
        } else {
            record["mac"] = nullptr;
        }
        // The script is consulted after the MAC is looked up, so a scripted answer can be tied to
        // a device, but before the adapter and reachability checks.
        if (auto answer = scripted_answer(sim, "CM_connect", device)) {
            return *answer;
        }
        if (!is_adapter(sim, ip)) {
            return kNoAnswer;  // no adapter with that address
        }
        // A device that is not described, or is not reachable from this adapter, answers
        // kNoAnswer, just like a missing adapter.
        if (mac != nullptr && (!device || !reachable(sim, sim.network->devices[*device], ip))) {
            return kNoAnswer;  // no such device behind that adapter
        }
        const uint32_t new_handle = sim.next_handle++;
        // A broadcast connection is stored with no device; device_of_handle later refuses it for
        // per-device operations.
        sim.connections[new_handle] = Connection{ip, device};
        *handle = new_handle;
        record["handle"] = new_handle;
        return kOk;
    });
}

linkapi_status LINKAPI_CALL CM_disconnect(linkapi_handle handle) {
    return run_call("CM_disconnect", [&](Simulator& sim, Record& record) -> uint32_t {
        record["handle"] = handle;
        Connection* connection = find_connection(sim, handle);
        if (connection == nullptr) {
            return kBadHandle;
        }
        // The device is copied before erase because the connection pointer points into the map and
        // dangles once the entry is removed.
        const auto device = connection->device;
        sim.connections.erase(handle);
        // A scripted failure is answered, but the connection is gone all the same.
        if (auto answer = scripted_answer(sim, "CM_disconnect", device)) {
            return *answer;
        }
        return kOk;
    });
}

linkapi_status LINKAPI_CALL MGMT_query_device_address_ex(linkapi_handle handle,
                                                         linkapi_device_address* list,
                                                         int32_t* count) {
    return run_call(
        "MGMT_query_device_address_ex", [&](Simulator& sim, Record& record) -> uint32_t {
            record["handle"] = handle;
            Connection* connection = find_connection(sim, handle);
            if (connection == nullptr) {
                return kBadHandle;
            }
            // A connection opened to one device cannot discover; only a connection opened with a
            // NULL mac can.
            if (connection->device) {
                return kNotSupported;  // discovery needs a broadcast connection
            }
            if (list == nullptr || count == nullptr || *count < 0) {
                return kBadArgument;
            }
            record["capacity"] = *count;
            if (auto answer = scripted_answer(sim, "MGMT_query_device_address_ex", std::nullopt)) {
                return *answer;
            }
            int32_t found = 0;
            Record macs = Record::array();
            for (const Device& device : sim.network->devices) {
                // The walk stops once the list is full, so a capacity of 0 returns no devices and
                // kOk, and devices beyond the capacity are not reported.
                if (found == *count) {
                    break;
                }
                // Only devices marked local and reachable through the connection's adapter answer,
                // in the order the description lists them.
                if (device.local && reachable(sim, device, connection->ip)) {
                    std::memcpy(list[found].mac, device.mac.data(), 6);
                    macs.push_back(mac_to_text(device.mac));
                    ++found;
                }
            }
            *count = found;
            record["count"] = found;
            record["devices"] = macs;
            return kOk;
        });
}

}  // extern "C"
