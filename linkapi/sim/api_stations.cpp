// Station table, version, device memory and received frames.
#include <cstring>
#include <vector>

#include "api_call.h"
#include "description_reader.h"
#include "linkapi.h"

using namespace linkapi_sim;

namespace {

// The device's station table: the one its description gives, else every
// station of the network that is in the table.
uint32_t read_station_table(Simulator& sim, std::size_t device, Record&,
                            std::vector<StationRecord>& entries) {
    // A description's own "stations" list replaces the scan entirely, even when that list is
    // empty, and in_table is then ignored.
    const Device& described = sim.network->devices[device];
    if (described.stations) {
        entries = *described.stations;
        return kOk;
    }
    // The scan keeps the description's device order. It includes the asking device itself when
    // that device's in_table is set.
    for (const Device& station : sim.network->devices) {
        if (station.in_table) {
            entries.push_back({station.mac, station.second_mac, station.role_byte});
        }
    }
    return kOk;
}

void write_station(linkapi_station& entry, const StationRecord& station) {
    // Clears the whole entry first, padding included, so any field the StationRecord doesn't fill
    // reads as zero.
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.mac, station.mac.data(), 6);
    std::memcpy(entry.second_mac, station.second_mac.data(), 6);
    entry.role = station.role_byte;
}

}  // namespace

extern "C" {

linkapi_status LINKAPI_CALL MGMT_get_stations(linkapi_handle handle, linkapi_station* table,
                                              int32_t* count) {
    // Only the two callbacks are specific to this call; run_table_read handles the handle lookup
    // and the table and count arguments.
    return run_table_read("MGMT_get_stations", handle, table, count, read_station_table,
                          write_station);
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
        // version[3] holds the description's chip_id, the same byte that sets the capture size and
        // chooses the address of the hw_cfg word.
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
        // Address and length are recorded before the status check, so failed calls are logged with
        // them too. %08x pads the address, e.g. 0xE04808 is recorded as 0x00e04808.
        std::snprintf(text, sizeof text, "0x%08x", address);
        record["address"] = text;
        record["length"] = length;
        if (call.status != kOk) {
            return call.status;
        }
        // A length of 0 passes and writes nothing. More than 4096 bytes is refused before any byte
        // is written.
        if (buffer == nullptr || length > 4096) {
            return kBadArgument;
        }
        if (auto answer = scripted_answer(sim, "IO_read_mem", call.device)) {
            return *answer;
        }
        const auto& memory = sim.network->devices[*call.device].memory;
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < length; ++i) {
            // Bytes the description never set read as zero. address + i is uint32_t arithmetic, so
            // a read crossing 0xFFFFFFFF continues at address 0.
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
        // buffer may be null: only whether it was given is recorded, and it is never written.
        record["buffer"] = buffer != nullptr;
        record["length"] = *length;
        if (auto answer = scripted_answer(sim, "ETH_rx", call.device)) {
            return *answer;
        }
        DeviceState& state = sim.devices[*call.device];
        // rx_pending grows with each noise capture and shrinks by one for each frame taken here.
        if (state.rx_pending == 0) {
            return kNoFrame;
        }
        --state.rx_pending;  // the frame is dropped: the simulated frames carry nothing
        *length = 0;
        // A taken frame is answered with kSizeAnswer and a length of 0, rather than kOk.
        return kSizeAnswer;
    });
}

}  // extern "C"
