#include "report_plots.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "file_system.h"
#include "gnuplot_picture.h"
#include "output_target.h"
#include "printable_text.h"
#include "run_program.h"
#include "text_format.h"

namespace {

// gnuplot's terminal: PNG where it has one, else GIF. ARG1 is the picture
// path without its extension, ARG2 the title; "hushreport-picture:" with
// the picture's name is printed for the report to find.
const char* const kTerminal =
    "if (strstrt(' '.GPVAL_TERMINALS.' ', ' png ') > 0) {\n"
    "  set terminal png size 1000,620 noenhanced\n"
    "  picture = ARG1.'.png'\n"
    "} else {\n"
    "  set terminal gif size 1000,620 noenhanced\n"
    "  picture = ARG1.'.gif'\n"
    "}\n"
    "set output picture\n"
    "set title ARG2 noenhanced\n";

// A number as gnuplot reads it (no inf or nan in a datablock's plot).
std::string number(double value) {
    if (!std::isfinite(value)) {
        return "NaN";
    }
    return format_text("%.6f", value);
}

std::string spectrum_block(const std::string& name, const SpectrumRecord& record) {
    std::string block = "$" + name + " << EOD\n";
    for (const SpectrumPoint& point : record.points) {
        block += number(point.mhz) + " " + number(point.level) + "\n";
    }
    return block + "EOD\n";
}

std::string band_and_axes(const RecordReport& report) {
    std::string script = kTerminal;
    script += "set xlabel 'MHz'\nset ylabel 'dBm/Hz'\nset grid\nset key top right\n";
    script += "set offsets 0, 0, 3, 3\n";  // the mask line off the frame
    script += format_text(
        "set object 1 rectangle from %s, graph 0 to %s, graph 1 behind fillcolor rgb '#dde8f6' "
        "fillstyle solid 1.0 noborder\n",
        number(report.band_start_mhz).c_str(), number(report.band_end_mhz).c_str());
    const double low = report.offset_mhz;
    const double high = report.record->points.back().mhz;
    script += format_text("set xrange [%s:%s]\n", number(low).c_str(), number(high).c_str());
    // above half the sampling rate the lines mirror those below it
    if (report.half_sampling_mhz < high) {
        script += format_text(
            "set arrow from %s, graph 0 to %s, graph 1 nohead dashtype 2 linecolor rgb '#808080'\n"
            "set label 900 'mirror image' at %s, graph 0.04 offset 0.5,0 textcolor rgb '#808080'\n",
            number(report.half_sampling_mhz).c_str(), number(report.half_sampling_mhz).c_str(),
            number(report.half_sampling_mhz).c_str());
    }
    return script;
}

std::string interferer_labels(const RecordReport& report, int first_tag) {
    // in frequency order; a label near the one before it stands a line
    // higher, so that close interferers keep legible labels
    std::vector<Interferer> sorted = report.interferers;
    std::sort(sorted.begin(), sorted.end(),
              [](const Interferer& a, const Interferer& b) { return a.mhz < b.mhz; });
    const double span = report.record->points.back().mhz - report.offset_mhz;
    std::string script;
    int tag = first_tag;
    int stack = 0;
    double previous = -1e9;
    for (const Interferer& interferer : sorted) {
        stack = interferer.mhz - previous < span * 0.12 ? stack + 1 : 0;
        previous = interferer.mhz;
        const std::string kind = interferer.kind == InterfererClass::kIntermittent
                                     ? format_text(" intermittent %d/%d", interferer.present_blocks,
                                                   report.block_findings.blocks)
                                     : "";
        script +=
            format_text("set label %d '%.4f MHz%s' at %s,%s point pointtype 7 offset 0.8,%.1f\n",
                        tag++, interferer.mhz, kind.c_str(), number(interferer.mhz).c_str(),
                        number(interferer.level).c_str(), 0.8 + 1.2 * stack);
    }
    return script;
}

// The mask, over the band only.
std::string mask_block(const RecordReport& report) {
    return "$mask << EOD\n" + number(report.band_start_mhz) + " " + number(report.mask) + "\n" +
           number(report.band_end_mhz) + " " + number(report.mask) + "\nEOD\n";
}

// A picture name from a MAC text: its hexadecimal digits in colon groups
// joined by "-"; anything else in it becomes "_".
std::string station_name(const std::string& mac) {
    std::string name;
    for (char c : mac) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 &&
            static_cast<unsigned char>(c) < 0x80) {
            name += c;
        } else {
            name += c == ':' ? '-' : '_';
        }
    }
    return name.empty() ? std::string("station") : name.substr(0, 100);
}

class PictureWriter {
public:
    explicit PictureWriter(std::string directory) : directory_(std::move(directory)) {}

    // A name not yet used in this run.
    std::string unique(const std::string& base) {
        std::string name = base;
        for (int n = 2; !used_.insert(name).second; ++n) {
            name = base + "_" + std::to_string(n);
        }
        return name;
    }

    // Runs gnuplot on script in a private directory and puts the picture
    // it drew in place when it is whole; its name, or "" after a message.
    std::string draw(const std::string& name, const std::string& title, const std::string& script) {
        if (!started_) {
            return "";
        }
        const std::string base = join_path(directory_, name);
        for (const char* extension : {".png", ".gif"}) {
            const FileKind kind = entry_kind(base + extension);
            if (kind != FileKind::kMissing && kind != FileKind::kRegular) {
                std::fprintf(stderr,
                             "hushreport: picture %s%s not drawn: it is not a regular file\n",
                             printable_text(base).c_str(), extension);
                return "";
            }
        }
        // the script and the picture stay where only this run can reach
        // them until the picture is whole; no name of the user's is taken
        std::string problem;
        if (!workspace_.create(problem) || !workspace_.write("picture.gp", script)) {
            std::fprintf(stderr, "hushreport: no script could be written for %s (%s)\n",
                         printable_text(base).c_str(),
                         problem.empty() ? "no room in the temporary directory" : problem.c_str());
            return "";
        }
        const std::string drawn = workspace_.file("picture");
        std::fflush(stdout);
        const ProgramResult result =
            run_program({"gnuplot", "-c", workspace_.file("picture.gp"), drawn, title});
        if (!result.started) {
            std::fprintf(stderr, "hushreport: gnuplot could not be started (%s): no pictures\n",
                         result.error.c_str());
            started_ = false;
            return "";
        }
        for (const char* extension : {".png", ".gif"}) {
            if (result.exit_code != 0 || file_kind(drawn + extension) != FileKind::kRegular) {
                continue;
            }
            const PicturePlacing placing =
                place_picture(drawn + extension, base + extension, problem);
            std::error_code ignored;
            std::filesystem::remove(drawn + extension, ignored);
            if (placing != PicturePlacing::kPlaced) {
                std::fprintf(stderr, "hushreport: picture %s%s not made: %s\n",
                             printable_text(base).c_str(), extension,
                             picture_problem(placing, problem).c_str());
                return "";
            }
            // an older picture of the other kind must not pass for this one
            const std::string other = base + (extension == std::string(".png") ? ".gif" : ".png");
            if (entry_kind(other) == FileKind::kRegular) {
                std::filesystem::remove(other, ignored);
            }
            return base + extension;
        }
        std::fprintf(stderr, "hushreport: gnuplot could not draw %s (exit code %d)\n",
                     printable_text(base).c_str(), result.exit_code);
        return "";
    }

    bool started() const { return started_; }

private:
    std::string directory_;
    std::set<std::string> used_;
    PictureWorkspace workspace_;
    bool started_ = true;
};

std::string verdict_title(const RecordReport& report) {
    return format_text("%s  %s  margin %.1f dB  floor %.1f dBm/Hz  %s record %d",
                       report.record->header.mac.c_str(), verdict_name(report.verdict),
                       report.margin_db, report.floor, report.record->file.c_str(),
                       report.record->number);
}

// The highest and lowest level of each line over the blocks.
std::string hold_block(const RecordReport& report) {
    const BlockFindings& blocks = report.block_findings;
    std::string block = "$hold << EOD\n";
    for (std::size_t j = 0; j < report.record->points.size() && j < blocks.lines(); ++j) {
        block += number(report.record->points[j].mhz) + " " + number(blocks.max_level(j)) + " " +
                 number(blocks.min_level(j)) + "\n";
    }
    return block + "EOD\n";
}

std::string spectrum_script(const RecordReport& report) {
    std::string script = band_and_axes(report);
    script += interferer_labels(report, 1);
    script += spectrum_block("spectrum", *report.record);
    script += mask_block(report);
    const bool held = report.block_findings.blocks > 0;
    if (held) {
        script += hold_block(report);
    }
    script += "plot ";
    if (held) {
        script += format_text(
            "$hold using 1:2 with lines linewidth 0.6 linecolor rgb '#e39b3c' title 'max of %d "
            "blocks', $hold using 1:3 with lines linewidth 0.6 linecolor rgb '#6fae5f' title "
            "'min', ",
            report.block_findings.blocks);
    }
    script += format_text(
        "$spectrum using 1:2 with lines linecolor rgb '#1f4e9a' title '%s', $mask using 1:2 "
        "with lines linecolor rgb '#c0202a' linewidth 2 title 'mask'\n",
        held ? "average" : "noise");
    return script;
}

std::string waterfall_script(const std::vector<const RecordReport*>& records) {
    std::string script = kTerminal;
    script += "set xlabel 'MHz'\nset ylabel 'record'\nset cblabel 'dBm/Hz'\n";
    const int first = records.front()->record->number;
    const int last = records.back()->record->number;
    // whole records on the axis, at most about twenty labels of them
    script += format_text("set yrange [%d.5:%d.5]\nset ytics %d\n", first - 1, last,
                          std::max(1, (last - first + 1 + 19) / 20));
    script += format_text("set xrange [%s:%s]\n",
                          number(records.front()->record->points.front().mhz).c_str(),
                          number(records.front()->record->points.back().mhz).c_str());
    script += "set palette rgbformulae 22,13,-31\n";
    script += "$waterfall << EOD\n";
    for (const RecordReport* report : records) {
        for (const SpectrumPoint& point : report->record->points) {
            script += number(point.mhz) + " " + std::to_string(report->record->number) + " " +
                      number(point.level) + "\n";
        }
        script += "\n";
    }
    script += "EOD\n";
    script += "plot $waterfall using 1:2:3 with image notitle\n";
    return script;
}

std::string compare_script(const StationComparison& station) {
    const RecordReport& after = *station.after;
    std::string script = band_and_axes(after);
    script += interferer_labels(after, 1);
    script += spectrum_block("before", *station.before->record);
    script += spectrum_block("after", *after.record);
    script += mask_block(after);
    script +=
        "plot $before using 1:2 with lines linecolor rgb '#b0b0b0' title 'before', $after using "
        "1:2 with lines linecolor rgb '#1f4e9a' title 'after', $mask using 1:2 with lines "
        "linecolor rgb '#c0202a' linewidth 2 title 'mask'\n";
    return script;
}

// The picture directory, made when it is missing (its parent must be there).
bool usable_directory(const std::string& directory) {
    // made with its missing parents, as hushmeter -k makes its directory:
    // every link on the way looked at as the output files' links are
    if (!make_output_directory(directory)) {
        std::fprintf(stderr, "hushreport: the picture directory %s cannot be used: %s\n",
                     printable_text(directory).c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

bool draw_report_pictures(const std::string& directory, const std::vector<RecordReport>& reports,
                          std::vector<std::string>& pictures) {
    if (!usable_directory(directory)) {
        return false;
    }
    PictureWriter writer(directory);
    bool all_drawn = true;
    // the last record of each station, and the records of each file
    std::map<std::string, const RecordReport*> last;
    std::vector<std::string> order;
    std::map<std::string, std::vector<const RecordReport*>> by_file;
    std::vector<std::string> files;
    for (const RecordReport& report : reports) {
        if (!is_judged(report.verdict)) {
            continue;  // nothing of it can be drawn as a verdict
        }
        const std::string& mac = report.record->header.mac;
        if (last.find(mac) == last.end()) {
            order.push_back(mac);
        }
        last[mac] = &report;
        // a waterfall per station of a file (a file may hold several)
        const std::string key = report.record->file + '\n' + mac;
        auto& list = by_file[key];
        if (list.empty()) {
            files.push_back(key);
        }
        list.push_back(&report);
    }
    for (const std::string& mac : order) {
        const RecordReport& report = *last[mac];
        const std::string picture = writer.draw(writer.unique(station_name(mac)),
                                                verdict_title(report), spectrum_script(report));
        if (!picture.empty()) {
            pictures.push_back(picture);
        } else {
            all_drawn = false;
        }
    }
    for (const std::string& file : files) {
        const std::vector<const RecordReport*>& records = by_file[file];
        if (records.size() < 2) {
            continue;
        }
        const std::string& mac = records.front()->record->header.mac;
        const std::string title = format_text("%s  %zu records of %s", mac.c_str(), records.size(),
                                              records.front()->record->file.c_str());
        const std::string picture = writer.draw(writer.unique(station_name(mac) + "_waterfall"),
                                                title, waterfall_script(records));
        if (!picture.empty()) {
            pictures.push_back(picture);
        } else {
            all_drawn = false;
        }
    }
    return all_drawn && writer.started();
}

bool draw_compare_pictures(const std::string& directory,
                           const std::vector<StationComparison>& stations,
                           std::vector<std::string>& pictures) {
    if (!usable_directory(directory)) {
        return false;
    }
    PictureWriter writer(directory);
    bool all_drawn = true;
    for (const StationComparison& station : stations) {
        if (station.before == nullptr || station.after == nullptr ||
            !is_judged(station.before->verdict) || !is_judged(station.after->verdict)) {
            continue;
        }
        const std::string title = format_text(
            "%s  before %s (margin %.1f dB)  after %s (margin %.1f dB)", station.mac.c_str(),
            verdict_name(station.before->verdict), station.before->margin_db,
            verdict_name(station.after->verdict), station.after->margin_db);
        const std::string picture = writer.draw(
            writer.unique(station_name(station.mac) + "_compare"), title, compare_script(station));
        if (!picture.empty()) {
            pictures.push_back(picture);
        } else {
            all_drawn = false;
        }
    }
    return all_drawn && writer.started();
}
