#include "run_driver.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "address_parsing.h"
#include "command_line.h"
#include "connection.h"
#include "device_discovery.h"
#include "device_library.h"
#include "host_name.h"
#include "interruption.h"
#include "noise_capture.h"
#include "output_directories.h"
#include "output_plan.h"
#include "plot_scripts.h"
#include "printable_text.h"
#include "replot.h"
#include "server_session.h"
#include "sha256.h"
#include "station_list.h"
#include "station_selection.h"
#include "station_table.h"
#include "version_text.h"
#include "visit_log.h"
#include "visit_log_file.h"
#include "wall_clock.h"

namespace {

// Shows a refusal of the plan's names; kStatusInvalid after one, else kStatusOk.
Status refused(const std::string& refusal) {
    if (refusal.empty()) {
        return kStatusOk;
    }
    std::fputs(refusal.c_str(), stderr);
    return kStatusInvalid;
}

// The last line of a network run, however it ended: the stations found,
// those measured (both files written) and those not.
void print_network_summary(std::size_t found, std::size_t measured) {
    std::printf(
        "network run: %zu station%s found, %zu measured, %zu not measured; %zu "
        "measurement files written\n",
        found, found == 1 ? "" : "s", measured, found - measured, 2 * measured);
    std::fflush(stdout);
}

// What the visit log keeps of a station's measurement.
void note_outcome(const StationResult& result, Status status, StationOutcome& outcome) {
    outcome.attempted = true;
    outcome.measured = result.files_written;
    outcome.started_ms = result.started_ms;
    if (result.profile_read) {
        outcome.profile = result.profile;
        outcome.calibrated = result.calibrated;
    }
    outcome.samples_record = result.samples_record;
    outcome.spectrum_record = result.spectrum_record;
    outcome.block_offsets_ms = result.block_offsets_ms;
    outcome.status = status;
}

// Measures every station of the plan in turn, draws the graphs, and ends
// noise measurement on a station that is still connected.
Status measure_and_plot(const RunConfig& config, const OutputPlan& plan, uint32_t interface_address,
                        const MacAddress& local_device, std::vector<StationOutcome>& outcomes) {
    MeasurementState state;
    SpectrumEstimator estimator;
    ServerSession server;
    StationResult result;
    Status status = kStatusOk;
    std::size_t measured = 0;
    for (std::size_t index = 0; index < plan.stations.size(); ++index) {
        const StationFiles& files = plan.stations[index];
        const StationJob job{interface_address, files.station, local_device, files.samples,
                             files.spectrum};
        status = interruption_status();
        if (status != kStatusOk) {
            break;
        }
        if (plan.network) {
            // a link made since the run began must not turn one file into another
            status = refused(refusal_of_station_files(plan));
            if (status != kStatusOk) {
                break;
            }
        }
        status = measure_station(config, job, state, estimator, server, result);
        note_outcome(result, status, outcomes[index]);
        measured += result.files_written ? 1 : 0;
        if (status != kStatusOk) {
            break;
        }
    }
    if (status == kStatusOk) {
        status = interruption_status();
    }
    if (status == kStatusOk && !plan.scripts && plan.stations.empty()) {
        std::printf("no station was measured\n");
    }
    if (status == kStatusOk && plan.scripts) {
        if (plan.stations.empty()) {
            std::printf("no station was measured: there is nothing to plot\n");
        } else {
            status = plot_measurements(plan, state, result);
        }
    }
    // Noise measurement ends on every path; a failure's status outlives the
    // status of the disable.
    const Status disabled = server.end();
    if (plan.network && !plan.stations.empty()) {
        print_network_summary(plan.stations.size(), measured);
    }
    return status != kStatusOk ? status : disabled;
}

// The interface and the local device to work through: those the command
// line gave, or those chosen from the PC's adapters and the devices that
// answer. Prompts and menus go to console. Answers the status to end with
// when there is none.
Status find_local_device(const RunConfig& config, uint32_t& interface_address,
                         MacAddress& local_device, std::FILE* console) {
    interface_address = config.interface_address;
    if (interface_address == 0 && !choose_network_interface(interface_address, console)) {
        if (interruption_signal() != 0) {
            return interruption_status();
        }
        std::fprintf(stderr, "(!) failed to get network interface\n");
        return kStatusNoInterface;
    }

    local_device = config.local_device;
    if (config.discover_local_device) {
        std::array<linkapi_device_address, LINKAPI_DEVICE_CAPACITY> devices{};
        int32_t count = LINKAPI_DEVICE_CAPACITY;
        const Status status = discover_local_devices(devices, interface_address, count, console);
        if (interruption_signal() != 0) {
            return status;
        }
        if (status != kStatusOk) {
            std::fprintf(stderr, "no local devices were found (status=%lu)\n", status_text(status));
            if (config.interface_address != 0) {
                explain_unknown_interface(interface_address);
            }
            return status;
        }
        const auto chosen = select_local_device(devices, count, "select local device :\n", console);
        if (!chosen) {
            return interruption_signal() != 0 ? interruption_status() : kStatusInvalid;
        }
        local_device = *chosen;
    }
    return kStatusOk;
}

// Opens the connection to the local device, or says why not.
Status open_local_connection(Connection& local_connection, const RunConfig& config,
                             uint32_t interface_address, const MacAddress& local_device) {
    const Status status = local_connection.open(interface_address, local_device.data());
    if (status != kStatusOk) {
        std::fprintf(stderr, "(!) failed to connect to local device (stat=%lu)\n",
                     status_text(status));
        if (config.interface_address != 0) {
            explain_unknown_interface(interface_address);
        }
    }
    return status;
}

// --list-stations: the common start, the station table, the listing.
Status run_station_listing(const RunConfig& config) {
    const bool json = config.listing == StationListing::kJson;
    // with JSON, standard output carries the listing only
    std::FILE* console = json ? stderr : stdout;
    uint32_t interface_address = 0;
    MacAddress local_device{};
    if (const Status found = find_local_device(config, interface_address, local_device, console);
        found != kStatusOk) {
        return found;
    }
    std::vector<linkapi_station> table;
    {
        Connection local_connection;
        Status status =
            open_local_connection(local_connection, config, interface_address, local_device);
        if (status == kStatusOk) {
            status = read_station_table(local_connection.handle(), table, stderr);
        }
        if (status != kStatusOk) {
            return status;
        }
    }
    return list_stations(interface_address, local_device, table, json);
}

// The start line of the visit: what the run is about to do, on what.
VisitStart visit_start(const RunConfig& config, const OutputPlan& plan, const Targets& targets,
                       uint32_t interface_address, const MacAddress& local_device) {
    VisitStart start;
    start.time_ms = wall_clock_ms();
    start.host = host_name();
    start.run = run_name(start.host, start.time_ms);
    start.version = package_version();
    start.site = config.site;
    start.technician = config.technician;
    start.library = loaded_device_library();
    if (!start.library.simulator && !start.library.path.empty()) {
        start.library_sha256 = file_sha256(start.library.path);
    }
    start.interface_address = interface_address;
    start.local_device = local_device;
    start.network = config.network_mode;
    start.endpoints_only = config.endpoints_only;
    start.master_only = config.master_only;
    start.repetitions = config.repetitions;
    start.append = config.append;
    if (config.read_station_table) {
        std::vector<FoundStation> found;
        for (const linkapi_station& record : targets.table) {
            found.push_back({station_mac_of(record), station_role_of(record)});
        }
        start.found = std::move(found);
    }
    for (const StationFiles& files : plan.stations) {
        start.planned.push_back({files.station, files.samples, files.spectrum});
    }
    return start;
}

// Appends line to every log; the first that cannot take it is said in one
// line on standard error, with what that means for the run (consequence),
// and answers false (the logs before it have the line).
bool append_to_logs(const std::vector<std::string>& logs, const std::string& line,
                    const char* consequence, std::size_t& written) {
    written = 0;
    for (const std::string& log : logs) {
        if (const std::string why = append_visit_line(log, line); !why.empty()) {
            std::fprintf(stderr, "(!) the visit log %s cannot be written (%s); %s\n",
                         printable_text(log).c_str(), why.c_str(), consequence);
            return false;
        }
        ++written;
    }
    return true;
}

// The measurement between the visit log's two lines: the start line first
// (a run that cannot say what it does measures nothing), the end line
// however the measurement ends.
Status measure_visit(const RunConfig& config, const OutputPlan& plan, const Targets& targets,
                     uint32_t interface_address, const MacAddress& local_device) {
    const VisitStart start = visit_start(config, plan, targets, interface_address, local_device);
    const std::vector<std::string> logs = visit_log_paths(plan);
    VisitEnd end;
    end.run = start.run;
    for (const StationFiles& files : plan.stations) {
        StationOutcome outcome;
        outcome.mac = files.station;
        outcome.samples_file = files.samples;
        outcome.spectrum_file = files.spectrum;
        end.stations.push_back(outcome);
    }
    std::size_t started = 0;
    Status status = kStatusOk;
    if (append_to_logs(logs, visit_start_line(start), "nothing was measured", started)) {
        status = measure_and_plot(config, plan, interface_address, local_device, end.stations);
    } else {
        status = kStatusFailure;
        end.failure = "the visit log could not be written";
    }
    if (started == 0) {
        return status;
    }
    end.time_ms = wall_clock_ms();
    end.exit_status = run_exit_code(status);
    end.signal = interruption_signal();
    if (end.signal != 0) {
        end.signal_name = interruption_name(end.signal);
    }
    const std::vector<std::string> started_logs(logs.begin(),
                                                logs.begin() + static_cast<long>(started));
    std::size_t ended = 0;
    if (!append_to_logs(started_logs, visit_end_line(end),
                        "the end of the run is not recorded there", ended) &&
        status == kStatusOk) {
        return kStatusFailure;  // the visit is not whole without its end line
    }
    return status;
}

Status run_measurement(const RunConfig& config, OutputPlan& plan) {
    uint32_t interface_address = 0;
    MacAddress local_device{};
    if (const Status found = find_local_device(config, interface_address, local_device, stdout);
        found != kStatusOk) {
        return found;
    }

    Targets targets;
    targets.server = config.server;
    {
        Connection local_connection;
        if (const Status status =
                open_local_connection(local_connection, config, interface_address, local_device);
            status != kStatusOk) {
            return status;
        }
        if (config.read_station_table) {
            const Status selected = select_targets(local_connection.handle(), config, targets);
            if (selected != kStatusOk) {
                return selected;
            }
        }
        plan_stations(
            plan, config.network_mode ? targets.stations : std::vector<MacAddress>{targets.server});
        if (config.network_mode) {
            // every station's files apart, before any station is measured
            const Status apart = refused(refusal_of_station_files(plan));
            if (apart != kStatusOk) {
                return apart;
            }
            if (const Status writable = check_station_files(plan); writable != kStatusOk) {
                return writable;
            }
        }
    }  // the local connection is used for nothing else

    return measure_visit(config, plan, targets, interface_address, local_device);
}

}  // namespace

Status run_hushmeter(int argc, const char* const argv[]) {
    const char* program = argc > 0 ? argv[0] : "hushmeter";
    const CommandLine line = scan_command_line(argc, argv);
    switch (line.outcome) {
        case ScanOutcome::kUsage:
            print_usage(program);
            return kStatusOk;
        case ScanOutcome::kVersion:
            return print_version(stdout, "hushmeter") ? kStatusOk : kStatusFailure;
        case ScanOutcome::kUnknownSwitch:
            std::fprintf(stderr, "(!) unknown switch %c\n", kLoneSlashOption);
            return kStatusFailure;
        case ScanOutcome::kRefused:  // never: values are checked after the scan
            return kStatusInvalid;
        case ScanOutcome::kRun:
            break;
    }
    const RunConfig& config = line.config;
    for (const std::string& note : line.notes) {
        std::fprintf(stderr, "%s\n", note.c_str());
    }
    if (config.replot) {
        return replot_directory(config.replot_directory);
    }
    if (line.malformed_mac.option != 0) {
        // nothing is measured or overwritten for a station the text does not name
        report_malformed_mac_address(line.malformed_mac);
        return kStatusInvalid;
    }
    if (config.listing != StationListing::kNone) {
        return run_station_listing(config);
    }
    const Status checked = check_run_config(config);
    if (checked != kStatusOk) {
        return checked;
    }
    OutputPlan plan = plan_outputs(config);
    if (const Status names = refused(refusal_of_plan(plan)); names != kStatusOk) {
        return names;
    }
    if (!make_gif_directory(plan)) {
        return kStatusFailure;
    }
    if (const Status writable = check_output_directories(plan); writable != kStatusOk) {
        return writable;
    }
    return run_measurement(config, plan);
}
