/*
 * Builds the visit log's start and end lines from VisitStart and VisitEnd, plus the random run
 * name that ties them together. Objects are ordered_json, so keys appear in the order they are
 * inserted here, and both lines go through line_of. Text from outside the program passes through
 * text_json, and many unknown values are written as null rather than left out.
 */
#include "visit_log.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "hw_tables.h"
#include "ip_address.h"
#include "printable_text.h"
#include "wall_clock.h"

namespace {

using Json = nlohmann::ordered_json;

// Text from the command line or the system: JSON holds UTF-8 only, and no
// control character reaches a console that shows the log.
Json text_json(const std::string& text) {
    return utf8_printable_text(text);
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? text_json(*text) : Json(nullptr);
}

Json library_json(const VisitStart& start) {
    const DeviceLibrary& library = start.library;
    // An empty path is written as null; a simulator gets its name and description, a real library
    // its file's sha256, null when that was not read.
    Json json = {{"path", library.path.empty() ? Json(nullptr) : text_json(library.path)},
                 {"simulator", library.simulator}};
    if (library.simulator) {
        json["simulator_name"] = text_json(library.name);
        json["description"] = text_json(library.description);
    } else {
        json["sha256"] = start.library_sha256.empty() ? Json(nullptr) : Json(start.library_sha256);
    }
    return json;
}

const char* mode_of(const VisitStart& start) {
    if (!start.network) {
        return "station";
    }
    // master_only is checked first, so a start with both it and endpoints_only set is logged as
    // network-master; outside network mode both are ignored.
    if (start.master_only) {
        return "network-master";
    }
    return start.endpoints_only ? "network-endpoints" : "network";
}

Json profile_json(const StationOutcome& outcome) {
    // Without a profile the same six keys are written, all null, so a reader finds them whether or
    // not the profile was read.
    if (!outcome.profile) {
        return {{"chip_id", nullptr}, {"chip", nullptr},      {"firmware", nullptr},
                {"hw_cfg", nullptr},  {"band_plan", nullptr}, {"calibrated", nullptr}};
    }
    const HwProfile& profile = *outcome.profile;
    return {{"chip_id", profile.version.chip_id},
            {"chip", chip_name_of(profile.version.chip_id)},
            {"firmware", firmware_version_text(profile.version)},
            {"hw_cfg", profile.hw_cfg},
            {"band_plan", hw_name_of(profile.hw_cfg)},
            {"calibrated", outcome.calibrated}};
}

Json record_json(int record) {
    // 0 marks an unknown record number (records count from 1), so it and anything below become
    // null.
    return record > 0 ? Json(record) : Json(nullptr);
}

// Why a station was not measured, as a short sentence.
std::string why_not_measured(const StationOutcome& outcome, const VisitEnd& end) {
    // A signal explains every unmeasured station first, then a run that ended before the station
    // began, then the station's own status.
    if (end.signal != 0) {
        return outcome.attempted ? "interrupted by " + end.signal_name
                                 : "not started: the run was interrupted by " + end.signal_name;
    }
    if (!outcome.attempted) {
        return end.failure.empty() ? "not started: the run ended before it"
                                   : "not started: " + end.failure;
    }
    return "the measurement failed (status " + std::to_string(status_text(outcome.status)) + ")";
}

Json outcome_json(const StationOutcome& outcome, const VisitEnd& end) {
    Json json = {{"mac", mac_text(outcome.mac)}, {"measured", outcome.measured}};
    if (outcome.measured) {
        json["samples_file"] = text_json(outcome.samples_file);
        json["samples_record"] = record_json(outcome.samples_record);
        json["spectrum_file"] = text_json(outcome.spectrum_file);
        json["spectrum_record"] = record_json(outcome.spectrum_record);
    } else {
        json["why"] = why_not_measured(outcome, end);
        // A station never begun has no status of its own, so it gets null.
        json["status"] = outcome.attempted ? Json(status_text(outcome.status)) : Json(nullptr);
    }
    json["started"] = outcome.attempted ? Json(iso8601_utc(outcome.started_ms)) : Json(nullptr);
    // update appends the profile's keys after those above, since none of them is already present.
    json.update(profile_json(outcome));
    json["block_offsets_ms"] = outcome.block_offsets_ms;
    return json;
}

std::string line_of(const Json& json) {
    // dump(-1) writes no newlines or indentation, ensure_ascii false keeps UTF-8 as it is, and the
    // replace handler substitutes U+FFFD for invalid UTF-8 instead of throwing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string run_name(const std::string& host, int64_t time_ms) {
    std::random_device random;
    char number[16];
    // The random value is printed zero-padded in hex, so two runs on one host in the same
    // millisecond still get different names with high likelihood.
    std::snprintf(number, sizeof number, "%08x", static_cast<unsigned>(random()));
    return host + " " + iso8601_utc(time_ms) + " " + number;
}

std::string visit_start_line(const VisitStart& start) {
    // found stays null when start.found is empty, unlike the empty array written for a table read
    // with no stations.
    Json found = nullptr;
    if (start.found) {
        found = Json::array();
        for (const FoundStation& station : *start.found) {
            found.push_back({{"mac", mac_text(station.mac)}, {"role", station.role}});
        }
    }
    Json planned = Json::array();
    for (const PlannedStation& station : start.planned) {
        planned.push_back({{"mac", mac_text(station.mac)},
                           {"samples_file", text_json(station.samples_file)},
                           {"spectrum_file", text_json(station.spectrum_file)}});
    }
    return line_of({{"schema", kVisitLogSchema},
                    {"event", "start"},
                    {"run", text_json(start.run)},
                    {"time", iso8601_utc(start.time_ms)},
                    {"tool", "hushmeter"},
                    {"version", start.version},
                    {"host", text_json(start.host)},
                    {"site", optional_text(start.site)},
                    {"technician", optional_text(start.technician)},
                    {"device_library", library_json(start)},
                    {"interface", ip_text(start.interface_address)},
                    {"local_device", mac_text(start.local_device)},
                    {"mode", mode_of(start)},
                    {"blocks", start.repetitions},
                    {"append", start.append},
                    {"stations_found", found},
                    {"stations_to_measure", planned}});
}

std::string visit_end_line(const VisitEnd& end) {
    Json stations = Json::array();
    int measured = 0;
    for (const StationOutcome& outcome : end.stations) {
        stations.push_back(outcome_json(outcome, end));
        // Each outcome is counted when measured, so stations_measured equals the number of entries
        // with measured true.
        measured += outcome.measured ? 1 : 0;
    }
    return line_of({{"schema", kVisitLogSchema},
                    {"event", "end"},
                    {"run", text_json(end.run)},
                    {"time", iso8601_utc(end.time_ms)},
                    {"stations_measured", measured},
                    {"stations", stations},
                    {"exit_status", end.exit_status},
                    {"signal", end.signal != 0 ? Json(end.signal_name) : Json(nullptr)},
                    {"failure", end.failure.empty() ? Json(nullptr) : Json(end.failure)}});
}
