// The simulator's line features as a user meets them: sources a
// description places on the cable appear at those frequencies in the
// spectrum file hushmeter writes (whose axis is the frequency on the cable),
// not at the converter's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test.h"

namespace {

using nlohmann::json;

const char* kStation = "00:0e:5c:00:00:10";

struct Line {
    double mhz = 0;
    double level = 0;
};

std::vector<Line> spectrum_lines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        Line read;
        if (!line.empty() && line[0] != '#' &&
            std::sscanf(line.c_str(), "%lf %lf", &read.level, &read.mhz) == 2) {
            lines.push_back(read);
        }
    }
    return lines;
}

double median_level(const std::vector<Line>& lines, double from_mhz, double to_mhz) {
    std::vector<double> levels;
    for (const Line& line : lines) {
        if (line.mhz >= from_mhz && line.mhz <= to_mhz) {
            levels.push_back(line.level);
        }
    }
    EXPECT_FALSE(levels.empty()) << from_mhz << " to " << to_mhz;
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels.empty() ? 0 : levels[levels.size() / 2];
}

class SimulatorLineFeatures : public ToolTest {};

// Band plan 674 (offset 8 MHz): a hump at 20-24 MHz and a carrier at 30 MHz
// on the cable stand there in the spectrum file, not 8 MHz higher.
TEST_F(SimulatorLineFeatures, SourcesOnTheCableStandAtTheirFrequenciesInTheFiles) {
    const json noise = {
        {"seed", 3},
        {"sigma", 4},
        {"offset_mhz", 8},
        {"humps", {{{"from_mhz", 20}, {"to_mhz", 24}, {"level_db", 12}}}},
        {"broadcasts",
         {{{"from_mhz", 30}, {"to_mhz", 30}, {"count", 1}, {"amplitude", 300}, {"depth", 0}}}}};
    describe(one_station_network(kStation, noise));
    const ToolRun run = measure_station(kStation, "visit", 8);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<Line> lines = spectrum_lines(read_text(dir_ / "visit" / "spectrum.txt"));
    ASSERT_FALSE(lines.empty());

    const double floor = median_level(lines, 13, 17);
    EXPECT_NEAR(median_level(lines, 20.5, 23.5) - floor, 12, 2);  // the hump
    EXPECT_NEAR(median_level(lines, 28.5, 31.5) - floor, 0, 2);   // not 8 MHz higher
    Line peak{0, -1e9};  // the highest line below the mirror half
    for (const Line& line : lines) {
        if (line.mhz < 36 && line.level > peak.level) {
            peak = line;
        }
    }
    EXPECT_NEAR(peak.mhz, 30, 0.05);  // the carrier
    EXPECT_GT(peak.level - floor, 30);
    expect_clean_exit();
}

}  // namespace
