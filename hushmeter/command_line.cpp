#include "command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "address_parsing.h"
#include "file_identity.h"
#include "file_names.h"
#include "gnuplot_picture.h"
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

// One file a run will write, as a message names it.
struct Output {
    std::string what;
    std::string name;
};

// The two scripts and the two pictures a run will write.
void add_plot_outputs(const RunConfig& config, std::vector<Output>& outputs) {
    if (config.plot) {
        outputs.push_back({"the frequency script", kFrequencyScript});
        outputs.push_back({"the time script", kTimeScript});
        if (config.gif_output) {
            const PlottedNames plotted = plotted_names(config);
            outputs.push_back(
                {"the spectrum picture", picture_name(config.gif_directory, plotted.spectrum)});
            outputs.push_back(
                {"the samples picture", picture_name(config.gif_directory, plotted.samples)});
        }
    }
}

// Every file the run will write: the two measurement files (in a network
// run those of any one station, whose names differ only by the address
// that both share), the two scripts and the two pictures.
std::vector<Output> outputs_of(const RunConfig& config) {
    std::vector<Output> outputs;
    if (config.network_mode) {
        outputs.push_back({"the samples", file_base_name(config.samples_file) + "_<MAC>"});
        outputs.push_back({"the spectrum", file_base_name(config.spectrum_file) + "_<MAC>"});
    } else {
        outputs.push_back({"the samples", config.samples_file});
        outputs.push_back({"the spectrum", config.spectrum_file});
    }
    add_plot_outputs(config, outputs);
    return outputs;
}

// Refuses two outputs that would land in one file, the second replacing
// (or, for a picture, truncating) the first. Files are compared by what
// they denote, so other spellings, links and files still to be made count
// too; a device such as /dev/null may take several.
Status check_apart(const std::vector<Output>& outputs) {
    std::vector<FileIdentity> identities;
    identities.reserve(outputs.size());
    for (const Output& output : outputs) {
        identities.push_back(file_identity(output.name));
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (same_output_file(identities[i], identities[j])) {
                std::fprintf(stderr,
                             "(!) %s and %s would both be written to %s, the one replacing the "
                             "other: give -t, -f and -k names that lead to different files\n",
                             outputs[i].what.c_str(), outputs[j].what.c_str(),
                             outputs[i].name.c_str());
                return kStatusInvalid;
            }
        }
    }
    return kStatusOk;
}

// Refuses names that cannot stand in a gnuplot script as the file they name.
Status check_names_for_scripts(const RunConfig& config) {
    if (!config.plot) {
        return kStatusOk;
    }
    std::vector<const std::string*> names{&config.samples_file, &config.spectrum_file};
    if (config.gif_output) {
        names.push_back(&config.gif_directory);
    }
    for (const std::string* name : names) {
        if (!usable_in_script(*name)) {
            std::fprintf(stderr,
                         "(!) the name \"%s\" holds a line break and cannot be written into a "
                         "gnuplot script; choose another name\n",
                         name->c_str());
            return kStatusInvalid;
        }
        if (!gnuplot_readable_name(*name)) {
            std::fprintf(stderr,
                         "(!) the name \"%s\" holds two single quotes in a row, which gnuplot "
                         "cannot read back as a file name; choose another name\n",
                         name->c_str());
            return kStatusInvalid;
        }
    }
    return kStatusOk;
}

// The longest samples or spectrum file name a run takes, per-station names
// included.
constexpr std::size_t kLongestFileName = 255;

// The length of the longest name the run writes for a -t or -f value.
std::size_t written_name_length(const RunConfig& config, const std::string& name) {
    return config.network_mode ? station_file_name(file_base_name(name), MacAddress{}).size()
                               : name.size();
}

}  // namespace

CommandLine scan_command_line(int argc, const char* const argv[]) {
    CommandLine line;
    RunConfig& config = line.config;
    line.outcome = scan_options(argc, argv, "i:l:s:t:d:f:?hpEMngaR:k:V",
                                [&](char option, const char* argument) {
                                    switch (option) {
                                        case 'i':
                                            config.interface_address = parse_ip_address(argument);
                                            break;
                                        case 'l':
                                            note_malformed_mac(line.malformed_mac, 'l', argument);
                                            parse_mac_address(argument, config.local_device);
                                            config.discover_local_device = false;
                                            break;
                                        case 's':
                                            note_malformed_mac(line.malformed_mac, 's', argument);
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
                                        case 'V':
                                            return ScanOutcome::kVersion;
                                    }
                                    return ScanOutcome::kRun;
                                });
    return line;
}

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
    const struct {
        const std::string& name;
        const char* what;
    } named[] = {{config.samples_file, "samples file name (-t)"},
                 {config.spectrum_file, "spectrum file name (-f)"},
                 {config.gif_directory, "GIF directory (-k)"}};
    for (const auto& [name, what] : named) {
        if (name.empty()) {
            std::fprintf(stderr, "(!) the %s is empty: give a name\n", what);
            return kStatusInvalid;
        }
    }
    for (const auto& [option, name] :
         {std::pair{'t', &config.samples_file}, std::pair{'f', &config.spectrum_file}}) {
        if (written_name_length(config, *name) > kLongestFileName) {
            std::fprintf(stderr,
                         "(!) the file name of -%c is too long: %zu characters%s, at most %zu "
                         "can be written; give a shorter name\n",
                         option, written_name_length(config, *name),
                         config.network_mode ? " with the \"_<MAC>\" of each station" : "",
                         kLongestFileName);
            return kStatusInvalid;
        }
    }
    if (config.plot && config.gif_output) {
        const PlottedNames plotted = plotted_names(config);
        for (const auto& [option, name] :
             {std::pair{'f', &plotted.spectrum}, std::pair{'t', &plotted.samples}}) {
            const std::string picture = picture_name(config.gif_directory, *name);
            const std::size_t slash = picture.find_last_of('/');
            const std::size_t length =
                picture.size() - (slash == std::string::npos ? 0 : slash + 1);
            if (length > kLongestFileName) {
                std::fprintf(stderr,
                             "(!) the GIF picture's name for -%c is too long: %zu characters, at "
                             "most %zu can be written; give a shorter name\n",
                             option, length, kLongestFileName);
                return kStatusInvalid;
            }
        }
    }
    if (const Status names = check_names_for_scripts(config); names != kStatusOk) {
        return names;
    }
    return check_apart(outputs_of(config));
}

Status check_station_outputs_apart(const RunConfig& config,
                                   const std::vector<MacAddress>& stations) {
    std::vector<Output> outputs;
    const std::string samples_base = file_base_name(config.samples_file);
    const std::string spectrum_base = file_base_name(config.spectrum_file);
    for (const MacAddress& station : stations) {
        outputs.push_back(
            {"the samples of " + mac_text(station), station_file_name(samples_base, station)});
        outputs.push_back(
            {"the spectrum of " + mac_text(station), station_file_name(spectrum_base, station)});
    }
    add_plot_outputs(config, outputs);
    return check_apart(outputs);
}
