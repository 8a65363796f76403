#include "hidden_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "converter_offset.h"

namespace {

// A line this close to a stronger one is its skirt (the window's main lobe
// and the stronger line's own spread), not a line of its own.
constexpr std::size_t kApartLines = 3;

struct HiddenLine {
    std::size_t line = 0;
    std::vector<int> blocks;  // from 1
    double density = 0;       // summed over its strong blocks
    double floor = 0;         // its blocks' floors, summed
};

double power_of_db(double db) {
    return std::pow(10.0, db / 10);
}

// A line the blocks name stands this far over its neighbours in the max
// hold: a tone that comes and goes does, the lines of a hump or a raised
// band (whose max holds are alike) do not.
constexpr double kOverNeighboursDb = 6;
// The neighbours: from kApartLines to this many lines either side.
constexpr std::size_t kNeighbourReach = 10;

// Whether line u's max hold stands kOverNeighboursDb over the median of
// its neighbours' in [first, end).
bool stands_out(const std::vector<float>& max_db, std::size_t u, std::size_t first,
                std::size_t end) {
    std::vector<float> around;
    for (std::size_t v = u > kNeighbourReach ? u - kNeighbourReach : 0;
         v <= u + kNeighbourReach && v < end; ++v) {
        if (v >= first && !((v > u ? v - u : u - v) < kApartLines)) {
            around.push_back(max_db[v]);
        }
    }
    if (around.empty()) {
        return true;
    }
    const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
    std::nth_element(around.begin(), middle, around.end());
    return max_db[u] - *middle >= kOverNeighboursDb;
}

bool apart(std::size_t a, std::size_t b) {
    return (a > b ? a - b : b - a) > kApartLines;
}

}  // namespace

std::vector<int> strong_blocks_of(const BlockStatistics& blocks, std::size_t line) {
    std::vector<int> strong;
    if (line >= blocks.strong_blocks.size() || blocks.strong_blocks[line] > kListedStrongBlocks) {
        return strong;
    }
    for (std::size_t i = 0; i < blocks.strong_line.size(); ++i) {
        if (blocks.strong_line[i] == line) {
            strong.push_back(static_cast<int>(blocks.strong_block[i]) + 1);
        }
    }
    return strong;
}

void add_hidden_lines(RecordReport& report, const BlockStatistics& blocks, double shift_db) {
    if (report.record == nullptr || blocks.strong_blocks.size() != report.record->points.size()) {
        return;
    }
    const std::vector<SpectrumPoint>& points = report.record->points;
    const std::pair<std::size_t, std::size_t> range = judged_line_range(report);
    const std::size_t first = range.first;
    const std::size_t end = range.second;
    const auto hidden = [&](std::size_t u) {
        return u >= std::max(first, kConverterLines) && u < end && blocks.strong_blocks[u] > 0 &&
               blocks.strong_blocks[u] < kSteadyShare * blocks.blocks;
    };

    // the lines in question, strongest in their blocks first
    std::vector<std::size_t> order;
    for (std::size_t u = first; u < end; ++u) {
        if (hidden(u) && stands_out(blocks.max_db, u, first, end)) {
            order.push_back(u);
        }
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return blocks.max_db[a] != blocks.max_db[b] ? blocks.max_db[a] > blocks.max_db[b] : a < b;
    });
    std::vector<HiddenLine> found;
    for (const std::size_t u : order) {
        const auto is_apart = [&](std::size_t other) { return apart(u, other); };
        const bool alone =
            std::all_of(report.interferers.begin(), report.interferers.end(),
                        [&](const Interferer& named) { return is_apart(named.line); }) &&
            std::all_of(found.begin(), found.end(),
                        [&](const HiddenLine& line) { return is_apart(line.line); });
        if (alone) {
            found.push_back({u, {}, 0, 0});
        }
    }
    if (found.empty()) {
        return;
    }

    for (std::size_t i = 0; i < blocks.strong_line.size(); ++i) {
        for (HiddenLine& line : found) {
            if (line.line == blocks.strong_line[i]) {
                line.blocks.push_back(static_cast<int>(blocks.strong_block[i]) + 1);
                line.density += power_of_db(blocks.strong_db[i]);
                line.floor += power_of_db(blocks.strong_floor_db[i]);
            }
        }
    }
    const double bandwidth_db = 10 * std::log10(kResolutionBandwidthKhz * 1e3);
    for (const HiddenLine& line : found) {
        const auto listed = static_cast<double>(line.blocks.size());
        Interferer& interferer = report.interferers.emplace_back();
        interferer.mhz = points[line.line].mhz;
        interferer.line = line.line;
        interferer.level = points[line.line].level;
        interferer.height_db = interferer.level - (10 * std::log10(line.floor / listed) + shift_db);
        interferer.power_dbm = interferer.level + bandwidth_db;
        interferer.above_mask = interferer.level > report.mask;
        interferer.kind = InterfererClass::kIntermittent;
        interferer.present_blocks = static_cast<int>(blocks.strong_blocks[line.line]);
        interferer.present_level = 10 * std::log10(line.density / listed) + shift_db;
        interferer.strong_blocks = line.blocks;
        interferer.hidden = true;
    }
    // strongest first, equal levels by frequency, as the average's
    std::sort(report.interferers.begin(), report.interferers.end(),
              [](const Interferer& a, const Interferer& b) {
                  return a.level != b.level ? a.level > b.level : a.mhz < b.mhz;
              });
}
