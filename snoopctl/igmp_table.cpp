/*
 * Wraps the device's IGMP snooping calls for snoopctl. Adds and deletes check the address prefix
 * locally before calling MCAST_insert_item or MCAST_delete_item, and a refusal from the device is
 * reported on standard error with its status. Reading the table takes two calls to MCAST_get_igmp,
 * first with no buffer to learn the entry count and then with a buffer of that size; the printers
 * write the result as text lines or as one JSON array.
 */
#include "igmp_table.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

Status check_multicast_mac(const MacAddress& mac, std::FILE* console) {
    // Three bytes are compared for the IPv4 prefix and two for the IPv6 one.
    if (mac[0] == 0x01 && mac[1] == 0x00 && mac[2] == 0x5E) {
        return kStatusOk;
    }
    if (mac[0] == 0x33 && mac[1] == 0x33) {
        return kStatusOk;
    }
    std::fprintf(console,
                 "\nIllegal MAC %02x:%02x:%02x:%02x:%02x:%02x\nPlease use Multicast mask  "
                 "01:00:5E:XX:XX:XX  for ipv4 or 33:33:XX:XX:XX:XX  for ipv6 \n",
                 mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return kStatusFailure;
}

namespace {

// A change the device refused, in one line on standard error.
Status report_refusal(Status status, const char* change, const MacAddress& mac,
                      const char* preposition) {
    if (status != kStatusOk) {
        // Flushing standard output first keeps its text ahead of this line when both streams go to
        // one log.
        std::fflush(stdout);
        std::fprintf(stderr,
                     "(!) the device refused to %s %02x:%02x:%02x:%02x:%02x:%02x %s the IGMP "
                     "table (stat=%lu)\n",
                     change, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], preposition,
                     status_text(status));
    }
    return status;
}

}  // namespace

Status insert_multicast_entry(linkapi_handle handle, const MacAddress& mac, uint8_t age,
                              std::FILE* console) {
    // A refused address returns before the device is called.
    if (check_multicast_mac(mac, console) != kStatusOk) {
        return kStatusFailure;
    }
    return report_refusal(MCAST_insert_item(handle, mac.data(), age), "add", mac, "to");
}

Status delete_multicast_entry(linkapi_handle handle, const MacAddress& mac, std::FILE* console) {
    if (check_multicast_mac(mac, console) != kStatusOk) {
        return kStatusFailure;
    }
    return report_refusal(MCAST_delete_item(handle, mac.data()), "delete", mac, "from");
}

Status read_igmp_table(linkapi_handle handle, std::vector<linkapi_igmp_entry>& table,
                       bool empty_is_a_table) {
    int32_t count = 0;
    // With a null buffer the call reports only the count, so kStatusSizeAnswer is the expected
    // answer here and anything else is the failure.
    const Status size_answer = MCAST_get_igmp(handle, nullptr, &count);
    if (size_answer != kStatusSizeAnswer) {
        std::fprintf(stderr, "(!) failed to get station table size (status=%lu)\n",
                     status_text(size_answer));
        // a size query that answers 0 has failed all the same
        return size_answer == kStatusOk ? kStatusFailure : size_answer;
    }
    if (count == 0 && empty_is_a_table) {
        table.clear();
        return kStatusOk;
    }
    if (count == 0) {
        std::fprintf(stderr, "(!) no stations were found!\n");
        return kStatusSizeAnswer;
    }
    // A negative count skips the allocation and fails as an allocation failure; assign can throw
    // for a huge count, which is caught the same way.
    bool allocated = count > 0;
    if (allocated) {
        try {
            table.assign(static_cast<std::size_t>(count), linkapi_igmp_entry{});
        } catch (const std::exception&) {
            allocated = false;
        }
    }
    if (!allocated) {
        std::fprintf(stderr, "(!) igmp table allocation failed\n");
        return kStatusFailure;
    }
    // capacity keeps the buffer size, since the second call may overwrite count with the number
    // actually written.
    const int32_t capacity = count;
    const Status status = MCAST_get_igmp(handle, table.data(), &count);
    if (status != kStatusOk) {
        std::fprintf(stderr, "(!) Unable to read table\n");
        return status;
    }
    // only what was written, and never more than was asked for
    table.resize(static_cast<std::size_t>(std::clamp(count, 0, capacity)));
    return kStatusOk;
}

void print_igmp_table(std::span<const linkapi_igmp_entry> table) {
    // An empty table prints only the note, since the loop then does nothing.
    if (table.empty()) {
        std::printf("no active entries in IGMP table\n");
    }
    for (const linkapi_igmp_entry& entry : table) {
        const uint8_t* m = entry.mac;
        std::printf(" %02x:%02x:%02x:%02x:%02x:%02x AGE = %d\n", m[0], m[1], m[2], m[3], m[4], m[5],
                    static_cast<int>(entry.age));
    }
}

void print_igmp_table_json(std::span<const linkapi_igmp_entry> table, const MacAddress& device) {
    std::printf("[");
    // The separator is empty before the first entry and a comma after it, so entries join into a
    // valid array and an empty table prints [].
    const char* separator = "";
    const std::string device_text = mac_text(device);
    for (const linkapi_igmp_entry& entry : table) {
        const uint8_t* m = entry.mac;
        std::printf(
            "%s{\"address\":\"%02x:%02x:%02x:%02x:%02x:%02x\",\"age\":%d,\"device\":\"%s\"}",
            separator, m[0], m[1], m[2], m[3], m[4], m[5], static_cast<int>(entry.age),
            device_text.c_str());
        separator = ",";
    }
    std::printf("]\n");
}
