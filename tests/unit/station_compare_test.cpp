// Two visits' stations side by side: which interferers are gone, new and
// still there, and what the comparison comes to.
#include <gtest/gtest.h>

#include "station_compare.h"

namespace {

SpectrumRecord g_record;  // the records' header: the same hw_cfg on both sides

RecordReport judged(const std::string& mac, Verdict verdict,
                    const std::vector<std::pair<double, double>>& interferers) {
    RecordReport report;
    report.record = &g_record;
    report.mac = mac;
    report.verdict = verdict;
    for (const auto& [mhz, level] : interferers) {
        Interferer interferer;
        interferer.mhz = mhz;
        interferer.level = level;
        report.interferers.push_back(interferer);
    }
    return report;
}

TEST(StationCompare, CarriersAQuarterMegahertzApartStayTwo) {
    // 9.625 and 9.875 MHz are both within reach of each other: each is
    // matched with its own, the nearest, not the first within reach
    const std::vector<RecordReport> before = {
        judged("a", Verdict::kFail, {{9.875, -134.6}, {9.625, -136.9}})};
    const std::vector<RecordReport> after = {
        judged("a", Verdict::kFail, {{9.875, -134.6}, {9.625, -136.9}})};
    const std::vector<StationComparison> stations = compare_stations(before, after);
    ASSERT_EQ(stations.size(), 1u);
    ASSERT_EQ(stations[0].stayed.size(), 2u);
    for (const InterfererChange& change : stations[0].stayed) {
        EXPECT_EQ(change.before.mhz, change.after.mhz);
        EXPECT_EQ(change.before.level, change.after.level);
    }
    EXPECT_TRUE(stations[0].changed.empty());
}

TEST(StationCompare, TheSummaryCountsStationsVerdictsAndInterferers) {
    const std::vector<RecordReport> before = {
        judged("gone", Verdict::kPass, {}),
        judged("fixed", Verdict::kFail, {{22.5, -130}, {21.5625, -150}}),
        judged("worse", Verdict::kPass, {{28.375, -160}}),
    };
    const std::vector<RecordReport> after = {
        judged("fixed", Verdict::kPass, {{21.5625, -151}}),
        judged("worse", Verdict::kMarginal, {{28.375, -150}, {12.0, -155}}),
        judged("new", Verdict::kFail, {{10.0, -120}}),
    };
    const ComparisonSummary summary = summarise_comparison(compare_stations(before, after));
    EXPECT_EQ(summary.stations_gone, 1);
    EXPECT_EQ(summary.stations_new, 1);
    EXPECT_EQ(summary.stations_both, 2);
    EXPECT_EQ(summary.verdicts_better, 1);
    EXPECT_EQ(summary.verdicts_worse, 1);
    EXPECT_EQ(summary.interferers_gone, 1);   // 22.5 at "fixed"
    EXPECT_EQ(summary.interferers_new, 1);    // 12.0 at "worse"; a new station's are not counted
    EXPECT_EQ(summary.interferers_still, 2);  // 21.5625 and 28.375
    EXPECT_EQ(summary.interferers_better, 0);
    EXPECT_EQ(summary.interferers_worse, 1);  // 28.375 grew by 10 dB
}

}  // namespace
