// Where a picture's interferer labels stand: in rows above the curves,
// each label beginning at its interferer's frequency, with a thin leader
// line down to the interferer. Labels that would overlap stand one above
// the other, and no leader line passes through a label.
#pragma once

#include <span>
#include <vector>

// A label's horizontal extent, in fractions of the graph's width.
struct LabelSpan {
    double from = 0;  // where it begins: its interferer's frequency
    double to = 0;    // where its text ends
};

// The row of each label (0: the lowest), for labels given in the order
// of their from. A label stands above every label that begins under its
// text: no two labels overlap, and the leader line of a label, which runs
// up from below at its from, passes no label of a lower row.
std::vector<int> stack_labels(std::span<const LabelSpan> labels);
