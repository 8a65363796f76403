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
#include <optional>
#include <set>
#include <span>

#include "converter_offset.h"
#include "file_system.h"
#include "gnuplot_picture.h"
#include "interruption.h"
#include "output_target.h"
#include "picture_labels.h"
#include "printable_text.h"
#include "report_spool.h"
#include "report_text.h"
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

// The same picture as SVG, for the page (html_page.h): the same size and
// text, no mouse script (the page runs none).
const char* const kSvgTerminal =
    "set terminal svg size 1000,620 noenhanced dynamic font 'sans,12'\n"
    "set output ARG1.'.svg'\n"
    "set title ARG2 noenhanced\n";

const char* terminal_of(PictureKind kind) {
    return kind == PictureKind::kSvg ? kSvgTerminal : kTerminal;
}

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

// How a station's picture is laid out: what part of the axis it shows,
// the range of levels and where the interferers' labels stand.
struct PictureLayout {
    double low_mhz = 0;
    double high_mhz = 0;
    bool mirror_shown = false;
    double lowest = 0;                 // the lowest level drawn
    double highest = 0;                // the highest level drawn, the mask's included
    std::vector<Interferer> labelled;  // in frequency order
    std::vector<int> rows;             // each label's row above the curves
    std::size_t not_labelled = 0;      // interferers beyond the labels' room
};

// The fraction of the graph's height a row of labels takes, and of its
// width a character of a label (for the 1000x620 picture's font, with
// room to spare).
constexpr double kLabelRowHeight = 0.042;
constexpr double kLabelCharWidth = 0.0095;
// At most this many interferers get a label, the strongest.
constexpr std::size_t kMostLabels = 12;

std::string interferer_label_text(const Interferer& interferer, int blocks) {
    const std::string kind =
        interferer.kind == InterfererClass::kIntermittent
            ? format_text(" intermittent %d/%d", interferer.present_blocks, blocks)
            : "";
    return format_text("%.4f MHz%s", interferer.mhz, kind.c_str());
}

// The levels of the lines from low_mhz to high_mhz, the holds' and the
// mask's: the range the picture draws.
void level_range(const RecordReport& report, PictureLayout& layout) {
    bool any = false;
    const auto take = [&](double level) {
        if (!std::isfinite(level)) {
            return;
        }
        layout.lowest = any ? std::min(layout.lowest, level) : level;
        layout.highest = any ? std::max(layout.highest, level) : level;
        any = true;
    };
    const std::vector<SpectrumPoint>& points = report.record->points;
    const BlockFindings& blocks = report.block_findings;
    for (std::size_t j = 0; j < points.size(); ++j) {
        if (points[j].mhz > layout.high_mhz + 1e-6) {
            break;
        }
        take(points[j].level);
        if (j < blocks.lines()) {
            take(blocks.max_level(j));
            take(blocks.min_level(j));
        }
    }
    take(report.mask);
}

PictureLayout picture_layout(const RecordReport& report, bool mirror) {
    PictureLayout layout;
    layout.low_mhz = report.offset_mhz;
    layout.high_mhz = report.record->points.back().mhz;
    // above half the sampling rate the lines mirror those below it: shown
    // only when asked
    if (!mirror && report.half_sampling_mhz < layout.high_mhz) {
        layout.high_mhz = report.half_sampling_mhz;
    }
    layout.mirror_shown = report.half_sampling_mhz < layout.high_mhz;
    level_range(report, layout);

    std::vector<Interferer> strongest = report.interferers;
    std::sort(strongest.begin(), strongest.end(), [](const Interferer& a, const Interferer& b) {
        return a.level != b.level ? a.level > b.level : a.mhz < b.mhz;
    });
    if (strongest.size() > kMostLabels) {
        layout.not_labelled = strongest.size() - kMostLabels;
        strongest.resize(kMostLabels);
    }
    std::sort(strongest.begin(), strongest.end(),
              [](const Interferer& a, const Interferer& b) { return a.mhz < b.mhz; });
    const double span = std::max(layout.high_mhz - layout.low_mhz, 1e-6);
    std::vector<LabelSpan> spans;
    for (const Interferer& interferer : strongest) {
        const double from = (interferer.mhz - layout.low_mhz) / span;
        const std::string text = interferer_label_text(interferer, report.block_findings.blocks);
        spans.push_back({from, from + kLabelCharWidth * static_cast<double>(text.size() + 1)});
    }
    layout.rows = stack_labels(spans);
    layout.labelled = std::move(strongest);
    return layout;
}

// The labels' rows take the top of the graph, over every curve and the
// mask, so that no curve strikes through a label.
double label_room(const PictureLayout& layout) {
    const int rows =
        layout.rows.empty() ? 0 : *std::max_element(layout.rows.begin(), layout.rows.end()) + 1;
    return 0.03 + kLabelRowHeight * rows;
}

std::string band_and_axes(const RecordReport& report, const PictureLayout& layout,
                          PictureKind kind) {
    std::string script = terminal_of(kind);
    script += "set ylabel 'dBm/Hz'\nset grid\nset key below horizontal\n";
    if (!layout.mirror_shown && report.half_sampling_mhz < report.record->points.back().mhz) {
        script += format_text(
            "set xlabel 'MHz (up to half the sampling rate; the lines above %.1f MHz mirror "
            "these: --mirror draws them)'\n",
            report.half_sampling_mhz);
    } else {
        script += "set xlabel 'MHz'\n";
    }
    script += format_text(
        "set object 1 rectangle from %s, graph 0 to %s, graph 1 behind fillcolor rgb '#dde8f6' "
        "fillstyle solid 1.0 noborder\n",
        number(report.band_start_mhz).c_str(), number(report.band_end_mhz).c_str());
    // wideband regions over the mask, shaded over the band's colour
    int object = 2;
    for (const WidebandRegion& region : report.wideband) {
        script += format_text(
            "set object %d rectangle from %s, graph 0 to %s, graph 1 behind fillcolor rgb "
            "'#f6dcc0' fillstyle solid 1.0 noborder\n",
            object++, number(region.from_mhz).c_str(), number(region.to_mhz).c_str());
    }
    script += format_text("set xrange [%s:%s]\n", number(layout.low_mhz).c_str(),
                          number(layout.high_mhz).c_str());
    const double low = layout.lowest - 3;
    const double high = layout.highest + 3;
    const double top = low + (high - low) / (1 - label_room(layout));
    script += format_text("set yrange [%s:%s]\n", number(low).c_str(), number(top).c_str());
    if (layout.mirror_shown) {
        script += format_text(
            "set arrow from %s, graph 0 to %s, graph 1 nohead dashtype 2 linecolor rgb '#808080'\n"
            "set label 900 'mirror image' at %s, graph 0.04 offset 0.5,0 textcolor rgb '#808080'\n",
            number(report.half_sampling_mhz).c_str(), number(report.half_sampling_mhz).c_str(),
            number(report.half_sampling_mhz).c_str());
    }
    return script;
}

// Each labelled interferer: a point on it, a thin leader line up to its
// label's row and the label.
std::string interferer_labels(const RecordReport& report, const PictureLayout& layout,
                              int first_tag) {
    std::string script;
    int tag = first_tag;
    const double first_row = 1 - label_room(layout) + 0.03;
    for (std::size_t i = 0; i < layout.labelled.size(); ++i) {
        const Interferer& interferer = layout.labelled[i];
        const double row = first_row + kLabelRowHeight * layout.rows[i];
        const std::string mhz = number(interferer.mhz);
        script += format_text("set label %d '' at %s,%s point pointtype 7 pointsize 0.8\n", tag++,
                              mhz.c_str(), number(interferer.level).c_str());
        script += format_text(
            "set arrow from %s,%s to %s, graph %.4f nohead linewidth 0.5 linecolor rgb '#606060'\n",
            mhz.c_str(), number(interferer.level).c_str(), mhz.c_str(), row - 0.012);
        script +=
            format_text("set label %d '%s' at %s, graph %.4f left\n", tag++,
                        interferer_label_text(interferer, report.block_findings.blocks).c_str(),
                        mhz.c_str(), row);
    }
    if (layout.not_labelled > 0) {
        script += format_text(
            "set label %d '%zu weaker interferer%s not labelled: see the report' at graph 0.01, "
            "graph 0.97 left textcolor rgb '#606060'\n",
            tag++, layout.not_labelled, layout.not_labelled == 1 ? "" : "s");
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
        const std::optional<int> exit_code = gnuplot(script_file, drawn, title);
        if (!exit_code) {
            return "";
        }
        std::string problem;
        for (const char* extension : {".png", ".gif"}) {
            if (*exit_code != 0 || file_kind(drawn + extension) != FileKind::kRegular) {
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
                     printable_text(base).c_str(), *exit_code);
        return "";
    }

    // Runs gnuplot on script (one for the SVG terminal) in the private
    // directory and gives the picture's text, placed nowhere; "" after a
    // message naming the picture as what.
    std::string draw_svg(const std::string& what, const std::string& title,
                         const std::string& script) {
        if (!started_) {
            return "";
        }
        std::string problem;
        if (!workspace_.create(problem) || !workspace_.write("picture.gp", script)) {
            std::fprintf(stderr, "hushreport: no script could be written for %s (%s)\n",
                         printable_text(what).c_str(),
                         problem.empty() ? "no room in the temporary directory" : problem.c_str());
            return "";
        }
        const std::string drawn = workspace_.file("picture");
        const std::optional<int> exit_code = gnuplot(workspace_.file("picture.gp"), drawn, title);
        if (!exit_code) {
            return "";
        }
        std::string svg;
        const bool whole = *exit_code == 0 && read_svg(drawn + ".svg", svg);
        std::error_code ignored;
        std::filesystem::remove(drawn + ".svg", ignored);
        if (!whole) {
            std::fprintf(stderr, "hushreport: gnuplot could not draw %s (exit code %d)\n",
                         printable_text(what).c_str(), *exit_code);
            return "";
        }
        return svg;
    }

    // The private directory, made when it is first needed; false with
    // problem set when it cannot be.
    bool workspace(std::string& problem) { return workspace_.create(problem); }
    std::string workspace_file(const std::string& name) const { return workspace_.file(name); }

    bool started() const { return started_; }

private:
    // Runs gnuplot on a script of the private directory; its exit code, or
    // none when it could not be started (said) or the run is stopping:
    // nothing more is drawn then.
    std::optional<int> gnuplot(const std::string& script_file, const std::string& drawn,
                               const std::string& title) {
        if (interruption_signal() != 0) {
            started_ = false;  // a run that is stopping draws nothing more
            return std::nullopt;
        }
        std::fflush(stdout);
        const ProgramResult result = run_program({"gnuplot", "-c", script_file, drawn, title});
        if (result.interrupted || interruption_signal() != 0) {
            // gnuplot was ended: nothing it drew is used
            started_ = false;
            return std::nullopt;
        }
        if (!result.started) {
            std::fprintf(stderr, "hushreport: gnuplot could not be started (%s): no pictures\n",
                         result.error.c_str());
            started_ = false;
            return std::nullopt;
        }
        return result.exit_code;
    }

    // An SVG picture read whole: it ends with its closing tag (one cut off
    // by a full disk or a killed gnuplot does not).
    static bool read_svg(const std::string& path, std::string& svg) {
        constexpr std::size_t kLargest = std::size_t{16} << 20;  // far beyond any picture
        std::vector<char> piece(1 << 16);
        const bool read = read_regular_file(
            path, [&] { return std::span<char>(piece); },
            [&](std::size_t n) {
                svg.append(piece.data(), n);
                return svg.size() <= kLargest;
            });
        const std::size_t end = svg.find_last_not_of(" \t\r\n");
        return read && end != std::string::npos &&
               std::string_view(svg).substr(0, end + 1).ends_with("</svg>");
    }

    std::string directory_;
    std::set<std::string> used_;
    PictureWorkspace workspace_;
    bool started_ = true;
};

// Text of the report for a script's quoted string: no quote of its own
// and nothing gnuplot would read as a control.
std::string script_text(const std::string& text) {
    std::string quoted;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        quoted += c == '\'' ? '"' : (byte < 0x20 || byte >= 0x7f) ? '?' : c;
    }
    return quoted;
}

// Why the record has its verdict, and what its blocks showed that the
// average does not, one line each, as the table says it.
std::vector<std::string> picture_reasons(const RecordReport& report) {
    std::vector<std::string> reasons;
    if (!report.above_mask.empty()) {
        std::vector<FrequencyRange> first(
            report.above_mask.begin(),
            report.above_mask.begin() +
                static_cast<std::ptrdiff_t>(std::min<std::size_t>(report.above_mask.size(), 4)));
        reasons.push_back("above the mask: " + ranges_text(first, ", ") +
                          (report.above_mask.size() > first.size() ? ", ..." : "") + " MHz");
    }
    if (!report.reason.empty()) {
        reasons.push_back(report.reason);
    }
    for (const WidebandRegion& region : report.wideband) {
        reasons.push_back(format_text(
            "wideband %s-%s MHz, %s dB over the mask", text_mhz(region.from_mhz).c_str(),
            text_mhz(region.to_mhz).c_str(), text_delta(region.over_mask_db).c_str()));
    }
    if (report.large_converter_offset) {
        reasons.push_back(large_offset_text(report.converter_offset_lsb));
    }
    const BlockFindings& blocks = report.block_findings;
    if (!blocks.burst_blocks.empty()) {
        reasons.push_back(
            impulsive_text(blocks) +
            format_text(", %s dBm/Hz over the band", text_db(blocks.burst_level).c_str()));
    }
    for (const Interferer& interferer : report.interferers) {
        if (interferer.kind == InterfererClass::kIntermittent) {
            reasons.push_back(text_mhz(interferer.mhz) + " MHz " +
                              class_text(interferer, blocks.blocks));
        }
    }
    constexpr std::size_t kMostReasons = 5;
    if (reasons.size() > kMostReasons) {
        const std::size_t more = reasons.size() - (kMostReasons - 1);
        reasons.resize(kMostReasons - 1);
        reasons.push_back(format_text("%zu more findings: see the report", more));
    }
    return reasons;
}

// The reasons between the title and the graph, one line each.
std::string reasons_script(const std::vector<std::string>& reasons) {
    if (reasons.empty()) {
        return {};
    }
    // the title stands over them
    std::string script = format_text("set tmargin %zu\nset title offset 0,%zu\n",
                                     3 + reasons.size(), reasons.size());
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        script += format_text("set label %zu '%s' at graph 0, graph 1 offset 0,%.1f left\n",
                              800 + i, script_text(reasons[i]).c_str(),
                              static_cast<double>(reasons.size() - i) - 0.4);
    }
    return script;
}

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

std::string spectrum_script(const RecordReport& report, bool mirror, PictureKind kind) {
    const PictureLayout layout = picture_layout(report, mirror);
    std::string script = band_and_axes(report, layout, kind);
    script += interferer_labels(report, layout, 1);
    script += reasons_script(picture_reasons(report));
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

std::string compare_script(const StationComparison& station, bool mirror, PictureKind kind) {
    const RecordReport& after = *station.after;
    PictureLayout layout = picture_layout(after, mirror);
    PictureLayout before = picture_layout(*station.before, mirror);
    layout.lowest = std::min(layout.lowest, before.lowest);
    layout.highest = std::max(layout.highest, before.highest);
    std::string script = band_and_axes(after, layout, kind);
    script += interferer_labels(after, layout, 1);
    script += spectrum_block("before", *station.before->record);
    script += spectrum_block("after", *after.record);
    script += mask_block(after);
    script +=
        "plot $before using 1:2 with lines linecolor rgb '#b0b0b0' title 'before', $after using "
        "1:2 with lines linecolor rgb '#1f4e9a' title 'after', $mask using 1:2 with lines "
        "linecolor rgb '#c0202a' linewidth 2 title 'mask'\n";
    return script;
}

std::string compare_title(const StationComparison& station) {
    return format_text("%s  before %s (margin %.1f dB)  after %s (margin %.1f dB)",
                       station.mac.c_str(), verdict_name(station.before->verdict),
                       station.before->margin_db, verdict_name(station.after->verdict),
                       station.after->margin_db);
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
    State(std::string picture_directory, bool mirror_half)
        : directory(std::move(picture_directory)), mirror(mirror_half), writer(directory) {}

    std::string directory;
    bool mirror = false;
    PictureWriter writer;
    std::vector<WaterfallGroup> groups;  // of the file being read
    std::vector<WaitingWaterfall> waiting;
};

ReportPictures::ReportPictures(std::string directory, bool mirror)
    : state_(std::make_unique<State>(std::move(directory), mirror)) {}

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
    const double last = report.record->points.back().mhz;
    group->drawn.push_back({group->rows->size(), report.record->number,
                            report.record->points.front().mhz,
                            state_->mirror ? last : std::min(last, report.half_sampling_mhz)});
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
                         spectrum_script(*report, state_->mirror, PictureKind::kRaster)));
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
                           std::vector<std::string>& pictures, bool mirror) {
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
        const std::string picture = writer.draw(
            writer.unique(station_name(station.mac) + "_compare"), compare_title(station),
            compare_script(station, mirror, PictureKind::kRaster));
        if (!picture.empty()) {
            pictures.push_back(picture);
        } else {
            all_drawn = false;
        }
    }
    return all_drawn && writer.started();
}

bool draw_station_svgs(const std::vector<const RecordReport*>& stations, bool mirror,
                       std::vector<std::string>& svgs) {
    // a private directory, and nothing placed: no directory of the user's
    PictureWriter writer("");
    bool all_drawn = true;
    for (const RecordReport* report : stations) {
        const std::string what = "the picture of " + report->record->header.mac;
        svgs.push_back(writer.draw_svg(what, verdict_title(*report),
                                       spectrum_script(*report, mirror, PictureKind::kSvg)));
        all_drawn = all_drawn && !svgs.back().empty();
    }
    return all_drawn && writer.started();
}

bool draw_compare_svgs(const std::vector<StationComparison>& stations, bool mirror,
                       std::vector<std::string>& svgs) {
    PictureWriter writer("");
    bool all_drawn = true;
    for (const StationComparison& station : stations) {
        if (!station.compared) {
            svgs.emplace_back();  // nothing to draw of both
            continue;
        }
        svgs.push_back(writer.draw_svg("the picture of " + station.mac, compare_title(station),
                                       compare_script(station, mirror, PictureKind::kSvg)));
        all_drawn = all_drawn && !svgs.back().empty();
    }
    return all_drawn && writer.started();
}
