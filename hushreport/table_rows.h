// The rows of the report's table: a record's cells, one per column, and
// how the columns are laid out. By default the table fits kTableWidth
// columns of a terminal: some columns are left out (--wide shows them),
// and the record's name, last, is cut in its middle where it is too long
// ("v1/spectr...-00-01#1"); --wide prints every column whole.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "record_report.h"

constexpr std::size_t kTableWidth = 100;

enum class TableColumn {
    kMac,
    kBand,
    kMask,
    kFloor,
    kPeak,
    kPeakMhz,
    kMargin,
    kLineSpread,  // how far chance moves one line's level (95%)
    kAllowance,   // what noise at the mask reaches over it by chance: the FAIL's allowance
    kVerdict,
    kInterferers,
    kCalibrated,
    kClipped,
    kRecord,
};
constexpr std::size_t kTableColumns = 14;

using TableCells = std::array<std::string, kTableColumns>;

// A record's cells (its verdict's name uncoloured).
TableCells table_cells(const RecordReport& report);

// The columns' headings, for the table wide or not.
TableCells table_headings(bool wide);

// Whether a column is printed: every one wide, else those that fit.
bool column_shown(TableColumn column, bool wide);

// The width of each column: its heading's, at least, and its widest cell.
struct TableLayout {
    bool wide = false;
    std::array<std::size_t, kTableColumns> widths{};
};
TableLayout table_layout(bool wide);
void widen_for(TableLayout& layout, const TableCells& cells);

// A row as printed: cells padded to the layout, the verdict coloured with
// colour (an ANSI escape; empty for none), the record's name cut to the
// room left when the table is not wide. cut: set when a name was cut.
std::string table_row_text(const TableLayout& layout, const TableCells& cells,
                           const std::string& colour, bool& cut);

// text cut in its middle to width, "..." where it was cut (unchanged when
// it fits).
std::string cut_in_middle(const std::string& text, std::size_t width);
