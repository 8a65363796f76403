#include "report_plots.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "file_system.h"
#include "gnuplot_picture.h"
#include "interruption.h"
#include "output_target.h"
#include "printable_text.h"
#include "report_spool.h"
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
        // the script and the picture stay where only this run can reach
        // them until the picture is whole; no name of the user's is taken
        std::string problem;
        if (!workspace_.create(problem) || !workspace_.write("picture.gp", script)) {
            std::fprintf(stderr, "hushreport: no script could be written for %s (%s)\n",
                         printable_text(join_path(directory_, name)).c_str(),
                         problem.empty() ? "no room in the temporary directory" : problem.c_str());
            return "";
        }
        return draw_script(name, title, workspace_.file("picture.gp"));
    }

    // The same with a script already in the private directory (script_file).
    std::string draw_script(const std::string& name, const std::string& title,
                            const std::string& script_file) {
        if (interruption_signal() != 0) {
            started_ = false;  // a run that is stopping draws nothing more
        }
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
        const std::string drawn = workspace_.file("picture");
        std::fflush(stdout);
        const ProgramResult result = run_program({"gnuplot", "-c", script_file, drawn, title});
        if (result.interrupted || interruption_signal() != 0) {
            // gnuplot was ended: nothing it drew is put in place
            started_ = false;
            return "";
        }
        if (!result.started) {
            std::fprintf(stderr, "hushreport: gnuplot could not be started (%s): no pictures\n",
                         result.error.c_str());
            started_ = false;
            return "";
        }
        std::string problem;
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

    // The private directory, made when it is first needed; false with
    // problem set when it cannot be.
    bool workspace(std::string& problem) { return workspace_.create(problem); }
    std::string workspace_file(const std::string& name) const { return workspace_.file(name); }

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

// A waterfall's rows of one record: frequency, record number, level.
std::string waterfall_rows(const RecordReport& report) {
    std::string rows;
    const std::string number_text = " " + std::to_string(report.record->number) + " ";
    for (const SpectrumPoint& point : report.record->points) {
        rows += number(point.mhz) + number_text + number(point.level) + "\n";
    }
    return rows + "\n";
}

// One record of a waterfall as the picture needs it.
struct WaterfallRow {
    std::uint64_t at = 0;  // where its rows start in the group's spool
    int number = 0;
    double first_mhz = 0;
    double last_mhz = 0;
};

// The waterfall of one station's records in one file, as they are read:
// their rows wait in a spool, and the last kWaterfallRecords records are
// drawn.
struct WaterfallGroup {
    std::string file;
    std::string mac;
    std::size_t records = 0;
    std::deque<WaterfallRow> drawn;
    std::unique_ptr<Spool> rows = std::make_unique<Spool>();
};

// Once the rows of records no longer drawn outweigh those drawn, the rows
// drawn move to a spool of their own: the spool of a file of any number of
// records holds the rows of at most twice the records drawn.
void drop_rows_not_drawn(WaterfallGroup& group) {
    const std::uint64_t dropped = group.drawn.front().at;
    if (dropped < group.rows->size() - dropped) {
        return;
    }
    auto rows = std::make_unique<Spool>();
    std::string piece(std::size_t{64} << 10, '\0');
    for (std::uint64_t at = dropped; at < group.rows->size();) {
        const auto size = static_cast<std::size_t>(
            std::min<std::uint64_t>(piece.size(), group.rows->size() - at));
        if (!group.rows->read_at(at, {piece.data(), size}) ||
            !rows->append(std::string_view(piece.data(), size))) {
            return;  // the old spool stays, and tells its problem
        }
        at += size;
    }
    for (WaterfallRow& row : group.drawn) {
        row.at -= dropped;
    }
    group.rows = std::move(rows);
}

// The script of a waterfall before and after its rows.
std::pair<std::string, std::string> waterfall_script(const WaterfallGroup& group) {
    std::string script = kTerminal;
    script += "set xlabel 'MHz'\nset ylabel 'record'\nset cblabel 'dBm/Hz'\n";
    const int first = group.drawn.front().number;
    const int last = group.drawn.back().number;
    // whole records on the axis, at most about twenty labels of them
    script += format_text("set yrange [%d.5:%d.5]\nset ytics %d\n", first - 1, last,
                          std::max(1, (last - first + 1 + 19) / 20));
    script += format_text("set xrange [%s:%s]\n", number(group.drawn.front().first_mhz).c_str(),
                          number(group.drawn.front().last_mhz).c_str());
    script += "set palette rgbformulae 22,13,-31\n";
    script += "$waterfall << EOD\n";
    return {script, "EOD\nplot $waterfall using 1:2:3 with image notitle\n"};
}

std::string waterfall_title(const WaterfallGroup& group) {
    if (group.records > group.drawn.size()) {
        return format_text("%s  the last %zu of %zu records of %s", group.mac.c_str(),
                           group.drawn.size(), group.records, group.file.c_str());
    }
    return format_text("%s  %zu records of %s", group.mac.c_str(), group.records,
                       group.file.c_str());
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

// A waterfall waiting to be drawn: its script in the private directory,
// or why none could be written.
struct WaitingWaterfall {
    std::string mac;
    std::string title;
    std::string script_file;
    std::string problem;
};

struct ReportPictures::State {
    explicit State(std::string picture_directory)
        : directory(std::move(picture_directory)), writer(directory) {}

    std::string directory;
    PictureWriter writer;
    std::vector<WaterfallGroup> groups;  // of the file being read
    std::vector<WaitingWaterfall> waiting;
};

ReportPictures::ReportPictures(std::string directory)
    : state_(std::make_unique<State>(std::move(directory))) {}

ReportPictures::~ReportPictures() = default;

void ReportPictures::add_record(const RecordReport& report) {
    if (!is_judged(report.verdict) || report.record == nullptr) {
        return;  // nothing of it can be drawn as a verdict
    }
    std::vector<WaterfallGroup>& groups = state_->groups;
    const std::string& mac = report.record->header.mac;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const WaterfallGroup& g) {
        return g.mac == mac && g.file == report.record->file;
    });
    if (group == groups.end()) {
        groups.push_back({report.record->file, mac, 0, {}, std::make_unique<Spool>()});
        group = groups.end() - 1;
    }
    ++group->records;
    group->drawn.push_back({group->rows->size(), report.record->number,
                            report.record->points.front().mhz, report.record->points.back().mhz});
    if (group->drawn.size() > kWaterfallRecords) {
        group->drawn.pop_front();
        drop_rows_not_drawn(*group);
    }
    group->rows->append(waterfall_rows(report));
}

void ReportPictures::end_file() {
    for (WaterfallGroup& group : state_->groups) {
        if (group.records < 2) {
            continue;
        }
        WaitingWaterfall waterfall{group.mac, waterfall_title(group), "", ""};
        const auto [head, tail] = waterfall_script(group);
        const std::string name = format_text("waterfall-%zu.gp", state_->waiting.size() + 1);
        OutputTarget output;
        if (!state_->writer.workspace(waterfall.problem)) {
            // said when it would have been drawn
        } else if (open_output(state_->writer.workspace_file(name), false, output) !=
                   OutputOpening::kOpened) {
            waterfall.problem = std::strerror(errno);
        } else {
            std::fwrite(head.data(), 1, head.size(), output.stream);
            const bool rows_read = group.rows->copy_to(output.stream, group.drawn.front().at);
            std::fwrite(tail.data(), 1, tail.size(), output.stream);
            if (!rows_read || std::ferror(output.stream) != 0) {
                waterfall.problem =
                    rows_read ? "no room in the temporary directory" : group.rows->problem();
                discard_output(output);
            } else if (!complete_output(output)) {
                waterfall.problem = "no room in the temporary directory";
            } else {
                waterfall.script_file = state_->writer.workspace_file(name);
            }
        }
        state_->waiting.push_back(std::move(waterfall));
    }
    state_->groups.clear();
}

void ReportPictures::start_over() {
    state_->groups.clear();
    state_->waiting.clear();
}

bool ReportPictures::draw(const std::vector<const RecordReport*>& stations,
                          std::vector<std::string>& pictures) {
    end_file();
    if (!usable_directory(state_->directory)) {
        return false;
    }
    PictureWriter& writer = state_->writer;
    bool all_drawn = true;
    const auto made = [&](const std::string& picture) {
        if (!picture.empty()) {
            pictures.push_back(picture);
        } else {
            all_drawn = false;
        }
    };
    for (const RecordReport* report : stations) {
        const std::string& mac = report->record->header.mac;
        made(writer.draw(writer.unique(station_name(mac)), verdict_title(*report),
                         spectrum_script(*report)));
    }
    for (const WaitingWaterfall& waterfall : state_->waiting) {
        const std::string name = writer.unique(station_name(waterfall.mac) + "_waterfall");
        if (waterfall.script_file.empty()) {
            if (writer.started()) {
                std::fprintf(stderr, "hushreport: no script could be written for %s (%s)\n",
                             printable_text(join_path(state_->directory, name)).c_str(),
                             waterfall.problem.c_str());
            }
            made("");
            continue;
        }
        made(writer.draw_script(name, waterfall.title, waterfall.script_file));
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
