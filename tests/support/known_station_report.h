// The report of a station of known content, its files read as the report
// reads them (the estimator's progress line on standard output swallowed).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "known_noise.h"
#include "record_analysis.h"

// The station's one record judged with the default settings; set holds
// what the report points into.
inline RecordReport known_station_report(const KnownStation& station, MeasurementSet& set) {
    std::string reason;
    testing::internal::CaptureStdout();
    const bool read = read_known_station(station, set, block_reading_for({}), reason);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(read) << reason;
    if (!read) {
        return {};
    }
    std::vector<RecordReport> reports = analyse_set(set, {});
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? RecordReport{} : reports.front();
}

// The stations' records judged together with the default settings (the
// network view sees them all); set holds what the reports point into.
inline std::vector<RecordReport> known_station_reports(const std::vector<KnownStation>& stations,
                                                       MeasurementSet& set) {
    std::vector<RecordReport> reports;
    std::string reason;
    testing::internal::CaptureStdout();
    const bool read = judge_known_stations(stations, set, {}, reports, reason);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(read) << reason;
    return reports;
}
