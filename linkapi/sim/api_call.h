// Shared frame of every exported operation: load check, trace line,
// and a barrier that keeps C++ exceptions out of the C interface.
#pragma once

#include <algorithm>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "simulator.h"

namespace linkapi_sim {

using Record = nlohmann::json;

// body(Simulator&, Record&) answers the status; it may add fields to the
// record (arguments and results) for the trace.
template <class Body>
uint32_t run_call(const char* op, Body&& body) noexcept {
    try {
        Simulator& sim = simulator();
        Record record = {{"op", op}};
        uint32_t status = kDescriptionError;
        if (sim.network) {
            status = body(sim, record);
        } else {
            record["error"] = sim.load_error;
        }
        record["status"] = status;
        write_trace(sim.trace, std::move(record));
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "linkapi-sim: %s: %s\n", op, error.what());
        return kBadArgument;
    } catch (...) {
        std::fprintf(stderr, "linkapi-sim: %s failed\n", op);
        return kBadArgument;
    }
}

// The connection of a handle, or none for an unknown handle.
inline Connection* find_connection(Simulator& sim, uint32_t handle) {
    auto it = sim.connections.find(handle);
    return it == sim.connections.end() ? nullptr : &it->second;
}

// For operations on a device: the device behind the handle, or the status
// that the call answers instead (unknown handle, broadcast connection).
struct DeviceCall {
    std::optional<std::size_t> device;
    uint32_t status = kOk;
};

inline DeviceCall device_of_handle(Simulator& sim, uint32_t handle, Record& record) {
    record["handle"] = handle;
    Connection* connection = find_connection(sim, handle);
    if (connection == nullptr) {
        return {std::nullopt, kBadHandle};
    }
    if (!connection->device) {
        return {std::nullopt, kNotSupported};
    }
    return {connection->device, kOk};
}

// A read of a device's table (the station table, the IGMP table), as every
// table query answers: with no table it is the size query, which sets
// *count to the number of entries and answers 53; otherwise as many entries
// as *count has room for are written, *count becomes how many, and the
// answer is 0. read(sim, device, record, entries) gives the device's
// entries, or the status the call answers instead; fill(table[i],
// entries[i]) writes one. A scripted answer comes before the read.
template <class Stored, class Entry>
uint32_t run_table_read(const char* op, uint32_t handle, Entry* table, int32_t* count,
                        uint32_t (*read)(Simulator&, std::size_t, Record&, std::vector<Stored>&),
                        void (*fill)(Entry&, const Stored&)) noexcept {
    return run_call(op, [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        if (call.status != kOk) {
            return call.status;
        }
        if (count == nullptr) {
            return kBadArgument;
        }
        record["table"] = table != nullptr;
        record["capacity"] = *count;
        if (auto answer = scripted_answer(sim, op, call.device)) {
            return *answer;
        }
        std::vector<Stored> entries;
        if (const uint32_t status = read(sim, *call.device, record, entries); status != kOk) {
            return status;
        }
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
            fill(table[i], entries[i]);
        }
        *count = static_cast<int32_t>(written);
        record["count"] = *count;
        return kOk;
    });
}

std::string hex_bytes(const uint8_t* bytes, std::size_t count);

}  // namespace linkapi_sim
