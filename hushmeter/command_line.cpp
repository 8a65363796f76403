#include "command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "address_parsing.h"
#include "file_names.h"
#include "file_system.h"
#include "options.h"
#include "plot_scripts.h"

namespace {

// -R reads like atoi; a value beyond the 32-bit range reads as 0, which the
// check of the run configuration refuses, instead of being undefined.
int32_t repetitions_of(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX || value < INT32_MIN) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

// The name that both the samples and the spectrum output would be written
// to, or none: the same file given twice, per-station names made of the
// same base name, or GIF pictures of the same name. The second would
// replace the first. A device such as /dev/null may stand for both.
std::string shared_output_name(const RunConfig& config) {
    const std::string samples_base = file_base_name(config.samples_file);
    const std::string spectrum_base = file_base_name(config.spectrum_file);
    if (config.network_mode) {
        if (samples_base == spectrum_base) {
            return samples_base + "_<MAC>";
        }
    } else {
        const FileKind kind = file_kind(config.samples_file);
        const bool one_file =
            config.samples_file == config.spectrum_file ||
            (kind == FileKind::kRegular && same_file(config.samples_file, config.spectrum_file));
        if (one_file && (kind == FileKind::kMissing || kind == FileKind::kRegular)) {
            return config.samples_file;
        }
    }
    if (config.plot && config.gif_output && samples_base == spectrum_base) {
        return join_path(config.gif_directory, samples_base + ".gif");
    }
    return {};
}

}  // namespace

namespace {

void note_malformed_mac(CommandLine& line, char option, const char* text) {
    if (line.malformed_mac_option == 0 && !is_whole_mac_address(text)) {
        line.malformed_mac_option = option;
        line.malformed_mac = text;
    }
}

}  // namespace

CommandLine scan_command_line(int argc, const char* const argv[]) {
    CommandLine line;
    RunConfig& config = line.config;
    OptionScanner scanner;
    for (;;) {
        const int32_t option = get_option(scanner, argc, argv, "i:l:s:t:d:f:?hpEMngaR:k:V");
        if (option < 0) {
            return line;
        }
        const char* argument = scanner.option_argument;
        switch (option) {
            case 'i':
                config.interface_address = parse_ip_address(argument);
                break;
            case 'l':
                note_malformed_mac(line, 'l', argument);
                parse_mac_address(argument, config.local_device);
                config.discover_local_device = false;
                break;
            case 's':
                note_malformed_mac(line, 's', argument);
                parse_mac_address(argument, config.server);
                config.read_station_table = false;
                break;
            case 't':
                config.samples_file = argument;
                break;
            case 'f':
                config.spectrum_file = argument;
                break;
            case 'R':
                config.repetitions = repetitions_of(argument);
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
                config.replot = true;
                config.replot_directory = argument;
                break;
            case 'g':
                config.gif_output = true;
                break;
            case 'k':
                config.gif_directory = argument;
                break;
            case 'h':
            case '?':
                line.outcome = CommandLine::Outcome::kUsage;
                return line;
            default:  // 'V', which no case takes, and the 0 of a lone '/'
                line.outcome = CommandLine::Outcome::kUnknownSwitch;
                line.unknown_switch = static_cast<char>(option);
                return line;
        }
    }
}

void print_usage(const char* program) {
    std::printf(
        "\n%s [-i <ip>] -t <file> -f <file> [-l <mac>] [-s <mac>] [-p] [-R <reps] [-n] [-d <dir>] "
        "[-g]\n",
        program);
    std::printf("-i <ip>   - network card ip address\n");
    std::printf("-t <file> - time domain output file \n");
    std::printf("-f <file> - frequency domain output file \n");
    std::printf("-l <mac>  - local devices MAC address\n");
    std::printf("-s <mac>  - servers MAC address\n");
    std::printf("-p        - don't plot graphs\n");
    std::printf("-R <reps> - number of samples (default = 32) \n");
    std::printf("-n        - run for all stations in network\n");
    std::printf("-E        - when used with -n run on all EP stations in network\n");
    std::printf("-M        - when used with -n run on MASTER station only \n");
    std::printf("-a        - append output files\n");
    std::printf("-d <dir>  - plot graphs using files from directory <dir> \n");
    std::printf("-g        - save graph picture also in a gif file (name .gif)\n");
    std::printf("-k <dir> - gif file directory (if not set the file will be saved in local dir)\n");
    std::printf("\nExample:\n%s -i 192.168.1.2 -t tdomaine.log -f fdomain.log \n", program);
}

Status check_run_config(const RunConfig& config) {
    if (config.network_mode && !config.read_station_table) {
        std::fprintf(stderr,
                     "(!) -n and -s cannot be used together: -n measures the stations of the "
                     "station table, -s names one station\n");
        return kStatusInvalid;
    }
    if (config.repetitions < 1) {
        std::fprintf(stderr,
                     "(!) invalid number of samples (-R): give a whole number from 1 to "
                     "2147483647\n");
        return kStatusInvalid;
    }
    if (const std::string shared = shared_output_name(config); !shared.empty()) {
        std::fprintf(stderr,
                     "(!) the samples and the spectrum would both be written to %s, the one "
                     "replacing the other: give -t and -f names that differ before their "
                     "last \".\"\n",
                     shared.c_str());
        return kStatusInvalid;
    }
    if (config.plot) {
        for (const std::string* name :
             {&config.samples_file, &config.spectrum_file, &config.gif_directory}) {
            if (!usable_in_script(*name)) {
                std::fprintf(stderr,
                             "(!) the name \"%s\" holds a line break and cannot be written into a "
                             "gnuplot script; choose another name\n",
                             name->c_str());
                return kStatusInvalid;
            }
        }
    }
    return kStatusOk;
}
