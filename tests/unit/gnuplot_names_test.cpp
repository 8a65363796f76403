// File names as they stand in the gnuplot scripts.
#include <gtest/gtest.h>

#include "gnuplot_picture.h"

namespace {

// A name gnuplot would read as something other than a file, such as "-", "+", or one starting with
// $, ~, < or |, gets a "./" prefix. A single quote is doubled, as inside a single-quoted gnuplot
// string.
TEST(GnuplotFileName, NamesGnuplotWouldTakeForSomethingElseGetADirectory) {
    struct Case {
        const char* name;
        const char* quoted;
    };
    for (const Case& c : std::vector<Case>{
             {"spectrum.txt", "spectrum.txt"},
             {"/tmp/s.txt", "/tmp/s.txt"},
             {"-", "./-"},
             {"+", "./+"},
             {"++", "./++"},
             {"-x", "-x"},
             {"$data", "./$data"},
             {"~/s.txt", "./~/s.txt"},
             {"<cmd", "./<cmd"},
             {"|cmd", "./|cmd"},
             {"'q", "./''q"},
             {"it's", "it''s"},
             {"e'", "e''"},
         }) {
        EXPECT_EQ(gnuplot_quoted_name(c.name), c.quoted) << c.name;
        EXPECT_TRUE(gnuplot_readable_name(c.name)) << c.name;
    }
    // Names already holding two quotes in a row, or a line break, are refused as unreadable.
    for (const char* name : {"a''b", "''", "x\ny", "x\ry"}) {
        EXPECT_FALSE(gnuplot_readable_name(name)) << name;
    }
}

}  // namespace
