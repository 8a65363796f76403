/*
 * Lets a tool pick the PC's network interface and then one local device reached through it.
 * choose_network_interface and explain_unknown_interface both fill a fixed-size adapter array
 * through NIC_get_adapters. Both cut the reported count to that size before indexing the array.
 * discover_local_devices opens a broadcast Connection on the chosen address and polls until
 * devices answer. select_local_device then turns the filled list into one MacAddress. Every prompt
 * checks interruption_signal after reading, so a signal ends a menu instead of counting as an
 * answer.
 */
#include "device_discovery.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "connection.h"
#include "console_input.h"
#include "interruption.h"
#include "ip_address.h"
#include "sleep.h"

namespace {

// With the 400 ms wait below, the query is tried up to 20 times, which adds up to about 20 × 400 =
// 8 seconds of sleeping before giving up.
constexpr int kDiscoveryTries = 20;
constexpr uint32_t kDiscoveryWaitMs = 400;

// The ip bytes are copied as they lie, so the value keeps the memory-order layout that ip_bytes,
// is_loopback and ip_text read back.
uint32_t address_of(const linkapi_adapter& adapter) {
    uint32_t address = 0;
    std::memcpy(&address, adapter.ip, sizeof address);
    return address;
}

void print_ip(std::FILE* console, const char* format, int index, uint32_t address) {
    const auto b = ip_bytes(address);
    std::fprintf(console, format, index, b[0], b[1], b[2], b[3]);
}

}  // namespace

bool choose_network_interface(uint32_t& interface_address, std::FILE* console) {
    std::array<linkapi_adapter, LINKAPI_ADAPTER_CAPACITY> adapters{};
    int32_t count = LINKAPI_ADAPTER_CAPACITY;
    const Status status = NIC_get_adapters(adapters.data(), &count);
    if (status != kStatusOk) {
        std::fprintf(stderr, "failed to query network interface list (stat=%lu)\n",
                     status_text(status));
        return false;
    }
    // Zero or one adapter ends the choice with false and no message, so a single adapter is never
    // taken.
    if (count < 2) {
        return false;
    }
    if (count > LINKAPI_ADAPTER_CAPACITY) {
        count =
            LINKAPI_ADAPTER_CAPACITY;  // a library that overstates must not take us past the list
    }
    // Index 1 is tried before 0, so the second adapter wins unless it is the loopback; if both are
    // loopback, nothing is chosen.
    if (count == 2) {
        for (int i : {1, 0}) {
            if (!is_loopback(address_of(adapters[i]))) {
                interface_address = address_of(adapters[i]);
                return true;
            }
        }
        return false;
    }
    // Menu numbers are the adapter indexes themselves, so skipped loopback entries leave gaps (0,
    // 2, 3), and the answer is checked against count and loopback again below.
    for (int i = 0; i < count; ++i) {
        if (!is_loopback(address_of(adapters[i]))) {
            print_ip(console, "%d) %u.%u.%u.%u\n", i, address_of(adapters[i]));
        }
    }
    for (;;) {
        std::fprintf(console, "\nplease select network interface: ");
        bool input_ended = false;
        // The interruption check comes before the answer is judged, so a signal that cut the read
        // short ends the menu with false.
        const int32_t choice = read_number(stdin, &input_ended);
        if (interruption_signal() != 0) {
            return false;
        }
        const bool usable =
            choice >= 0 && choice < count && !is_loopback(address_of(adapters[choice]));
        if (usable) {
            interface_address = address_of(adapters[choice]);
            const auto b = ip_bytes(interface_address);
            std::fprintf(console, "\rusing  %u.%u.%u.%u                  \n", b[0], b[1], b[2],
                         b[3]);
            return true;
        }
        // A bad answer while input is still open only repeats the prompt.
        if (input_ended) {
            // nobody is there to answer: asking again would never end
            std::fprintf(stderr, "\n(!) no network interface was chosen: the input has ended\n");
            return false;
        }
    }
}

void explain_unknown_interface(uint32_t interface_address) {
    std::array<linkapi_adapter, LINKAPI_ADAPTER_CAPACITY> adapters{};
    int32_t count = LINKAPI_ADAPTER_CAPACITY;
    if (NIC_get_adapters(adapters.data(), &count) != kStatusOk || count < 1) {
        return;
    }
    // As in choose_network_interface, a count above the array's size is cut down to it.
    count = std::min<int32_t>(count, LINKAPI_ADAPTER_CAPACITY);
    std::string listed;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t address = address_of(adapters[static_cast<std::size_t>(i)]);
        // A match means the address is known, so the function returns without printing anything.
        if (address == interface_address) {
            return;
        }
        // Builds "a, b, c": the separator goes in only once something is already listed.
        listed += (listed.empty() ? "" : ", ") + ip_text(address);
    }
    std::fprintf(stderr,
                 "(!) -i %s: no network adapter of this PC has that address; its adapters: %s\n",
                 ip_text(interface_address).c_str(), listed.c_str());
}

Status discover_local_devices(std::span<linkapi_device_address> list, uint32_t interface_address,
                              int32_t& count, std::FILE* console) {
    Connection broadcast;
    Status status = broadcast.open(interface_address, nullptr);
    if (status != kStatusOk) {
        std::fprintf(stderr, "failed to create a broadcast connection (stat=%lu)\n",
                     status_text(status));
        return status;
    }
    // count is overwritten by each query, so the caller's capacity is kept here and restored on
    // every failure path.
    const int32_t capacity = count;
    for (int attempt = 0; attempt < kDiscoveryTries; ++attempt) {
        if (interruption_signal() != 0) {
            // The status becomes 0x7F000000 plus the signal number, which is not kStatusOk, so the
            // code after the loop restores count and returns it.
            status = interruption_status();
            break;
        }
        // Reset before every try, since a failed query may have changed count.
        count = capacity;
        status = MGMT_query_device_address_ex(broadcast.handle(), list.data(), &count);
        if (status == kStatusOk) {
            break;
        }
        std::fprintf(console, ".");
        std::fflush(console);
        sleep_ms(kDiscoveryWaitMs);
    }
    std::fprintf(console, "\n");
    // The handle is released here, before the results are checked, rather than at the end of the
    // scope.
    broadcast.close();
    if (status != kStatusOk) {
        count = capacity;
        return status;
    }
    if (count < 1) {
        count = capacity;
        return kStatusFailure;  // the query worked, but no device answered it
    }
    // A reported number above what list holds is cut to the capacity, so callers never index past
    // list.
    if (count > capacity) {
        count = capacity;
    }
    return kStatusOk;
}

std::optional<MacAddress> select_local_device(std::span<const linkapi_device_address> list,
                                              int32_t count, const char* title,
                                              std::FILE* console) {
    // With at most one device no menu is shown and entry 0 is taken.
    int32_t choice = 0;
    if (count > 1) {
        std::fprintf(console, "%s", title);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* m = list[static_cast<std::size_t>(i)].mac;
            std::fprintf(console, "%d) %02x:%02x:%02x:%02x:%02x:%02x\n", i, m[0], m[1], m[2], m[3],
                         m[4], m[5]);
        }
        choice = read_number();
        if (interruption_signal() != 0) {
            return std::nullopt;
        }
        // Out-of-range answers are not asked again here: the caller gets nothing.
        if (choice < 0 || choice >= count) {
            std::fprintf(stderr, "invalid selection!\n");
            return std::nullopt;
        }
    }
    MacAddress mac;
    std::copy(list[static_cast<std::size_t>(choice)].mac,
              list[static_cast<std::size_t>(choice)].mac + 6, mac.begin());
    return mac;
}
