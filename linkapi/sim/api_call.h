// Shared frame of every exported operation: load check, trace line,
// and a barrier that keeps C++ exceptions out of the C interface.
#pragma once

#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

std::string hex_bytes(const uint8_t* bytes, std::size_t count);

}  // namespace linkapi_sim
