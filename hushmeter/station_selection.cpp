#include "station_selection.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "console_input.h"
#include "interruption.h"

namespace {

// A station table larger than this is not a table any device keeps: it is
// refused like one that cannot be allocated.
constexpr int32_t kMaxStations = 65536;
constexpr uint8_t kRoleMaster = 1;

MacAddress mac_of(const uint8_t (&bytes)[6]) {
    MacAddress mac;
    std::copy(std::begin(bytes), std::end(bytes), mac.begin());
    return mac;
}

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
        if (std::equal(std::begin(record.mac), std::end(record.mac), record.second_mac)) {
            kept.push_back(mac_of(record.mac));
        }
    }
    return kept;
}

bool allocate(std::vector<linkapi_station>& table, std::size_t records) {
    try {
        table.resize(records);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

Status select_targets(linkapi_handle local_connection, const RunConfig& config, Targets& targets) {
    int32_t size = 0;
    Status status = MGMT_get_stations(local_connection, nullptr, &size);
    if (status != kStatusSizeAnswer) {
        std::fprintf(stderr, "(!) failed to get station table size (status=%lu)\n",
                     status_text(status));
        return status == kStatusOk ? kStatusFailure : status;  // never a failure that reads as 0
    }

    std::vector<linkapi_station> table;
    if (size < 0 || size > kMaxStations || !allocate(table, static_cast<std::size_t>(size) + 2)) {
        std::fprintf(stderr, "(!) station table allocation failed\n");
        return kStatusFailure;
    }

    int32_t count = static_cast<int32_t>(table.size());
    status = MGMT_get_stations(local_connection, table.data(), &count);
    if (status != kStatusOk) {
        std::fprintf(stderr, "(!) failed to query remote devices (stat=%lu)\n",
                     status_text(status));
        return status;
    }
    table.resize(static_cast<std::size_t>(
        std::clamp<int32_t>(count, 0, static_cast<int32_t>(table.size()))));
    if (table.empty()) {
        std::fprintf(stderr,
                     "(!) the station table holds no station: there is nothing to measure\n");
        return kStatusFailure;
    }

    if (table.size() == 1) {  // taken as it is, whatever its addresses and role say
        targets.server = mac_of(table[0].mac);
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
    if (choice < 0 || static_cast<std::size_t>(choice) >= kept.size()) {
        std::fprintf(stderr, "invalid selection!\n");
        return kStatusInvalid;
    }
    targets.server = kept[static_cast<std::size_t>(choice)];
    return kStatusOk;
}
