/*
 * Holds the one simulator per process: the loaded network description, per-device state that
 * starts from it, and the fault scripting that decides how each call is answered. The constructor
 * reads the file named by LINKAPI_SIM_NETWORK or the built-in description; on failure network
 * stays empty and load_error keeps the reason. find_device, is_adapter and reachable read network,
 * so they need a successful load. scripted_answer advances per-fault call counters and may delay
 * the call, clear a device's IGMP table or choose the status to answer, tracing each delay.
 */
#include "simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "description_limits.h"
#include "description_reader.h"
#include "platform.h"

namespace linkapi_sim {

namespace {

// Simulated readings must never pass for real ones: the first use of the
// library says what it is, unless LINKAPI_SIM_QUIET=1 asks for silence.
void announce_simulation(const std::string& source) {
    // Only the exact value 1 silences the notice; 0, yes or an empty value still print it.
    const char* quiet = std::getenv("LINKAPI_SIM_QUIET");
    if (quiet != nullptr && std::string_view(quiet) == "1") {
        return;
    }
    const std::string network = source == "built-in" ? "built-in description" : source;
    std::fprintf(stderr, "linkapi: simulated network (%s), no hardware is measured\n",
                 network.c_str());
}

}  // namespace

Simulator::Simulator() {
    // The trace opens first so that even a failed load is recorded.
    open_trace(trace);
    const std::optional<std::string> file = description_file();
    DescriptionResult result = file ? read_description_file(*file) : read_builtin_description();
    if (!result.network) {
        load_error = result.error;
        std::fprintf(stderr, "linkapi-sim: network description %s\n", load_error.c_str());
        write_trace(trace, {{"op", "load"}, {"error", load_error}});
        return;
    }
    network = std::move(result.network);
    // One DeviceState per device in description order, so an index is valid for both devices and
    // network->devices; pending frames and the IGMP table start as described and change from
    // there.
    for (const Device& device : network->devices) {
        DeviceState state;
        state.rx_pending = device.rx_pending;
        state.igmp = device.igmp;
        devices.push_back(std::move(state));
    }
    // One counter per fault, all zero, counting the calls that match it.
    fault_calls.assign(network->faults.size(), 0);
    write_trace(trace, {{"op", "load"}, {"description", network->source}});
    announce_simulation(network->source);
}

Simulator::~Simulator() {
    // The instance is a function-local static, so this runs at process exit and records the
    // connections and noise modes the process left behind.
    nlohmann::json open = nlohmann::json::array();
    for (const auto& [handle, connection] : connections) {
        nlohmann::json entry = {{"handle", handle}, {"ip", ipv4_to_text(connection.ip)}};
        if (connection.device && network) {
            entry["mac"] = mac_to_text(network->devices[*connection.device].mac);
        }
        open.push_back(entry);
    }
    nlohmann::json noise = nlohmann::json::array();
    // devices is empty when the load failed, so network is only read here when it holds a value.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].noise_mode) {
            noise.push_back(mac_to_text(network->devices[i].mac));
        }
    }
    write_trace(trace, {{"op", "exit"}, {"open_connections", open}, {"noise_mode", noise}});
    close_trace(trace);
}

std::optional<std::string> description_file() {
    const char* path = std::getenv("LINKAPI_SIM_NETWORK");
    if (path == nullptr || *path == '\0') {
        return std::nullopt;
    }
    return std::string(path);
}

std::string description_source() {
    return description_file().value_or("built-in");
}

Simulator& simulator() {
    // A function-local static: built on the first call, initialized once even with concurrent
    // callers, destroyed at exit.
    static Simulator instance;
    return instance;
}

std::optional<std::size_t> find_device(const Simulator& sim, const Mac& mac) {
    for (std::size_t i = 0; i < sim.network->devices.size(); ++i) {
        if (sim.network->devices[i].mac == mac) {
            return i;
        }
    }
    return std::nullopt;
}

bool is_adapter(const Simulator& sim, uint32_t ip) {
    for (uint32_t adapter : sim.network->adapters) {
        if (adapter == ip) {
            return true;
        }
    }
    return false;
}

bool reachable(const Simulator& sim, const Device& device, uint32_t ip) {
    // A device tied to one interface answers only at that address; any other device answers at
    // every adapter except loopback.
    if (device.interface) {
        return *device.interface == ip;
    }
    return ip != kLoopback && is_adapter(sim, ip);
}

std::optional<uint32_t> scripted_answer(Simulator& sim, const std::string& op,
                                        std::optional<std::size_t> device) {
    std::optional<uint32_t> answer;
    // the delays of all faults answering this call together
    uint32_t delay_left = kLongestDelayMs;
    for (std::size_t i = 0; i < sim.network->faults.size(); ++i) {
        const Fault& fault = sim.network->faults[i];
        if (fault.op != op) {
            continue;
        }
        // A fault that names a device applies only to calls about that device; a call about no
        // device never matches it.
        if (fault.device && (!device || sim.network->devices[*device].mac != *fault.device)) {
            continue;
        }
        // The counter advances on every matching call, skipped or used up, so with skip 2 and
        // statuses [5, 0] calls 0 and 1 pass, call 2 answers 5, and call 3 yields 0, which answers
        // only when answer_only is set.
        const uint32_t call = sim.fault_calls[i]++;
        if (call < fault.skip) {
            continue;
        }
        const uint32_t index = call - fault.skip;
        std::optional<uint32_t> status;
        if (index < fault.statuses.size()) {
            status = fault.statuses[index];
        } else if (fault.always) {
            status = fault.always;
        } else if (fault.statuses.empty()) {
            status = 0;  // a delay or action on every call
        } else {
            continue;  // this fault is used up
        }
        if (const uint32_t delay = std::min(fault.delay_ms, delay_left); delay > 0) {
            // the call has begun and will take a while: tests wait for this line
            write_trace(sim.trace, {{"op", op}, {"phase", "delay"}, {"ms", delay}});
            simulate_delay(delay);
            delay_left -= delay;
        }
        if (fault.action == "clear_igmp" && device) {
            sim.devices[*device].igmp.clear();
            sim.devices[*device].igmp_cleared = true;
        }
        // The first fault in description order to yield an answer wins; later matching faults
        // still run their delays and actions and advance their counters.
        if ((*status != 0 || fault.answer_only) && !answer) {
            answer = status;
        }
    }
    return answer;
}

}  // namespace linkapi_sim
