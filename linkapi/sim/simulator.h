// The running simulator: the network of the description and what has
// changed since the process started (connections, noise mode, frames,
// IGMP tables). One per process, created on the first library call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "network_model.h"
#include "trace.h"

namespace linkapi_sim {

struct DeviceState {
    bool noise_mode = false;
    uint32_t rx_pending = 0;
    uint64_t blocks_captured = 0;
    std::vector<IgmpEntry> igmp;  // the IGMP table as this process sees it
    bool igmp_cleared = false;    // a "clear_igmp" fault emptied it for the rest of the run
};

struct Connection {
    uint32_t ip = 0;
    std::optional<std::size_t> device;  // none: a broadcast connection
};

struct Simulator {
    std::optional<Network> network;  // none: the description could not be read
    std::string load_error;
    std::vector<DeviceState> devices;  // parallel to network->devices
    std::map<uint32_t, Connection> connections;
    uint32_t next_handle = 1;
    std::vector<uint32_t> fault_calls;  // parallel to network->faults: matching calls so far
    Trace trace;

    Simulator();
    ~Simulator();  // records what the process left open
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
};

// The description file LINKAPI_SIM_NETWORK names; none: the built-in one.
std::optional<std::string> description_file();
// Where the description comes from: that file's name, or "built-in".
std::string description_source();

// The process's simulator, loading the description on first use.
Simulator& simulator();

std::optional<std::size_t> find_device(const Simulator& sim, const Mac& mac);
bool reachable(const Simulator& sim, const Device& device, uint32_t ip);
bool is_adapter(const Simulator& sim, uint32_t ip);

// What the scripted faults say about this call; runs their delay and action.
// Returns the status to answer instead of doing the operation, if any.
std::optional<uint32_t> scripted_answer(Simulator& sim, const std::string& op,
                                        std::optional<std::size_t> device);

}  // namespace linkapi_sim
