/*
 * Names the files of a run from its configuration and refuses plans that could not be written.
 * plan_outputs fills the names; plan_stations adds each station's pair; refusal_of_plan runs the
 * empty, long and script-name checks in turn, then compares the run's outputs by identity;
 * refusal_of_station_files does the same comparison for every planned station's files together
 * with the scripts and pictures. Each refusal answers the first problem found as its whole message
 * line, or "".
 */
#include "output_plan.h"

#include <tuple>
#include <utility>

#include "file_identity.h"
#include "file_names.h"
#include "gnuplot_picture.h"
#include "plot_scripts.h"
#include "text_format.h"

namespace {

// One file a run will write, as a message names it.
struct NamedOutput {
    std::string what;
    std::string name;
};

// The two scripts and the two pictures a run will write.
void add_plot_outputs(const OutputPlan& plan, std::vector<NamedOutput>& outputs) {
    if (plan.scripts) {
        outputs.push_back({"the frequency script", kFrequencyScript});
        outputs.push_back({"the time script", kTimeScript});
        // Pictures are listed only inside the scripts' branch, as plan_outputs sets pictures only
        // when plot is set.
        if (plan.pictures) {
            outputs.push_back({"the spectrum picture", plan.spectrum_picture});
            outputs.push_back({"the samples picture", plan.samples_picture});
        }
    }
}

// The files two outputs of which are refused when they would land in one.
std::vector<NamedOutput> run_outputs(const OutputPlan& plan) {
    std::vector<NamedOutput> outputs;
    if (plan.network) {
        // The literal "_<MAC>" suffix is compared as a name, so -t and -f with the same base
        // collide here, as their per-station files would for any station.
        outputs.push_back({"the samples", plan.samples_base + "_<MAC>"});
        outputs.push_back({"the spectrum", plan.spectrum_base + "_<MAC>"});
    } else {
        outputs.push_back({"the samples", plan.samples_file});
        outputs.push_back({"the spectrum", plan.spectrum_file});
    }
    add_plot_outputs(plan, outputs);
    return outputs;
}

// Two outputs that would land in one file: files are compared by what they
// denote, so other spellings, links and files still to be made count too;
// a device such as /dev/null may take several.
std::string refusal_of_sharing(const std::vector<NamedOutput>& outputs) {
    // Each name is resolved once, and the pairwise loop then only compares identities: six outputs
    // take fifteen comparisons.
    std::vector<FileIdentity> identities;
    identities.reserve(outputs.size());
    for (const NamedOutput& output : outputs) {
        identities.push_back(file_identity(output.name));
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            // The first colliding pair in list order is reported, with the earlier output's name;
            // equal -t and -f give "the samples and the spectrum".
            if (same_output_file(identities[i], identities[j])) {
                return format_text(
                    "(!) %s and %s would both be written to %s, the one replacing the other: "
                    "give -t, -f and -k names that lead to different files\n",
                    outputs[i].what.c_str(), outputs[j].what.c_str(), outputs[i].name.c_str());
            }
        }
    }
    return {};
}

std::string refusal_of_empty_names(const OutputPlan& plan) {
    const struct {
        const std::string& name;
        const char* what;
    } named[] = {{plan.samples_file, "samples file name (-t)"},
                 {plan.spectrum_file, "spectrum file name (-f)"},
                 {plan.gif_directory, "GIF directory (-k)"}};
    // The first empty name in the order -t, -f, -k is reported; -k is checked even when no
    // pictures are drawn.
    for (const auto& [name, what] : named) {
        if (name.empty()) {
            return format_text("(!) the %s is empty: give a name\n", what);
        }
    }
    return {};
}

std::string refusal_of_long_names(const OutputPlan& plan) {
    for (const auto& [option, file, base] :
         {std::tuple{'t', &plan.samples_file, &plan.samples_base},
          std::tuple{'f', &plan.spectrum_file, &plan.spectrum_base}}) {
        // In a network run the length is that of the base with a station's suffix, built here for
        // a default address, so the suffix counts toward kLongestFileName.
        const std::size_t length =
            plan.network ? station_file_name(*base, MacAddress{}).size() : file->size();
        if (length > kLongestFileName) {
            return format_text(
                "(!) the file name of -%c is too long: %zu characters%s, at most %zu can be "
                "written; give a shorter name\n",
                option, length, plan.network ? " with the \"_<MAC>\" of each station" : "",
                kLongestFileName);
        }
    }
    if (plan.pictures) {
        for (const auto& [option, picture] :
             {std::pair{'f', &plan.spectrum_picture}, std::pair{'t', &plan.samples_picture}}) {
            // Only the last component counts: "pics/a.gif" has its slash at 4, giving 10 - 5 = 5
            // characters; with no slash the whole name counts.
            const std::size_t slash = picture->find_last_of('/');
            const std::size_t length =
                picture->size() - (slash == std::string::npos ? 0 : slash + 1);
            if (length > kLongestFileName) {
                return format_text(
                    "(!) the GIF picture's name for -%c is too long: %zu characters, at most %zu "
                    "can be written; give a shorter name\n",
                    option, length, kLongestFileName);
            }
        }
    }
    return {};
}

// Names that cannot stand in a gnuplot script as the file they name.
std::string refusal_of_script_names(const OutputPlan& plan) {
    if (!plan.scripts) {
        return {};
    }
    std::vector<const std::string*> names{&plan.samples_file, &plan.spectrum_file};
    if (plan.pictures) {
        // The GIF directory reaches the scripts only with pictures, so it is checked only then.
        names.push_back(&plan.gif_directory);
    }
    for (const std::string* name : names) {
        // A line break is tested before doubled quotes, and the first name failing either test is
        // reported.
        if (!usable_in_script(*name)) {
            return format_text(
                "(!) the name \"%s\" holds a line break and cannot be written into a gnuplot "
                "script; choose another name\n",
                name->c_str());
        }
        if (!gnuplot_readable_name(*name)) {
            return format_text(
                "(!) the name \"%s\" holds two single quotes in a row, which gnuplot cannot read "
                "back as a file name; choose another name\n",
                name->c_str());
        }
    }
    return {};
}

}  // namespace

OutputPlan plan_outputs(const RunConfig& config) {
    OutputPlan plan;
    plan.network = config.network_mode;
    plan.samples_file = config.samples_file;
    plan.spectrum_file = config.spectrum_file;
    plan.samples_base = file_base_name(config.samples_file);
    plan.spectrum_base = file_base_name(config.spectrum_file);
    plan.scripts = config.plot;
    plan.pictures = config.plot && config.gif_output;
    plan.gif_directory = config.gif_directory;
    // A network run draws its pictures' names from the base names, a single-station run from the
    // names as given.
    plan.spectrum_picture =
        picture_name(plan.gif_directory, plan.network ? plan.spectrum_base : plan.spectrum_file);
    plan.samples_picture =
        picture_name(plan.gif_directory, plan.network ? plan.samples_base : plan.samples_file);
    return plan;
}

void plan_stations(OutputPlan& plan, const std::vector<MacAddress>& stations) {
    // Clearing first makes a second call replace the stations rather than add to them.
    plan.stations.clear();
    for (const MacAddress& station : stations) {
        if (plan.network) {
            plan.stations.push_back({station, station_file_name(plan.samples_base, station),
                                     station_file_name(plan.spectrum_base, station)});
        } else {
            // In a single-station run every station gets the same -t and -f names.
            plan.stations.push_back({station, plan.samples_file, plan.spectrum_file});
        }
    }
}

std::string refusal_of_plan(const OutputPlan& plan) {
    // The name checks come first, so the comparison by identity only runs on names that are
    // non-empty, short enough and usable in a script.
    for (std::string (*check)(const OutputPlan&) :
         {refusal_of_empty_names, refusal_of_long_names, refusal_of_script_names}) {
        if (std::string refusal = check(plan); !refusal.empty()) {
            return refusal;
        }
    }
    return refusal_of_sharing(run_outputs(plan));
}

std::string refusal_of_station_files(const OutputPlan& plan) {
    std::vector<NamedOutput> outputs;
    for (const StationFiles& files : plan.stations) {
        // The station's address goes into each description so that a refusal names the station
        // whose file collides.
        const std::string mac = mac_text(files.station);
        outputs.push_back({"the samples of " + mac, files.samples});
        outputs.push_back({"the spectrum of " + mac, files.spectrum});
    }
    // Scripts and pictures join the list so that a station file landing on one of them is refused
    // too.
    add_plot_outputs(plan, outputs);
    return refusal_of_sharing(outputs);
}
