// The simulator's call trace: one JSON object per line, appended to the file
// that LINKAPI_SIM_TRACE names, each line written whole so that other
// writers appending to the same file (a test's sleep recorder) interleave in
// order.
#pragma once

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace linkapi_sim {

struct Trace {
    std::FILE* file = nullptr;
    uint64_t sequence = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Opens the trace named by the environment, if any.
void open_trace(Trace& trace);
// Adds seq and t_ms to record and appends it as one line.
void write_trace(Trace& trace, nlohmann::json record);
void close_trace(Trace& trace);

}  // namespace linkapi_sim
