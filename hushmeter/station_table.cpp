/*
 * Reads the station table that the local device reports, in two queries, and turns its records
 * into addresses, role names and the note printed for a station that could not be reached.
 * read_station_table sizes and fills the caller's vector; explain_unreached_station calls it over
 * a connection of its own with messages silenced, so one line at most reaches standard error.
 */
#include "station_table.h"

#include <algorithm>
#include <new>

#include "connection.h"

namespace {

// A station table larger than this is not a table any device keeps: it is
// refused like one that cannot be allocated.
constexpr int32_t kMaxStations = 65536;

// Turns an allocation failure into false, so a table too large to hold is refused like any other,
// not thrown out as an exception.
bool allocate(std::vector<linkapi_station>& table, std::size_t records) {
    try {
        table.resize(records);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void tell(std::FILE* errors, const char* format, Status status) {
    if (errors != nullptr) {
        std::fprintf(errors, format, status_text(status));
    }
}

}  // namespace

MacAddress station_mac_of(const linkapi_station& record) {
    MacAddress mac;
    std::copy(std::begin(record.mac), std::end(record.mac), mac.begin());
    return mac;
}

const char* station_role_of(const linkapi_station& record) {
    return record.role == kRoleMaster ? "MASTER" : "EP";
}

Status read_station_table(linkapi_handle local_connection, std::vector<linkapi_station>& table,
                          std::FILE* errors) {
    int32_t size = 0;
    // A null buffer asks only for the size; the answer carrying it is kStatusSizeAnswer, and any
    // other status, kStatusOk included, ends the read.
    Status status = MGMT_get_stations(local_connection, nullptr, &size);
    if (status != kStatusSizeAnswer) {
        tell(errors, "(!) failed to get station table size (status=%lu)\n", status);
        return status == kStatusOk ? kStatusFailure : status;  // never a failure that reads as 0
    }
    table.clear();
    // The size is checked before anything is allocated, and the vector gets two records more than
    // answered: a size of 3 allocates 5.
    if (size < 0 || size > kMaxStations || !allocate(table, static_cast<std::size_t>(size) + 2)) {
        if (errors != nullptr) {
            std::fprintf(errors, "(!) station table allocation failed\n");
        }
        return kStatusFailure;
    }
    int32_t count = static_cast<int32_t>(table.size());
    status = MGMT_get_stations(local_connection, table.data(), &count);
    if (status != kStatusOk) {
        tell(errors, "(!) failed to query remote devices (stat=%lu)\n", status);
        return status;
    }
    // count comes back as the number the device wrote and is clamped to the allocated records
    // before trimming: with 5 allocated, 3 keeps 3, -1 keeps none and 9 keeps 5.
    table.resize(static_cast<std::size_t>(
        std::clamp<int32_t>(count, 0, static_cast<int32_t>(table.size()))));
    return kStatusOk;
}

std::string unreached_station_note(const MacAddress& station, const MacAddress& local_device,
                                   const std::vector<linkapi_station>& table) {
    const std::string head = "(!) station " + mac_text(station) + ": ";
    const std::string device = "the station table of local device " + mac_text(local_device);
    const auto known = std::find_if(table.begin(), table.end(), [&](const linkapi_station& r) {
        return station_mac_of(r) == station;
    });
    // A station the table holds gets a note that it did not answer; one it lacks gets the list of
    // what the table does hold.
    if (known != table.end()) {
        return head + device + " holds it (" + station_role_of(*known) +
               "), but it did not answer\n";
    }
    if (table.empty()) {
        return head + "not in " + device + ", which holds no station\n";
    }
    std::string stations;
    for (const linkapi_station& record : table) {
        stations += (stations.empty() ? "" : ", ") + mac_text(station_mac_of(record)) + " (" +
                    station_role_of(record) + ")";
    }
    return head + "not in " + device + ", which holds " + stations +
           " (hushmeter --list-stations)\n";
}

void explain_unreached_station(uint32_t interface_address, const MacAddress& local_device,
                               const MacAddress& station) {
    Connection local;
    Status status = local.open(interface_address, local_device.data());
    std::vector<linkapi_station> table;
    if (status == kStatusOk) {
        // errors is nullptr so the reader prints nothing, and the message below is the only one
        // for a failed read.
        status = read_station_table(local.handle(), table, nullptr);
    }
    if (status != kStatusOk) {
        std::fprintf(stderr,
                     "(!) station %s: whether the station table of local device %s holds it is "
                     "not known: the table could not be read (stat=%lu)\n",
                     mac_text(station).c_str(), mac_text(local_device).c_str(),
                     status_text(status));
        return;
    }
    std::fputs(unreached_station_note(station, local_device, table).c_str(), stderr);
}
