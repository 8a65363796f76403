#include "run_driver.h"

#include <array>
#include <cstdio>
#include <vector>

#include "address_parsing.h"
#include "command_line.h"
#include "connection.h"
#include "device_discovery.h"
#include "igmp_table.h"
#include "interruption.h"
#include "version_text.h"

namespace {

// The line after the fixed message for an age out of range.
constexpr const char* kAgeValues =
    "(!) -g takes 0 (the automatic age: \"none\" above, \"auto\" in -h), 1 to 254 (an age) or "
    "255 (ageless)\n";

// The device to work through: the one -m gave, or the one discovery finds
// (the user's choice when several answer). Answers the status to end with
// when there is none.
Status find_device(const SnoopConfig& config, uint32_t interface_address, MacAddress& device,
                   std::FILE* console) {
    device = config.device;
    if (!config.discover_device) {
        return kStatusOk;
    }
    std::array<linkapi_device_address, LINKAPI_DEVICE_CAPACITY> devices{};
    int32_t count = LINKAPI_DEVICE_CAPACITY;
    const Status status = discover_local_devices(devices, interface_address, count, console);
    if (interruption_signal() != 0) {
        return status;
    }
    if (status != kStatusOk) {
        std::fprintf(stderr, "no local devices were found\n");
        if (config.interface_address != 0) {
            explain_unknown_interface(interface_address);
        }
        return status;
    }
    const auto chosen =
        select_local_device(devices, count, "select local device to program through:\n", console);
    if (!chosen) {
        return interruption_signal() != 0 ? interruption_status() : kStatusInvalid;
    }
    device = *chosen;
    return kStatusOk;
}

// The changes the command line asks for, then the table. The first failure
// decides the status; after a failed change the table is not shown.
Status change_and_show_table(linkapi_handle handle, const SnoopConfig& config,
                             const MacAddress& device, std::FILE* console) {
    // a signal stops the run between device calls; the connection closes
    Status status = interruption_status();
    if (status == kStatusOk && config.add) {
        status = insert_multicast_entry(handle, config.add_mac, config.age, console);
    }
    if (status == kStatusOk) {
        status = interruption_status();
    }
    if (config.remove && interruption_signal() == 0) {
        const Status deleted = delete_multicast_entry(handle, config.remove_mac, console);
        if (status == kStatusOk) {
            status = deleted;
        }
    }
    if (status == kStatusOk) {
        status = interruption_status();
    }
    if (status != kStatusOk) {
        return status;
    }
    std::vector<linkapi_igmp_entry> table;
    status = read_igmp_table(handle, table, config.json);
    if (status == kStatusOk) {
        status = interruption_status();
    }
    if (status != kStatusOk) {
        return status;
    }
    if (config.json) {
        print_igmp_table_json(table, device);
    } else {
        print_igmp_table(table);
    }
    return kStatusOk;
}

Status run_on_device(const SnoopConfig& config) {
    // with -j standard output carries the JSON only; prompts, menus and
    // the other messages go to standard error
    std::FILE* console = config.json ? stderr : stdout;
    if (config.age_given && !config.add) {
        std::fprintf(console, "Please define mac address to add (use -a )\n");
        return kStatusInvalid;
    }
    uint32_t interface_address = config.interface_address;
    if (interface_address == 0 && !choose_network_interface(interface_address, console)) {
        if (interruption_signal() != 0) {
            return interruption_status();
        }
        std::fprintf(stderr, "failed to get network interface\n");
        return kStatusNoInterface;
    }
    MacAddress device{};
    if (const Status found = find_device(config, interface_address, device, console);
        found != kStatusOk) {
        return found;
    }
    Connection connection;  // closed on every way out
    const Status connected = connection.open(interface_address, device.data());
    if (connected != kStatusOk) {
        std::fprintf(stderr, "failed to connect to %02x:%02x:%02x:%02x:%02x:%02x (stat=%lu)\n",
                     device[0], device[1], device[2], device[3], device[4], device[5],
                     status_text(connected));
        if (config.interface_address != 0) {
            explain_unknown_interface(interface_address);
        }
        return connected;
    }
    return change_and_show_table(connection.handle(), config, device, console);
}

}  // namespace

Status run_snoopctl(int argc, const char* const argv[]) {
    const SnoopCommandLine line = scan_snoopctl_command_line(argc, argv);
    switch (line.outcome) {
        case ScanOutcome::kUsage:
            print_usage();
            return kStatusOk;
        case ScanOutcome::kVersion:
            return print_version(stdout, "snoopctl") ? kStatusOk : kStatusFailure;
        case ScanOutcome::kUnknownSwitch:
            std::fprintf(stderr, "unknown switch %c\n", kLoneSlashOption);
            return kStatusInvalid;
        case ScanOutcome::kRefused:
            std::fprintf(stderr,
                         "invalid Age - please use 255 for Ageless,0 for none or 1-254 %d\n",
                         line.invalid_age);
            // the fixed line says "none" where the usage text says "auto": one 0
            std::fprintf(stderr, "%s", kAgeValues);
            return kStatusInvalid;
        case ScanOutcome::kRun:
            break;
    }
    if (!line.refused_address.empty()) {
        std::fputs(line.refused_address.c_str(), stderr);
        return kStatusInvalid;
    }
    std::FILE* console = line.config.json ? stderr : stdout;
    for (const std::string& mapping : line.mappings) {
        std::fprintf(console, "%s\n", mapping.c_str());
    }
    return run_on_device(line.config);
}
