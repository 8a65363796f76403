/*
 * Turns a record's report into the table's fourteen text cells and lays them out as rows.
 * table_cells starts every cell as a dash, then fills in the MAC, verdict, clipping and record
 * name; it adds band, mask and calibration only when the report carries a spectrum record, and the
 * measured figures only when the verdict was judged. table_layout starts each width from the
 * heading, and in the wide table from a least width too. widen_for then grows each width to its
 * widest cell, so every row must be widened for before any row is printed if the columns are to
 * line up. table_row_text pads and colours the cells and, in the default table, cuts the record's
 * name.
 */
#include "table_rows.h"

#include <algorithm>
#include <cmath>

#include "printable_text.h"
#include "report_text.h"
#include "text_format.h"

namespace {

struct ColumnLook {
    const char* heading;       // as the default table names it
    const char* wide_heading;  // as --wide names it
    bool left = false;         // aligned to the left (text), else to the right
    std::size_t least = 0;     // the least width --wide gives it
    bool compact = true;       // shown in the default table
};

// Indexed by the TableColumn value through index_of, so the entries must stay in the enum's order;
// MASK, PEAK and LINE+- are marked not compact and appear only in the wide table.
constexpr std::array<ColumnLook, kTableColumns> kLooks = {{
    {"MAC", "MAC", true, 17, true},
    {"BAND", "BAND MHz", true, 13, true},
    {"MASK", "MASK", false, 6, false},
    {"FLOOR", "FLOOR", false, 6, true},
    {"PEAK", "PEAK", false, 6, false},
    {"AT MHz", "AT MHz", false, 9, true},
    {"MARGIN", "MARGIN", false, 6, true},
    {"LINE+-", "LINE+-", false, 6, false},
    {"ALLOW", "ALLOW", false, 5, true},
    {"VERDICT", "VERDICT", true, 10, true},
    {"INTF", "INTF", false, 4, true},
    {"CAL", "CAL", true, 3, true},
    {"CLIP", "CLIPPED", true, 7, true},
    {"RECORD", "RECORD", true, 0, true},
}};

std::size_t index_of(TableColumn column) {
    return static_cast<std::size_t>(column);
}

// A figure of the table, or a dash where there is none (an unknown spread).
std::string table_db(double value) {
    return std::isfinite(value) ? text_db(value) : std::string("-");
}

}  // namespace

TableCells table_cells(const RecordReport& report) {
    TableCells cells;
    // A column the report has no figure for reads "-" rather than being left blank.
    cells.fill("-");
    const auto set = [&](TableColumn column, std::string text) {
        cells[index_of(column)] = std::move(text);
    };
    set(TableColumn::kMac, report.mac.empty() ? std::string("-") : printable_text(report.mac));
    set(TableColumn::kVerdict, verdict_name(report.verdict));
    set(TableColumn::kClipped, clipped_text(report));
    set(TableColumn::kRecord, record_name_text(report.file, report.number));
    // Without a spectrum record only the MAC, verdict, clipping and record name are known.
    if (report.record == nullptr) {
        return cells;
    }
    set(TableColumn::kBand, format_text("%g-%g", report.band_start_mhz, report.band_end_mhz));
    set(TableColumn::kMask, text_db(report.mask));
    set(TableColumn::kCalibrated, report.calibrated ? "yes" : "no");
    // An unjudged record still shows its band, mask and calibration, but its floor, peak, margin,
    // spread, allowance and interferer count stay dashes.
    if (!is_judged(report.verdict)) {
        return cells;
    }
    set(TableColumn::kFloor, text_db(report.floor));
    set(TableColumn::kPeak, text_db(report.peak));
    set(TableColumn::kPeakMhz, text_mhz(report.peak_mhz));
    set(TableColumn::kMargin, text_db(report.margin_db));
    set(TableColumn::kLineSpread, table_db(report.floor_uncertainty_db));
    // no allowance made (the averages' number unknown): a dash, as the spread's
    set(TableColumn::kAllowance, report.averages_from == AveragesFrom::kUnknown
                                     ? std::string("-")
                                     : table_db(report.chance_over_mask_db));
    set(TableColumn::kInterferers, std::to_string(report.interferers.size()));
    return cells;
}

TableCells table_headings(bool wide) {
    TableCells headings;
    for (std::size_t i = 0; i < kTableColumns; ++i) {
        headings[i] = wide ? kLooks[i].wide_heading : kLooks[i].heading;
    }
    return headings;
}

bool column_shown(TableColumn column, bool wide) {
    return wide || kLooks[index_of(column)].compact;
}

TableLayout table_layout(bool wide) {
    TableLayout layout;
    layout.wide = wide;
    const TableCells headings = table_headings(wide);
    for (std::size_t i = 0; i < kTableColumns; ++i) {
        // The least width counts only when wide: MAC starts 17 wide there, but 3 wide (its
        // heading) in the default table until widen_for meets a longer cell.
        layout.widths[i] = std::max(headings[i].size(), wide ? kLooks[i].least : 0);
    }
    return layout;
}

void widen_for(TableLayout& layout, const TableCells& cells) {
    for (std::size_t i = 0; i < kTableColumns; ++i) {
        layout.widths[i] = std::max(layout.widths[i], cells[i].size());
    }
}

std::string cut_in_middle(const std::string& text, std::size_t width) {
    constexpr std::string_view kMark = "...";
    if (text.size() <= width) {
        return text;
    }
    // Too narrow for even the mark: only part of it is returned, e.g. width 2 gives "..".
    if (width <= kMark.size()) {
        return std::string(kMark.substr(0, width));
    }
    const std::size_t kept = width - kMark.size();
    // Example: a 30-character name cut to width 20 keeps 17 characters, 5 from the head and 12
    // from the tail, around "...".
    const std::size_t head = kept / 3;  // the directory's start; the end tells most
    return text.substr(0, head) + std::string(kMark) + text.substr(text.size() - (kept - head));
}

std::string table_row_text(const TableLayout& layout, const TableCells& cells,
                           const std::string& colour, bool& cut) {
    std::string row;
    std::size_t shown_width = 0;  // the row's width on the terminal: no colour escapes
    for (std::size_t i = 0; i < kTableColumns; ++i) {
        const auto column = static_cast<TableColumn>(i);
        if (!column_shown(column, layout.wide)) {
            continue;
        }
        if (!row.empty()) {
            // two blanks after the MAC and before the record, and between
            // the columns of the wide table; one between the others
            const bool two =
                layout.wide || column == TableColumn::kBand || column == TableColumn::kRecord;
            row += two ? "  " : " ";
            shown_width += two ? 2 : 1;
        }
        std::string text = cells[i];
        if (column == TableColumn::kRecord) {
            if (!layout.wide) {
                // room is what kTableWidth leaves after the columns already placed, but at least
                // 12 characters of the name are kept even when the row is already full: with
                // shown_width 95 the name is cut to 12, 3 characters, "..." and the last 6.
                const std::size_t room = kTableWidth > shown_width ? kTableWidth - shown_width : 0;
                const std::string shown = cut_in_middle(text, std::max<std::size_t>(room, 12));
                cut = cut || shown != text;
                text = shown;
            }
            row += text;  // last: not padded
            continue;
        }
        const std::size_t pad = layout.widths[i] > text.size() ? layout.widths[i] - text.size() : 0;
        shown_width += text.size() + pad;
        // The padding was worked out from the uncoloured text, so the escape and its reset add
        // nothing to the column's width.
        if (column == TableColumn::kVerdict && !colour.empty()) {
            text = colour + text + "\033[0m";
        }
        row += kLooks[i].left ? text + std::string(pad, ' ') : std::string(pad, ' ') + text;
    }
    return row;
}
