/*
 * Appends the simulator's trace records, one JSON line each, to the file named by
 * LINKAPI_SIM_TRACE; tracing stays off when the variable is unset or empty or the file cannot be
 * opened, and every write then returns at once.
 */
#include "trace.h"

#include <cstdlib>

namespace linkapi_sim {

void open_trace(Trace& trace) {
    const char* path = std::getenv("LINKAPI_SIM_TRACE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    // Append mode keeps records from earlier runs and from other writers of the same file.
    trace.file = std::fopen(path, "ab");
    if (trace.file == nullptr) {
        std::fprintf(stderr, "linkapi-sim: trace file %s cannot be opened; tracing is off\n", path);
    }
}

void write_trace(Trace& trace, nlohmann::json record) {
    if (trace.file == nullptr) {
        return;
    }
    const auto elapsed = std::chrono::steady_clock::now() - trace.start;
    record["seq"] = ++trace.sequence;
    record["t_ms"] = std::chrono::duration<double, std::milli>(elapsed).count();
    const std::string line =
        record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), trace.file);
    // Flushing after every record puts each whole line in the file before the next call proceeds.
    std::fflush(trace.file);
}

void close_trace(Trace& trace) {
    if (trace.file != nullptr) {
        std::fclose(trace.file);
        trace.file = nullptr;
    }
}

}  // namespace linkapi_sim
