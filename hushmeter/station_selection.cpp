/*
 * Reads the local device's station table and fills Targets with what the run measures. A table of
 * one record is taken as it stands; a larger one is filtered. After filtering, a single kept
 * station becomes the server, network mode takes every kept station, and otherwise the user picks
 * the server by number. Each failure returns its status after its message.
 */
#include "station_selection.h"

#include <algorithm>
#include <cstdio>

#include "console_input.h"
#include "interruption.h"
#include "station_table.h"

namespace {

void print_mac_line(const char* format, const MacAddress& m) {
    std::printf(format, m[0], m[1], m[2], m[3], m[4], m[5]);
}

// The records of a table of two or more that the run may measure.
std::vector<MacAddress> filter_stations(const std::vector<linkapi_station>& table,
                                        const RunConfig& config) {
    std::vector<MacAddress> kept;
    for (const linkapi_station& record : table) {
        if (config.network_mode) {
            const bool master = record.role == kRoleMaster;
            if ((config.endpoints_only && master) || (config.master_only && !master)) {
                continue;
            }
        }
        // A record is kept only when its mac and second_mac bytes are equal over the length of
        // mac; the role filter above applies in network mode alone.
        if (std::equal(std::begin(record.mac), std::end(record.mac), record.second_mac)) {
            kept.push_back(station_mac_of(record));
        }
    }
    return kept;
}

}  // namespace

Status select_targets(linkapi_handle local_connection, const RunConfig& config, Targets& targets) {
    std::vector<linkapi_station>& table = targets.table;
    if (const Status read = read_station_table(local_connection, table, stderr);
        read != kStatusOk) {
        return read;
    }
    if (table.empty()) {
        std::fprintf(stderr,
                     "(!) the station table holds no station: there is nothing to measure\n");
        return kStatusFailure;
    }

    if (table.size() == 1) {  // taken as it is, whatever its addresses and role say
        targets.server = station_mac_of(table[0]);
        targets.stations = {targets.server};
        return kStatusOk;
    }

    const std::vector<MacAddress> kept = filter_stations(table, config);
    if (kept.size() == 1) {
        print_mac_line("Server is %02x:%02x:%02x:%02x:%02x:%02x\n", kept[0]);
        targets.server = kept[0];
        targets.stations = kept;
        return kStatusOk;
    }
    // Network mode with none or several kept stations measures all of them and leaves server as it
    // was.
    if (config.network_mode) {
        targets.stations = kept;
        return kStatusOk;
    }

    std::printf("select server:\n");
    for (std::size_t i = 0; i < kept.size(); ++i) {
        std::printf("%d) ", static_cast<int>(i));
        print_mac_line("%02x:%02x:%02x:%02x:%02x:%02x\n", kept[i]);
    }
    const int32_t choice = read_number();
    if (interruption_signal() != 0) {
        return interruption_status();
    }
    // choice indexes kept as listed from 0: with three kept, 0 to 2 are taken and 3 or -1 is
    // refused.
    if (choice < 0 || static_cast<std::size_t>(choice) >= kept.size()) {
        std::fprintf(stderr, "invalid selection!\n");
        return kStatusInvalid;
    }
    targets.server = kept[static_cast<std::size_t>(choice)];
    return kStatusOk;
}
