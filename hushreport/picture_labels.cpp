#include "picture_labels.h"

#include <algorithm>

namespace {

// The gap kept between two labels of a row, in fractions of the width.
constexpr double kLabelGap = 0.01;

}  // namespace

std::vector<int> stack_labels(std::span<const LabelSpan> labels) {
    std::vector<int> rows(labels.size(), 0);
    // from the right: the labels that begin under a label's text have
    // their rows already
    for (std::size_t i = labels.size(); i-- > 0;) {
        for (std::size_t j = i + 1; j < labels.size() && labels[j].from <= labels[i].to + kLabelGap;
             ++j) {
            rows[i] = std::max(rows[i], rows[j] + 1);
        }
    }
    return rows;
}
