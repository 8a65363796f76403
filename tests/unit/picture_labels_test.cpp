// The rows of a picture's labels: apart where they would overlap, the
// leader lines clear of every label.
#include "picture_labels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LabelCase {
    const char* name;
    std::vector<LabelSpan> labels;
    std::vector<int> rows;
};

TEST(PictureLabels, RowsByCase) {
    const std::vector<LabelCase> cases = {
        {"none", {}, {}},
        {"far apart share the lowest row", {{0.1, 0.2}, {0.5, 0.6}, {0.8, 0.9}}, {0, 0, 0}},
        // a comb: every line begins under the text of the one before it
        {"a comb stands as a staircase",
         {{0.40, 0.50}, {0.42, 0.52}, {0.44, 0.54}, {0.46, 0.56}},
         {3, 2, 1, 0}},
        {"a gap narrower than the margin counts as touching", {{0.1, 0.2}, {0.205, 0.3}}, {1, 0}},
        // the second begins under the first; the third is clear of both
        {"only neighbours under the text lift it",
         {{0.1, 0.3}, {0.2, 0.35}, {0.5, 0.6}},
         {1, 0, 0}},
        // a short label between long ones
        {"a long label rises over all it covers",
         {{0.1, 0.6}, {0.2, 0.25}, {0.3, 0.35}, {0.55, 0.7}},
         {1, 0, 0, 0}},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> rows = stack_labels(c.labels);
        EXPECT_EQ(rows, c.rows);
        // what the rows promise, checked directly
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            for (std::size_t j = 0; j < c.labels.size(); ++j) {
                const bool under_text = j > i && c.labels[j].from <= c.labels[i].to + 0.01;
                if (under_text) {
                    EXPECT_GT(rows[i], rows[j]) << i << " over " << j;
                }
            }
        }
    }
}

}  // namespace
