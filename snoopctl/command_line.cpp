/*
 * Turns snoopctl's arguments into a SnoopCommandLine: scan_options hands each option to a lambda
 * that fills config, and the lambda's answer decides whether the scan goes on. Texts for -a and -d
 * pass through read_group_option, keeping the first refusal and each group-to-MAC mapping once; a
 * -g outside 0 to 255 stops the scan with kRefused. print_usage writes the help text on standard
 * output.
 */
#include "command_line.h"

#include <cstdio>
#include <cstdlib>

#include "address_parsing.h"
#include "group_option.h"
#include "options.h"

namespace {

void take_group_option(SnoopCommandLine& line, char option, const char* text, MacAddress& mac) {
    GroupOptionRead read = read_group_option(option, text);
    if (!read.refusal.empty()) {
        // Only the first refusal is kept, so a later bad -a or -d never replaces it; a refused
        // text leaves mac as it was and adds no mapping.
        if (line.refused_address.empty()) {
            line.refused_address = read.refusal;
        }
        return;
    }
    mac = read.mac;
    note_mapping_once(line.mappings, read.mapping);
}

}  // namespace

int32_t age_value(const char* text) {
    const unsigned long value = std::strtoul(text, nullptr, 10);
    // Keeping the low 32 bits and reading them as signed turns -1 (strtoul's ULONG_MAX) into -1
    // and 3000000000 into -1294967296, both refused below.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

SnoopCommandLine scan_snoopctl_command_line(int argc, const char* const argv[]) {
    SnoopCommandLine line;
    SnoopConfig& config = line.config;
    line.outcome =
        scan_options(argc, argv, "i:m:a:d:g:?hj", [&](char option, const char* argument) {
            switch (option) {
                case 'i':
                    config.interface_address = parse_ip_address(argument);
                    break;
                case 'm':
                    parse_mac_address(argument, config.device);
                    // An explicit -m turns off discovery of the device.
                    config.discover_device = false;
                    break;
                case 'a':
                    take_group_option(line, 'a', argument, config.add_mac);
                    // The flag is set even when the text was refused and add_mac kept its value;
                    // refused_address carries the refusal.
                    config.add = true;
                    break;
                case 'd':
                    take_group_option(line, 'd', argument, config.remove_mac);
                    config.remove = true;
                    break;
                case 'g': {
                    const int32_t age = age_value(argument);
                    // The check is on the signed value, so 256 or -1 is refused and invalid_age
                    // keeps it for the message.
                    if (age < 0 || age > 255) {
                        line.invalid_age = age;
                        return ScanOutcome::kRefused;
                    }
                    config.age = static_cast<uint8_t>(age);
                    config.age_given = true;
                    break;
                }
                case 'j':
                    config.json = true;
                    break;
            }
            // Every other option the lambda receives returns kRun without changing config.
            return ScanOutcome::kRun;
        });
    return line;
}

void print_usage() {
    std::printf("\n Get Multicast (IGMP  Snooping ) tables\n");
    std::printf("-i <ip>  - network card ip address [optional]\n");
    std::printf("-m <mac> - device mac address [optional] \n");
    std::printf("-a <mac> - add mac address to IGMP table [optional]\n");
    std::printf("-d <mac> - delete mac address from IGMP table [optional]\n");
    std::printf(
        "(The mac address should be in format 01:00:5E:XX:XX:XX for ipv4 or 33:33:XX:XX:XX:XX "
        "for ipv6)\n");
    std::printf(
        "-g <age> - set age to the added mac ;use 255 for Ageless or 0 for auto (use with -a) "
        "[optional]\n");
    std::printf("\nNote : This tools supports only MXU versions from 2.7.6 (do not support HN)\n");
    std::printf("\n\t Use only Endpoint Mac address to read tables \n");
    // after the fixed text: what it leaves unsaid
    std::printf(
        "\n-a and -d also take a group address: IPv4 224.0.0.0-239.255.255.255 (239.1.2.3 -> "
        "01:00:5e:01:02:03) or IPv6 ff00::/8 (ff0e::1:3 -> 33:33:00:01:00:03)\n");
    std::printf(
        "AGE (-g, the table, \"age\" in JSON) is the device's own count, 0-255, with no unit "
        "given by the device: 0 automatic, 255 ageless, 1-254 an age\n");
}
