#include "run_driver.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "address_parsing.h"
#include "command_line.h"
#include "connection.h"
#include "device_discovery.h"
#include "interruption.h"
#include "noise_capture.h"
#include "output_directories.h"
#include "output_plan.h"
#include "plot_scripts.h"
#include "replot.h"
#include "server_session.h"
#include "station_list.h"
#include "station_selection.h"
#include "station_table.h"
#include "version_text.h"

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

// Measures every station of the plan in turn, draws the graphs, and ends
// noise measurement on a station that is still connected.
Status measure_and_plot(const RunConfig& config, const OutputPlan& plan, uint32_t interface_address,
                        const MacAddress& local_device) {
    MeasurementState state;
    SpectrumEstimator estimator;
    ServerSession server;
    StationResult result;
    Status status = kStatusOk;
    std::size_t measured = 0;
    for (const StationFiles& files : plan.stations) {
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
    return measure_and_plot(config, plan, interface_address, local_device);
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
