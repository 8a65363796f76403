// The report as CSV for scripts (report_writer.h): one row per record, per
// interferer, per judged line or per station an interferer of the network
// is seen at; or per station of two visits compared. Each kind's columns
// are declared once, as a table of names and how each row's value is
// found, from which both the header and the rows are written.
#include <array>
#include <cmath>
#include <set>

#include "network_interferers.h"
#include "printable_text.h"
#include "report_spool.h"
#include "report_text.h"
#include "report_writer.h"
#include "tagged_lines.h"
#include "text_format.h"

namespace {

// A field for a CSV line: control characters and bytes that are not UTF-8
// written as \xHH, as in the table; quoted when it holds a comma or a
// quote, its quotes doubled.
std::string csv_field(const std::string& text) {
    // The text is made printable first, so the comma and quote test and the quoting both work on
    // the escaped form; with neither present the field is returned as it stands, so plain "abc"
    // stays unquoted.
    std::string shown = utf8_printable_text(text);
    if (shown.find_first_of(",\"") == std::string::npos) {
        return shown;
    }
    std::string quoted = "\"";
    // Each quote is written twice, so a"b,c becomes "a""b,c" with the outer quotes added around
    // it.
    for (char c : shown) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// A column of the rows of type Row: its name in the header, its value in
// a row. for_files: filled in too for a file that gave no record (the
// records' rows only); the others are left empty then.
template <typename Row>
struct CsvColumn {
    const char* name;
    // A plain function pointer, so each table entry must be a lambda with no captures, which
    // converts to it.
    std::string (*value)(const Row& row);
    // In kRecordColumns only file, verdict and reason set this; every other column of any table
    // keeps the default.
    bool for_files = false;
};

// N must equal the number of entries listed in a table: a std::array given fewer initializers
// leaves the trailing columns with a null name and a null value, which the header and row writers
// would then use.
template <typename Row, std::size_t N>
using CsvColumns = std::array<CsvColumn<Row>, N>;

template <typename Row, std::size_t N>
std::string csv_header(const CsvColumns<Row, N>& columns) {
    // Names are joined as given, without csv_field, so a column name must hold no comma or quote;
    // {"file","record"} gives "file,record\n".
    std::string line;
    for (const CsvColumn<Row>& column : columns) {
        line += (line.empty() ? "" : ",") + std::string(column.name);
    }
    return line + "\n";
}

// with_record false: only the columns for files are filled in
template <typename Row, std::size_t N>
std::string csv_line(const CsvColumns<Row, N>& columns, const Row& row, bool with_record = true) {
    // A comma goes before every column but the first, filled or not, so each row has as many
    // fields as the header; a 36-column row always holds 35 commas.
    std::string line;
    bool first = true;
    for (const CsvColumn<Row>& column : columns) {
        if (!first) {
            line += ',';
        }
        first = false;
        // Skipping the call matters: most record columns dereference r.record, which is null for a
        // file that gave no record, so only the for_files columns may run then.
        if (with_record || column.for_files) {
            line += column.value(row);
        }
    }
    return line + "\n";
}

// Two decimals, so -98.456 becomes "-98.46".
std::string level_text(double value) {
    return format_text("%.2f", value);
}

// The class-dependent columns (class, present_blocks, blocks) are left empty for an interferer
// whose class is unknown.
bool known(const Interferer& interferer) {
    return interferer.kind != InterfererClass::kUnknown;
}

// Joined with ';' rather than ',', so the list never forces the field to be quoted.
std::string mhz_list(const std::vector<Interferer>& interferers) {
    std::string list;
    for (const Interferer& interferer : interferers) {
        list += (list.empty() ? "" : ";") + text_mhz(interferer.mhz);
    }
    return list;
}

// --- a row per record

bool judged(const RecordReport& report) {
    return is_judged(report.verdict);
}

// A figure of a judged record, to a hundredth; empty for the others.
std::string figure(const RecordReport& report, double value) {
    return judged(report) ? level_text(value) : std::string();
}

// The hints are joined with " | "; the column passes the joined text through csv_field, since a
// hint's text may hold commas or quotes.
std::string hints_text(const RecordReport& report) {
    std::string hints;
    for (const SourceHint& hint : report.hints) {
        hints += (hints.empty() ? "" : " | ") + hint.text;
    }
    return hints;
}

using Record = RecordReport;

// "20.0000-24.0000;30.0000-31.5000"
std::string wideband_text(const RecordReport& report) {
    // Each wideband region becomes a from-to range, written by ranges_text with ';' between
    // ranges.
    std::vector<FrequencyRange> spans;
    for (const WidebandRegion& region : report.wideband) {
        spans.push_back({region.from_mhz, region.to_mhz});
    }
    return ranges_text(spans, ";");
}

// The order of the entries is the order of the header and of every row; most figures go through
// judged() or figure() so that a record without a verdict that counts as judged leaves them empty,
// while the mask is always written.
const CsvColumns<Record, 36> kRecordColumns = {{
    {"file", [](const Record& r) { return csv_field(r.file); }, true},
    {"record", [](const Record& r) { return std::to_string(r.number); }},
    {"mac", [](const Record& r) { return csv_field(r.record->header.mac); }},
    {"chip_id", [](const Record& r) { return std::to_string(r.record->header.chip_id); }},
    {"chip_name", [](const Record& r) { return r.chip_name; }},
    {"version", [](const Record& r) { return csv_field(r.record->header.version); }},
    {"hw_cfg", [](const Record& r) { return std::to_string(r.record->header.hw_cfg); }},
    {"hw_str", [](const Record& r) { return csv_field(r.hw_str); }},
    {"calibrated", [](const Record& r) { return std::string(r.calibrated ? "yes" : "no"); }},
    {"offset_mhz", [](const Record& r) { return format_text("%g", r.offset_mhz); }},
    {"band_start_mhz", [](const Record& r) { return format_text("%g", r.band_start_mhz); }},
    {"band_end_mhz", [](const Record& r) { return format_text("%g", r.band_end_mhz); }},
    {"judged_from_mhz",
     [](const Record& r) { return judged(r) ? format_text("%g", r.judged_from_mhz) : ""; }},
    {"judged_to_mhz",
     [](const Record& r) { return judged(r) ? format_text("%g", r.judged_to_mhz) : ""; }},
    {"mask_dbm_hz", [](const Record& r) { return level_text(r.mask); }},
    {"floor_dbm_hz", [](const Record& r) { return figure(r, r.floor); }},
    {"floor_uncertainty_db",
     [](const Record& r) {
         // Empty when the uncertainty is NaN or infinite, as well as when the record is not
         // judged.
         return std::isfinite(r.floor_uncertainty_db) ? figure(r, r.floor_uncertainty_db) : "";
     }},
    {"power_dbm", [](const Record& r) { return figure(r, r.power_dbm); }},
    {"peak_dbm_hz", [](const Record& r) { return figure(r, r.peak); }},
    {"peak_mhz", [](const Record& r) { return judged(r) ? text_mhz(r.peak_mhz) : ""; }},
    {"margin_db", [](const Record& r) { return figure(r, r.margin_db); }},
    {"chance_over_mask_db", [](const Record& r) { return figure(r, r.chance_over_mask_db); }},
    {"averages_from",
     [](const Record& r) {
         // The name of where the averages came from is written only for a judged record.
         return std::string(judged(r) ? averages_from_name(r.averages_from) : "");
     }},
    {"blocks",
     [](const Record& r) { return judged(r) && r.blocks > 0 ? std::to_string(r.blocks) : ""; }},
    {"verdict", [](const Record& r) { return std::string(verdict_name(r.verdict)); }, true},
    {"reason", [](const Record& r) { return csv_field(r.reason); }, true},
    {"interferers",
     [](const Record& r) { return judged(r) ? std::to_string(r.interferers.size()) : ""; }},
    {"interferer_mhz", [](const Record& r) { return mhz_list(r.interferers); }},
    {"above_mask_mhz", [](const Record& r) { return ranges_text(r.above_mask, ";"); }},
    {"clipped", [](const Record& r) { return clipped_text(r); }},
    {"blocks_looked_at",
     [](const Record& r) {
         // Written whenever blocks were looked at, judged or not, unlike burst_blocks, which also
         // needs a judged record.
         const int blocks = r.block_findings.blocks;
         return blocks > 0 ? std::to_string(blocks) : "";
     }},
    {"burst_blocks",
     [](const Record& r) {
         const BlockFindings& blocks = r.block_findings;
         return judged(r) && blocks.blocks > 0 ? std::to_string(blocks.burst_blocks.size()) : "";
     }},
    {"burst_over_median_db",
     [](const Record& r) {
         const BlockFindings& blocks = r.block_findings;
         // Empty when no block was a burst, whatever burst_db holds.
         return blocks.burst_blocks.empty() ? "" : level_text(blocks.burst_db);
     }},
    {"hints", [](const Record& r) { return csv_field(hints_text(r)); }},
    {"wideband_mhz", [](const Record& r) { return wideband_text(r); }},
    {"converter_offset_lsb", [](const Record& r) { return figure(r, r.converter_offset_lsb); }},
}};

// --- a row per interferer of a record

struct InterfererRow {
    // References only: each row is built and written inside add_record while the report it points
    // into is alive.
    const RecordReport& report;
    const Interferer& interferer;
};
using Seen = InterfererRow;

// The mac here comes from the report itself, not from its record's header as in the records' rows.
const CsvColumns<Seen, 14> kInterfererColumns = {{
    {"file", [](const Seen& s) { return csv_field(s.report.file); }},
    {"record", [](const Seen& s) { return std::to_string(s.report.number); }},
    {"mac", [](const Seen& s) { return csv_field(s.report.mac); }},
    {"interferer_mhz", [](const Seen& s) { return text_mhz(s.interferer.mhz); }},
    {"mirror_mhz",
     [](const Seen& s) {
         // Empty when the interferer has no mirror frequency.
         return s.interferer.mirror_mhz ? text_mhz(*s.interferer.mirror_mhz) : "";
     }},
    {"level_dbm_hz", [](const Seen& s) { return level_text(s.interferer.level); }},
    {"power_dbm", [](const Seen& s) { return level_text(s.interferer.power_dbm); }},
    {"height_db", [](const Seen& s) { return level_text(s.interferer.height_db); }},
    {"above_mask",
     [](const Seen& s) { return std::string(s.interferer.above_mask ? "yes" : "no"); }},
    {"class",
     [](const Seen& s) {
         return std::string(known(s.interferer) ? interferer_class_name(s.interferer.kind) : "");
     }},
    {"present_blocks",
     [](const Seen& s) {
         return known(s.interferer) ? std::to_string(s.interferer.present_blocks) : "";
     }},
    {"blocks",
     [](const Seen& s) {
         // The record's count of blocks looked at, so a row showing present_blocks 7 beside blocks
         // 10 means present in 7 of the 10 blocks.
         return known(s.interferer) ? std::to_string(s.report.block_findings.blocks) : "";
     }},
    {"present_level_dbm_hz",
     [](const Seen& s) {
         return s.interferer.present_level ? level_text(*s.interferer.present_level) : "";
     }},
    {"radio_band", [](const Seen& s) { return csv_field(s.interferer.radio_band); }},
}};

// --- a row per judged line of a record

struct LineRow {
    const RecordReport& report;
    // An index into the record's points, taken from judged_line_range by add_record.
    std::size_t line;  // in its record's points
    const SpectrumPoint& point() const { return report.record->points[line]; }
    // The per-line maximum and minimum come from the block findings, so they are written only when
    // blocks were looked at.
    bool held() const { return report.block_findings.blocks > 0; }
};

const CsvColumns<LineRow, 8> kLineColumns = {{
    {"file", [](const LineRow& l) { return csv_field(l.report.file); }},
    {"record", [](const LineRow& l) { return std::to_string(l.report.number); }},
    {"mac", [](const LineRow& l) { return csv_field(l.report.mac); }},
    {"mhz", [](const LineRow& l) { return text_mhz(l.point().mhz); }},
    {"average_dbm_hz", [](const LineRow& l) { return level_text(l.point().level); }},
    {"max_dbm_hz",
     [](const LineRow& l) {
         return l.held() ? level_text(l.report.block_findings.max_level(l.line)) : "";
     }},
    {"min_dbm_hz",
     [](const LineRow& l) {
         return l.held() ? level_text(l.report.block_findings.min_level(l.line)) : "";
     }},
    {"mask_dbm_hz", [](const LineRow& l) { return level_text(l.report.mask); }},
}};

// --- a row per station an interferer of the network is seen at

struct NetworkRow {
    // One row per sighting; the group's columns repeat on every row of that group.
    const NetworkView& view;
    const NetworkInterferer& group;
    const NetworkSighting& sighting;
    // Dereferences the sighting's interferer, which must be set for every sighting in the view.
    const Interferer& interferer() const { return *sighting.interferer; }
};
using Net = NetworkRow;

// The group's own figures fill the first six columns and the last two; the seven in between
// describe the interferer as seen at the one station of the row.
const CsvColumns<Net, 15> kNetworkColumns = {{
    {"interferer_mhz", [](const Net& n) { return text_mhz(n.group.mhz); }},
    {"scope", [](const Net& n) { return std::string(n.group.scope_name()); }},
    {"stations_seen", [](const Net& n) { return std::to_string(n.group.sightings.size()); }},
    {"stations", [](const Net& n) { return std::to_string(n.view.stations.size()); }},
    {"class",
     [](const Net& n) {
         return std::string(
             n.group.kind != InterfererClass::kUnknown ? interferer_class_name(n.group.kind) : "");
     }},
    {"radio_band", [](const Net& n) { return csv_field(n.group.radio_band); }},
    {"mac", [](const Net& n) { return csv_field(n.sighting.report->mac); }},
    {"mhz", [](const Net& n) { return text_mhz(n.interferer().mhz); }},
    {"level_dbm_hz", [](const Net& n) { return level_text(n.interferer().level); }},
    {"height_db", [](const Net& n) { return level_text(n.interferer().height_db); }},
    {"station_class",
     [](const Net& n) {
         return std::string(known(n.interferer()) ? interferer_class_name(n.interferer().kind)
                                                  : "");
     }},
    {"present_blocks",
     [](const Net& n) {
         return known(n.interferer()) ? std::to_string(n.interferer().present_blocks) : "";
     }},
    {"blocks",
     [](const Net& n) {
         return known(n.interferer()) ? std::to_string(n.sighting.report->block_findings.blocks)
                                      : "";
     }},
    {"comb_mhz",
     [](const Net& n) {
         // Three decimals of the comb's fundamental; both comb columns are empty when the group
         // has no comb.
         return n.group.comb != nullptr ? format_text("%.3f", n.group.comb->fundamental_mhz) : "";
     }},
    {"comb_lines",
     [](const Net& n) {
         return n.group.comb != nullptr ? std::to_string(n.group.comb->lines_mhz.size()) : "";
     }},
}};

// --- a row per station of two visits compared

using Station = StationComparison;

// A template over a pointer to a double member of RecordReport, so one function serves the floor,
// power and margin columns; empty when there is no BEFORE record or it was not judged.
template <double RecordReport::*member>
std::string before_figure(const Station& s) {
    const bool shown = s.before != nullptr && is_judged(s.before->verdict);
    return shown ? level_text(s.before->*member) : "";
}

template <double RecordReport::*member>
std::string after_figure(const Station& s) {
    const bool shown = s.after != nullptr && is_judged(s.after->verdict);
    return shown ? level_text(s.after->*member) : "";
}

template <double RecordReport::*member>
std::string change_figure(const Station& s) {
    // Only the compared flag is tested, and both sides are then dereferenced, so compared must be
    // set only when before and after are both present; a floor of -120.5 before and -118.25 after
    // gives "2.25".
    return s.compared ? level_text(s.after->*member - s.before->*member) : "";
}

const CsvColumns<Station, 17> kCompareColumns = {{
    {"mac", [](const Station& s) { return csv_field(s.mac); }},
    {"floor_before_dbm_hz", before_figure<&RecordReport::floor>},
    {"floor_after_dbm_hz", after_figure<&RecordReport::floor>},
    {"floor_change_db", change_figure<&RecordReport::floor>},
    {"power_before_dbm", before_figure<&RecordReport::power_dbm>},
    {"power_after_dbm", after_figure<&RecordReport::power_dbm>},
    {"power_change_db", change_figure<&RecordReport::power_dbm>},
    {"margin_before_db", before_figure<&RecordReport::margin_db>},
    {"margin_after_db", after_figure<&RecordReport::margin_db>},
    {"margin_change_db", change_figure<&RecordReport::margin_db>},
    {"verdict_before",
     [](const Station& s) {
         // The verdict is written even when it is not a judged one; only a missing side leaves it
         // empty.
         return std::string(s.before != nullptr ? verdict_name(s.before->verdict) : "");
     }},
    {"verdict_after",
     [](const Station& s) {
         return std::string(s.after != nullptr ? verdict_name(s.after->verdict) : "");
     }},
    {"not_comparable", [](const Station& s) { return csv_field(s.not_comparable); }},
    {"interferers_gone_mhz", [](const Station& s) { return mhz_list(s.gone); }},
    {"interferers_appeared_mhz", [](const Station& s) { return mhz_list(s.appeared); }},
    {"interferers_changed_mhz",
     [](const Station& s) {
         // Each changed interferer is listed at its AFTER frequency.
         std::string changed;
         for (const InterfererChange& change : s.changed) {
             changed += (changed.empty() ? "" : ";") + text_mhz(change.after.mhz);
         }
         return changed;
     }},
    {"interferers_still_mhz",
     [](const Station& s) {
         std::string still;
         // The stayed interferers first, then the changed ones, so a changed interferer appears in
         // both this column and interferers_changed_mhz.
         for (const auto* list : {&s.stayed, &s.changed}) {
             for (const InterfererChange& change : *list) {
                 still += (still.empty() ? "" : ";") + text_mhz(change.after.mhz);
             }
         }
         return still;
     }},
}};

// Records arrive through add_record and are spooled as tagged rows; take_history then marks which
// sequence numbers stand for their stations, and write_report prints the header and the rows with
// the history column appended. Without take_history every row is written with "no".
class CsvWriter : public ReportWriter {
public:
    // Only a reference is kept, so the context must outlive the writer.
    explicit CsvWriter(const OutputContext& context) : context_(context) {}

    void add_record(const RecordReport& report) override {
        // Counted for every record, tagged or not, so a tag is the record's place from 1 on and 0
        // never names a place.
        ++sequence_;
        // a record that may stand for its station is tagged with its place;
        // the others, never history, with 0
        const std::size_t tag = speaks_for_station(report) ? sequence_ : 0;
        switch (context_.csv_rows) {
            case CsvRows::kRecords:
                rows_.append(
                    tagged_lines(tag, csv_line(kRecordColumns, report, report.record != nullptr)));
                break;
            case CsvRows::kInterferers:
                // A record without interferers adds no row.
                for (const Interferer& interferer : report.interferers) {
                    rows_.append(tagged_lines(
                        tag, csv_line(kInterfererColumns, InterfererRow{report, interferer})));
                }
                break;
            case CsvRows::kLines:
                // Only judged records give rows, one per line index from `from` up to but not
                // including `to`.
                if (is_judged(report.verdict)) {
                    const auto [from, to] = judged_line_range(report);
                    for (std::size_t j = from; j < to; ++j) {
                        rows_.append(tagged_lines(tag, csv_line(kLineColumns, LineRow{report, j})));
                    }
                }
                break;
            case CsvRows::kNetwork:
                // Nothing is spooled in this mode, so the spool stays empty and write_report
                // builds the rows from the network view instead.
                break;  // written from the network view at the end
        }
    }

    void take_history(const StationRecords& stations) override {
        // newest_ is replaced, not merged, by the latest call.
        newest_ = newest_sequences(stations);
        history_known_ = true;
    }

    // Empty while the spool is good; otherwise the spool's own account of its failure.
    std::string problem() const override { return rows_.good() ? std::string() : rows_.problem(); }

    void write_report(std::FILE* out, const ExitFacts& /*exit*/,
                      const NetworkView& network) override {
        // The header is written even when there are no rows, so a script still finds the columns.
        std::fputs(report_header().c_str(), out);
        if (context_.csv_rows == CsvRows::kNetwork) {
            std::fputs(network_rows(network).c_str(), out);
        } else {
            // the last column: whether the row's record is a station's history
            for_each_tagged_line(rows_, [&](std::size_t sequence, std::string_view line) {
                // Each spooled row is followed by ",yes" or ",no"; "yes" needs both take_history
                // to have run and is_history to place that sequence among the older records.
                std::fprintf(out, "%.*s,%s\n", static_cast<int>(line.size()), line.data(),
                             (history_known_ && is_history(newest_, sequence)) ? "yes" : "no");
            });
        }
    }

    // The header alone: a table with no rows, so that a script reading the
    // columns finds them; the exit code says that nothing was judged.
    void write_nothing_judged(std::FILE* out, const char* mode,
                              const std::string& /*why*/) override {
        // Compare mode gets the comparison's header, which has no history column; any other mode
        // gets the header of the rows chosen by csv_rows.
        const bool compare = std::string(mode) == "compare";
        std::fputs((compare ? csv_header(kCompareColumns) : report_header()).c_str(), out);
    }

    void write_compare(std::FILE* out, const std::vector<StationComparison>& stations) override {
        // The comparison rows are written straight out, not spooled, and carry no history column.
        std::fputs(csv_header(kCompareColumns).c_str(), out);
        for (const StationComparison& station : stations) {
            std::fputs(csv_line(kCompareColumns, station).c_str(), out);
        }
    }

private:
    // The rows of the records end with a column "history" (yes: the
    // record is an older one of its station, not counted).
    std::string report_header() const {
        switch (context_.csv_rows) {
            case CsvRows::kRecords:
                // The three record-based kinds get the history column; the network rows do not,
                // since they are not tied to one record's place.
                return with_history(csv_header(kRecordColumns));
            case CsvRows::kInterferers:
                return with_history(csv_header(kInterfererColumns));
            case CsvRows::kLines:
                return with_history(csv_header(kLineColumns));
            case CsvRows::kNetwork:
                return csv_header(kNetworkColumns);
        }
        // Reached only for a value outside the four enumerators.
        return std::string();
    }

    static std::string with_history(std::string header) {
        // Inserted before the header's trailing newline, so "a,b\n" becomes "a,b,history\n"; this
        // relies on csv_header always ending in "\n".
        header.insert(header.size() - 1, ",history");
        return header;
    }

    static std::string network_rows(const NetworkView& view) {
        std::string text;
        // Groups in the view's order, each group's sightings in their order; a group without
        // sightings gives no row.
        for (const NetworkInterferer& group : view.interferers) {
            for (const NetworkSighting& sighting : group.sightings) {
                text += csv_line(kNetworkColumns, NetworkRow{view, group, sighting});
            }
        }
        return text;
    }

    const OutputContext& context_;
    Spool rows_;                    // the rows of the records, as they came, tagged
    std::size_t sequence_ = 0;      // the records added so far
    std::set<std::size_t> newest_;  // the records that stand for their stations
    bool history_known_ = false;    // take_history was called: newest_ holds them
};

}  // namespace

// The caller owns the writer; the context passed in must outlive it.
std::unique_ptr<ReportWriter> make_csv_writer(const OutputContext& context) {
    return std::make_unique<CsvWriter>(context);
}
