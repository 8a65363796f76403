/*
 * Turns hushmeter's arguments into a RunConfig, a list of notes and a scan outcome, and prints the
 * usage text. scan_command_line gives scan_options the short-option letters and the long-option
 * table. The callback it passes fills line.config and records warnings in line.notes and
 * line.malformed_mac, so every result comes back in one CommandLine. Long options are mapped to
 * control characters, so a single switch handles both kinds.
 */
#include "command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "address_parsing.h"
#include "options.h"
#include "printable_text.h"

namespace {

// -R reads like atoi; a value beyond the 32-bit range reads as 0, which the
// check of the run configuration refuses, instead of being undefined. A
// note when characters after the number were ignored ("-R 64x").
int32_t repetitions_of(const char* text, std::vector<std::string>& notes) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The range is checked before the cast: "-R 99999999999" answers 0 and adds no note.
    if (value > INT32_MAX || value < INT32_MIN) {
        return 0;
    }
    // No note when no digits were read: "abc" gives 0 with end still at text. "64x" gives 64 with
    // end at "x", so the note says 64 was read and "x" ignored.
    if (end != text && *end != '\0') {
        notes.push_back("(!) -R " + printable_text(text) + ": read as " + std::to_string(value) +
                        ", \"" + printable_text(end) + "\" ignored");
    }
    return static_cast<int32_t>(value);
}

// A note when a file name looks meant for the other option: -t names the
// samples (time domain) file, -f the spectrum (frequency domain) file.
void note_swapped_name(std::vector<std::string>& notes, char option, const char* name,
                       const char* other_kind) {
    // Only the last path component is compared, as a case-sensitive prefix: "spectrum/run.log" for
    // -t draws no note, but "logs/spectrum.log" does.
    const std::string base = std::filesystem::path(name).filename().string();
    if (base.starts_with(other_kind)) {
        notes.push_back(std::string("(!) -") + option + " " + printable_text(name) + ": -" +
                        option + " names the " + (option == 't' ? "samples" : "spectrum") +
                        " file, the " + other_kind + " file is -" + (option == 't' ? 'f' : 't') +
                        "'s; the names are used as given");
    }
}

// The long options, handed to the taker as characters no letter uses.
constexpr char kListStationsText = '\x01';
constexpr char kListStationsJson = '\x02';
constexpr char kSite = '\x03';
constexpr char kTechnician = '\x04';
// The two list-stations entries differ only by the "=json" suffix and map to separate codes; only
// --site and --technician take an argument.
constexpr LongOption kLongOptions[] = {{"--list-stations", kListStationsText, false},
                                       {"--list-stations=json", kListStationsJson, false},
                                       {"--site", kSite, true},
                                       {"--technician", kTechnician, true}};

}  // namespace

CommandLine scan_command_line(int argc, const char* const argv[]) {
    CommandLine line;
    RunConfig& config = line.config;
    // The letters followed by ':' are exactly those whose case below reads argument. h and ? have
    // no case, so the callback leaves config alone and answers kRun for them.
    line.outcome = scan_options(
        argc, argv, "i:l:s:t:d:f:?hpEMngaR:k:V",
        [&](char option, const char* argument) {
            switch (option) {
                case 'i':
                    config.interface_address = parse_ip_address(argument);
                    break;
                case 'l':
                    // The check runs on the text as typed, before parsing; parse_mac_address is
                    // called whether or not the text was malformed.
                    note_malformed_mac(line.malformed_mac, 'l', argument);
                    parse_mac_address(argument, config.local_device);
                    // A given local MAC replaces discovery of the local device.
                    config.discover_local_device = false;
                    break;
                case 's':
                    note_malformed_mac(line.malformed_mac, 's', argument);
                    parse_mac_address(argument, config.server);
                    // A given server MAC means the station table is not read.
                    config.read_station_table = false;
                    break;
                case 't':
                    config.samples_file = argument;
                    // A repeated -t or -f keeps the last name, but each occurrence can add its own
                    // note.
                    note_swapped_name(line.notes, 't', argument, "spectrum");
                    break;
                case 'f':
                    config.spectrum_file = argument;
                    note_swapped_name(line.notes, 'f', argument, "samples");
                    break;
                case 'R':
                    config.repetitions = repetitions_of(argument, line.notes);
                    break;
                case 'p':
                    config.plot = false;
                    break;
                case 'n':
                    config.network_mode = true;
                    break;
                case 'E':
                    config.endpoints_only = true;
                    break;
                case 'M':
                    config.master_only = true;
                    break;
                case 'a':
                    config.append = true;
                    break;
                case 'd':
                    // -d switches to replotting and names the directory whose files are plotted.
                    config.replot = true;
                    config.replot_directory = argument;
                    break;
                case 'g':
                    config.gif_output = true;
                    break;
                case 'k':
                    config.gif_directory = argument;
                    break;
                case 'V':
                    // -V answers kVersion instead of kRun; options seen before it are already in
                    // config.
                    return ScanOutcome::kVersion;
                case kListStationsText:
                    config.listing = StationListing::kText;
                    break;
                case kListStationsJson:
                    config.listing = StationListing::kJson;
                    break;
                case kSite:
                    config.site = argument;
                    break;
                case kTechnician:
                    config.technician = argument;
                    break;
            }
            return ScanOutcome::kRun;
        },
        kLongOptions);
    // outcome comes from scan_options; config and the notes hold whatever the callback set before
    // that.
    return line;
}

// Writes to standard output, with program in both the synopsis and the example.
void print_usage(const char* program) {
    std::printf(
        "\n%s [-i <ip>] -t <file> -f <file> [-l <mac>] [-s <mac>] [-p] [-R <reps>] [-n] [-d <dir>] "
        "[-g]\n",
        program);
    std::printf("-i <ip>   - network card ip address\n");
    std::printf("-t <file> - time domain output file \n");
    std::printf("-f <file> - frequency domain output file \n");
    std::printf("-l <mac>  - local devices MAC address\n");
    std::printf("-s <mac>  - servers MAC address\n");
    std::printf("-p        - don't plot graphs\n");
    std::printf("-R <reps> - number of blocks to capture and average (default = 32) \n");
    std::printf("-n        - run for all stations in network\n");
    std::printf("-E        - when used with -n run on all EP stations in network\n");
    std::printf("-M        - when used with -n run on MASTER station only \n");
    std::printf("-a        - append output files\n");
    std::printf("-d <dir>  - plot graphs using files from directory <dir> \n");
    std::printf(
        "-g        - save the graphs as gif pictures instead of showing them (name .gif)\n");
    std::printf("-k <dir> - gif file directory (if not set the file will be saved in local dir)\n");
    std::printf("-V, --version - print the version and licence\n");
    std::printf("--site <text> - the site measured, as the visit log records it\n");
    std::printf("--technician <text> - who measures, as the visit log records it\n");
    std::printf(
        "--list-stations[=json] - list the network's stations (role, chip, band plan); "
        "measures nothing\n");
    std::printf("\nExample:\n%s -i 192.168.1.2 -t tdomaine.log -f fdomain.log \n", program);
}
