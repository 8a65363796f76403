// The visit log: the lines a measuring run appends to hushmeter-visits.jsonl
// beside its measurement files (docs/visit-log.md), one JSON object a line.
// A start line before the first station is measured, an end line however
// the run ends; a run killed outright leaves its start line alone. These
// are the lines' contents; visit_log_file.h writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_library.h"
#include "hw_profile.h"
#include "mac_address.h"
#include "status.h"

// The version of the lines' layout; a reader refuses lines of a newer one.
constexpr int kVisitLogSchema = 1;

// A station of the local device's station table.
struct FoundStation {
    MacAddress mac{};
    std::string role;  // "MASTER" or "EP"
};

// A station the run is about to measure, with the files it will write.
struct PlannedStation {
    MacAddress mac{};
    std::string samples_file;
    std::string spectrum_file;
};

struct VisitStart {
    // Names the run in both its lines, apart from every other run's that
    // may append to the same log at the same time: host, process, start.
    std::string run;
    int64_t time_ms = 0;  // wall_clock_ms()
    std::string version;  // the tool's
    std::string host;
    std::optional<std::string> site;        // --site
    std::optional<std::string> technician;  // --technician
    DeviceLibrary library;
    std::string library_sha256;  // a real library's file; "" when it could not be read
    uint32_t interface_address = 0;
    MacAddress local_device{};
    bool network = false;  // -n
    bool endpoints_only = false;
    bool master_only = false;
    int32_t repetitions = 0;  // -R
    bool append = false;      // -a
    // The station table as read; none when -s named the station.
    std::optional<std::vector<FoundStation>> found;
    std::vector<PlannedStation> planned;
};

// What became of one planned station.
struct StationOutcome {
    MacAddress mac{};
    bool attempted = false;  // its measurement began
    bool measured = false;   // both files written
    int64_t started_ms = 0;  // wall_clock_ms() when its measurement began
    // When the station's profile was read: what it said.
    std::optional<HwProfile> profile;
    bool calibrated = false;
    std::string samples_file;
    std::string spectrum_file;
    int samples_record = 0;  // the record's number in its file (1 for the first); 0 unknown
    int spectrum_record = 0;
    // Each block captured, as milliseconds after started_ms.
    std::vector<int64_t> block_offsets_ms;
    Status status = kStatusOk;  // why it was not measured: the status it stopped with
};

struct VisitEnd {
    std::string run;  // as in the start line
    int64_t time_ms = 0;
    std::vector<StationOutcome> stations;  // one per planned station, in order
    int exit_status = 0;
    int signal = 0;           // the signal that stopped the run, 0 for none
    std::string signal_name;  // "SIGINT"
    std::string failure;      // what ended the run early, as a short sentence; "" for none
};

// A run's name in the log: the host, the start time and a random number
// ("host 2026-03-14T09:26:53.042+00:00 5f0c1a9e").
std::string run_name(const std::string& host, int64_t time_ms);

// The start line and the end line, each ending in "\n".
std::string visit_start_line(const VisitStart& start);
std::string visit_end_line(const VisitEnd& end);
