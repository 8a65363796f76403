// Noise-measurement mode and sampling.
#include <algorithm>
#include <vector>

#include "api_call.h"
#include "linkapi.h"
#include "noise_generator.h"

using namespace linkapi_sim;

namespace {

// Words a chip delivers per capture: 3072 for chip id 2 (the samples start
// at word 500), 2048 for the others.
std::size_t native_words(uint8_t chip_id) {
    // Upper bound on the words one CERT_get_noise_sampling call writes; the caller's buffer can
    // lower it further, e.g. chip 2 with a 4096-byte buffer gives min(3072, 2048) = 2048 words.
    return chip_id == 2 ? 3072 : 2048;
}

template <class Body>
uint32_t noise_call(const char* op, linkapi_handle handle, uint32_t timeout, Body&& body) {
    // All three mode calls check in the same order: resolve the handle, record the timeout even
    // when the lookup failed, return the lookup's status, then any scripted answer for this op and
    // device, and only then run body on the device's state. A scripted answer therefore leaves
    // noise_mode untouched.
    return run_call(op, [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        record["timeout"] = timeout;
        if (call.status != kOk) {
            return call.status;
        }
        if (auto answer = scripted_answer(sim, op, call.device)) {
            return *answer;
        }
        return body(sim.devices[*call.device]);
    });
}

}  // namespace

extern "C" {

linkapi_status LINKAPI_CALL CERT_enable_noise_measure(linkapi_handle handle, uint32_t timeout) {
    return noise_call("CERT_enable_noise_measure", handle, timeout, [](DeviceState& state) {
        state.noise_mode = true;
        return static_cast<uint32_t>(kOk);
    });
}

linkapi_status LINKAPI_CALL CERT_start_noise_sampling(linkapi_handle handle, uint32_t timeout) {
    return noise_call("CERT_start_noise_sampling", handle, timeout, [](DeviceState& state) {
        // Changes no state: it succeeds only while noise_mode is set, which
        // CERT_enable_noise_measure sets and CERT_disable_cert clears.
        return static_cast<uint32_t>(state.noise_mode ? kOk : kNotInNoiseMode);
    });
}

linkapi_status LINKAPI_CALL CERT_disable_cert(linkapi_handle handle, uint32_t timeout) {
    return noise_call("CERT_disable_cert", handle, timeout, [](DeviceState& state) {
        state.noise_mode = false;
        return static_cast<uint32_t>(kOk);
    });
}

linkapi_status LINKAPI_CALL CERT_get_noise_sampling(linkapi_handle handle, void* buffer,
                                                    uint32_t* size) {
    return run_call("CERT_get_noise_sampling", [&](Simulator& sim, Record& record) -> uint32_t {
        const DeviceCall call = device_of_handle(sim, handle, record);
        if (call.status != kOk) {
            return call.status;
        }
        // A bad handle is reported before null arguments, and *size is read only once both
        // pointers are known to be non-null.
        if (buffer == nullptr || size == nullptr) {
            return kBadArgument;
        }
        record["size"] = *size;
        if (auto answer = scripted_answer(sim, "CERT_get_noise_sampling", call.device)) {
            return *answer;
        }
        DeviceState& state = sim.devices[*call.device];
        if (!state.noise_mode) {
            return kNotInNoiseMode;
        }
        const Device& device = sim.network->devices[*call.device];
        // Odd byte counts round down: *size 7 gives 3 words and 6 bytes written. *size 0 or 1
        // writes nothing, yet the call still advances the block index and adds pending frames.
        const std::size_t words = std::min<std::size_t>(native_words(device.version[3]), *size / 2);
        std::vector<uint16_t> block(words);
        // The post-increment gives the first capture block index 0 and each later call the next
        // index, so every call asks for a new block.
        synthesize_block(device.noise, device.version[3], state.blocks_captured++, block);
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (std::size_t i = 0; i < words; ++i) {  // little-endian words
            bytes[2 * i] = static_cast<uint8_t>(block[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(block[i] >> 8);
        }
        *size = static_cast<uint32_t>(words * 2);
        record["written"] = *size;
        // Each successful capture makes rx_per_capture more frames available to ETH_rx, which
        // takes them one per call.
        state.rx_pending += device.rx_per_capture;
        return kOk;
    });
}

}  // extern "C"
