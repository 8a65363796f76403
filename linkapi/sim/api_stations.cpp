// Station table, version, device memory and received frames.
#include <cstring>
#include <vector>

#include "api_call.h"
#include "description_reader.h"
#include "linkapi.h"

using namespace linkapi_sim;

namespace {

std::vector<StationRecord> station_table_of(const Simulator& sim, const Device& device) {
    if (device.stations) {
        return *device.stations;
    }
    std::vector<StationRecord> table;
    for (const Device& station : sim.network->devices) {
        if (station.in_table) {
            table.push_back({station.mac, station.second_mac, station.role_byte});
        }
    }
    return table;
}

}  // namespace

extern "C" {

linkapi_status LINKAPI_CALL MGMT_get_stations(linkapi_handle handle, linkapi_station* table,
                                              int32_t* count) {
    return run_call("MGMT_get_stations", [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        if (call.status != kOk) {
            return call.status;
        }
        if (count == nullptr) {
            return kBadArgument;
        }
        record["table"] = table != nullptr;
        record["capacity"] = *count;
        if (auto answer = scripted_answer(sim, "MGMT_get_stations", call.device)) {
            return *answer;
        }
        const auto stations = station_table_of(sim, sim.network->devices[*call.device]);
        if (table == nullptr) {
            *count = static_cast<int32_t>(stations.size());
            record["count"] = *count;
            return kSizeAnswer;
        }
        if (*count < 0) {
            return kBadArgument;
        }
        const std::size_t written =
            std::min<std::size_t>(stations.size(), static_cast<std::size_t>(*count));
        for (std::size_t i = 0; i < written; ++i) {
            std::memset(&table[i], 0, sizeof table[i]);
            std::memcpy(table[i].mac, stations[i].mac.data(), 6);
            std::memcpy(table[i].second_mac, stations[i].second_mac.data(), 6);
            table[i].role = stations[i].role_byte;
        }
        *count = static_cast<int32_t>(written);
        record["count"] = *count;
        return kOk;
    });
}

linkapi_status LINKAPI_CALL MGMT_get_version_info(linkapi_handle handle, linkapi_version* version) {
    return run_call("MGMT_get_version_info", [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        if (call.status != kOk) {
            return call.status;
        }
        if (version == nullptr) {
            return kBadArgument;
        }
        if (auto answer = scripted_answer(sim, "MGMT_get_version_info", call.device)) {
            return *answer;
        }
        const auto& v = sim.network->devices[*call.device].version;
        version->major = v[0];
        version->minor = v[1];
        version->build = v[2];
        version->chip_id = v[3];
        record["version"] = hex_bytes(v.data(), v.size());
        return kOk;
    });
}

linkapi_status LINKAPI_CALL IO_read_mem(linkapi_handle handle, uint32_t address, void* buffer,
                                        uint32_t length) {
    return run_call("IO_read_mem", [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", address);
        record["address"] = text;
        record["length"] = length;
        if (call.status != kOk) {
            return call.status;
        }
        if (buffer == nullptr || length > 4096) {
            return kBadArgument;
        }
        if (auto answer = scripted_answer(sim, "IO_read_mem", call.device)) {
            return *answer;
        }
        const auto& memory = sim.network->devices[*call.device].memory;
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < length; ++i) {
            auto it = memory.find(address + i);
            bytes[i] = it == memory.end() ? 0 : it->second;
        }
        record["data"] = hex_bytes(bytes, length);
        return kOk;
    });
}

linkapi_status LINKAPI_CALL ETH_rx(linkapi_handle handle, void* buffer, uint32_t* length,
                                   uint32_t timeout) {
    return run_call("ETH_rx", [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        record["timeout"] = timeout;
        if (call.status != kOk) {
            return call.status;
        }
        if (length == nullptr) {
            return kBadArgument;
        }
        record["buffer"] = buffer != nullptr;
        record["length"] = *length;
        if (auto answer = scripted_answer(sim, "ETH_rx", call.device)) {
            return *answer;
        }
        DeviceState& state = sim.devices[*call.device];
        if (state.rx_pending == 0) {
            return kNoFrame;
        }
        --state.rx_pending;  // the frame is dropped: the simulated frames carry nothing
        *length = 0;
        return kSizeAnswer;
    });
}

}  // extern "C"
