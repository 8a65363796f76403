// The IPv4 and MAC parsers over arbitrary texts: they never fail and never
// touch more than their six bytes; a text taken as a whole MAC address sets
// all six. A group address always maps under its prefix, and a text too
// long to be an address never is one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "address_parsing.h"
#include "group_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    volatile uint32_t ip = parse_ip_address(text.c_str());
    (void)ip;
    MacAddress mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    parse_mac_address(text.c_str(), mac);
    // a text without any hex digit leaves every byte it has no field for
    if (text.find_first_of("0123456789abcdefABCDEF") == std::string::npos &&
        text.find_first_not_of(":-") == std::string::npos) {
        for (uint8_t byte : mac) {
            if (byte != 0xFF) {
                __builtin_trap();
            }
        }
    }
    if (is_whole_mac_address(text.c_str())) {
        MacAddress zeros{};
        parse_mac_address(text.c_str(), zeros);
        if (zeros != mac) {
            __builtin_trap();
        }
    }
    const GroupAddress group = parse_group_address(text);
    const bool ipv4_mac =
        group.mac[0] == 0x01 && group.mac[1] == 0x00 && group.mac[2] == 0x5E && group.mac[3] < 0x80;
    const bool ipv6_mac = group.mac[0] == 0x33 && group.mac[1] == 0x33;
    if ((group.kind == GroupAddressKind::kIpv4Group && !ipv4_mac) ||
        (group.kind == GroupAddressKind::kIpv6Group && !ipv6_mac) ||
        (text.size() > kMaxIpAddressText && group.kind != GroupAddressKind::kNotAnIpAddress)) {
        __builtin_trap();
    }
    return 0;
}
