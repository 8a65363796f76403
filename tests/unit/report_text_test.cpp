// The report's figures and ranges as people read them, and the table's
// record names cut to fit.
#include <gtest/gtest.h>

#include "report_text.h"
#include "table_rows.h"

namespace {

TEST(ReportText, NoSignedZero) {
    struct Case {
        double value;
        const char* db;
        const char* delta;
    };
    const Case cases[] = {
        {-0.04, "0.0", "0.0"},      {0.04, "0.0", "0.0"},  {-0.0, "0.0", "0.0"},
        {-0.05001, "-0.1", "-0.1"}, {0.06, "0.1", "+0.1"}, {-131.24, "-131.2", "-131.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_db(c.value), c.db) << c.value;
        EXPECT_EQ(text_delta(c.value), c.delta) << c.value;
    }
}

TEST(ReportText, ARangeOfOneLineIsOneFrequencyForPeople) {
    const std::vector<FrequencyRange> ranges = {{14.875, 14.875}, {21.5, 21.625}};
    // With the last argument true, a range whose two ends are equal prints once; every frequency
    // keeps four decimals.
    EXPECT_EQ(ranges_text(ranges, ", ", true), "14.8750, 21.5000-21.6250");
    // the CSV keeps from-to for every range: scripts read it so
    EXPECT_EQ(ranges_text(ranges, ";"), "14.8750-14.8750;21.5000-21.6250");
}

TEST(TableRows, NamesAreCutInTheMiddleWithAMark) {
    struct Case {
        const char* text;
        std::size_t width;
        const char* shown;
    };
    // At width 20 the 31-character name keeps 5 characters before the mark and 12 after, 5 + 3 +
    // 12 = 20. A name that fits, even exactly at 31, is left whole. A width under the mark's three
    // characters gets the mark itself cut to that width.
    const Case cases[] = {
        {"v1/spectrum_00-0E-5C-00-00-01#1", 40, "v1/spectrum_00-0E-5C-00-00-01#1"},
        {"v1/spectrum_00-0E-5C-00-00-01#1", 31, "v1/spectrum_00-0E-5C-00-00-01#1"},
        {"v1/spectrum_00-0E-5C-00-00-01#1", 20, "v1/sp...C-00-00-01#1"},
        {"abcdef", 3, "..."},
        {"abcdef", 2, ".."},
    };
    for (const Case& c : cases) {
        const std::string shown = cut_in_middle(c.text, c.width);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.width;
        // The result must never be wider than asked, the mark included.
        EXPECT_LE(shown.size(), c.width) << c.text;
    }
}

TEST(TableRows, TheDefaultTableLeavesTheRecordTheRoomLeft) {
    RecordReport report;
    report.mac = "00:0e:5c:00:00:01";
    report.file = std::string(200, 'd') + "/spectrum_00-0E-5C-00-00-01";
    report.number = 1;
    report.verdict = Verdict::kIncomplete;
    const TableCells cells = table_cells(report);
    for (const bool wide : {false, true}) {
        TableLayout layout = table_layout(wide);
        widen_for(layout, cells);
        bool cut = false;
        const std::string row = table_row_text(layout, cells, "\033[33m", cut);
        EXPECT_EQ(cut, !wide);
        EXPECT_TRUE(row.ends_with("00-01#1")) << row;
        // the colour's escapes take no room on the terminal
        const std::size_t escapes = std::string("\033[33m\033[0m").size();
        if (!wide) {
            EXPECT_EQ(row.size() - escapes, kTableWidth) << row;
        } else {
            EXPECT_GT(row.size(), 200u);
        }
    }
}

}  // namespace
