// Measuring one station: connection, profile, noise-measurement mode,
// registration check, the capture of its blocks, its spectrum and files.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hw_profile.h"
#include "linkapi.h"
#include "mac_address.h"
#include "run_config.h"
#include "server_session.h"
#include "spectrum.h"
#include "station_result.h"
#include "status.h"

// What one station's measurement needs besides the run configuration.
struct StationJob {
    uint32_t interface_address = 0;
    MacAddress server{};
    MacAddress local_device{};
    std::string samples_file;
    std::string spectrum_file;
};

// Measures the station and writes its files. The session's connection is
// open on return unless the connection failed or, in network mode, the
// measurement ended it. Answers 0 when the station was measured and written.
// The estimator is the run's: its tables serve every station of the same
// sample count.
Status measure_station(const RunConfig& config, const StationJob& job, MeasurementState& state,
                       SpectrumEstimator& estimator, ServerSession& server, StationResult& result);

// Drops every received frame waiting on the connection.
void drain_receive_queue(linkapi_handle connection);

// Sign-extends 12-bit samples in place; answers whether any word was clipped
// (bit 11 and bit 15 clear and one of bits 12..14 set).
bool sign_extend_block(std::span<int16_t> block);
