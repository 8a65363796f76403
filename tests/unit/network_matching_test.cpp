// The network view's matching of lines across stations: a carrier's
// frequency between the lines, a weak copy of a carrier found at a lower
// bar (common, not local), and two carriers a line or more apart kept as
// two; on stations of known content written as the measurement writes
// them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "band_lines.h"
#include "known_noise.h"
#include "line_matching.h"
#include "network_interferers.h"
#include "record_analysis.h"

namespace {

// The floor of a known station of the default sigma, dBm/Hz.
constexpr double kFloor = -165.4;

KnownStation station_of(int n, uint32_t seed) {
    KnownStation station;
    station.mac = "00:0e:5c:00:03:" + std::to_string(10 + n);
    station.seed = seed;
    return station;
}

struct Judged {
    MeasurementSet set;
    std::vector<RecordReport> reports;
};

void judge(const std::vector<KnownStation>& stations, Judged& judged) {
    for (const KnownStation& station : stations) {
        std::string reason;
        testing::internal::CaptureStdout();
        const bool read = read_known_station(station, judged.set, block_reading_for({}), reason);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(read) << reason;
    }
    judged.reports = analyse_set(judged.set, {});
}

// Where a carrier stands between two lines, from its line and the stronger
// neighbour: within a tenth of a line, wherever it stands.
TEST(NetworkMatching, CarrierBetweenTheLines) {
    for (const double delta : {0.0, 0.2, 0.5, -0.35, 0.8}) {
        KnownStation station = station_of(0, 7);
        const double mhz = 20.0 + delta * kLineSpacingMhz;
        station.tones.push_back({mhz, kFloor + 25, {}, {}});
        Judged judged;
        judge({station}, judged);
        const RecordReport& report = judged.reports.at(0);
        ASSERT_EQ(report.interferers.size(), 1u) << delta;
        EXPECT_NEAR(carrier_mhz(report, report.interferers[0]), mhz + kKnownOffsetMhz,
                    0.1 * kLineSpacingMhz)
            << delta;
    }
}

// The interferer of the view nearest mhz.
const NetworkInterferer* group_at(const NetworkView& view, double mhz) {
    const NetworkInterferer* nearest = nullptr;
    for (const NetworkInterferer& group : view.interferers) {
        if (nearest == nullptr || std::abs(group.mhz - mhz) < std::abs(nearest->mhz - mhz)) {
            nearest = &group;
        }
    }
    return nearest;
}

// A carrier that enters at the drop, named at one station (+25 dB) and
// standing a few dB over the floor at others: common at those, with the
// lines found under the threshold marked; not at a station where it is
// not. Under chance it stays local.
TEST(NetworkMatching, WeakCopiesMakeACarrierCommon) {
    struct Case {
        std::vector<double> copies_db;  // at the second, third... station
        std::size_t stations_seen;
    };
    const Case cases[] = {
        {{8.3, 8.5, -99}, 3},  // the fourth has none
        {{6.0, -99}, 2},
        {{-99, -99}, 1},
    };
    const double mhz = 17.3;  // 25.3 on the cable: no radio band
    for (const Case& c : cases) {
        std::vector<KnownStation> stations;
        stations.push_back(station_of(0, 31));
        stations[0].tones.push_back({mhz, kFloor + 25, {}, {}});
        for (std::size_t s = 0; s < c.copies_db.size(); ++s) {
            KnownStation& station =
                stations.emplace_back(station_of(static_cast<int>(s) + 1, 32 + s));
            if (c.copies_db[s] > 0) {
                station.tones.push_back({mhz, kFloor + c.copies_db[s], {}, {}});
            }
        }
        Judged judged;
        judge(stations, judged);
        const NetworkView view = network_view(judged.reports);
        ASSERT_EQ(view.interferers.size(), 1u) << c.stations_seen;
        const NetworkInterferer& group = view.interferers[0];
        EXPECT_NEAR(group.mhz, mhz + kKnownOffsetMhz, 0.04);
        ASSERT_EQ(group.sightings.size(), c.stations_seen);
        EXPECT_EQ(group.common(), c.stations_seen > 1);
        EXPECT_EQ(group.sightings[0].report->mac, stations[0].mac);
        EXPECT_TRUE(group.sightings[0].named());
        for (std::size_t s = 1; s < group.sightings.size(); ++s) {
            const NetworkSighting& copy = group.sightings[s];
            EXPECT_FALSE(copy.named());
            EXPECT_NE(copy.report->mac, stations.back().mac);
            EXPECT_GT(copy.interferer->height_db, 3.0);
            EXPECT_LT(copy.interferer->height_db, 10.0);
        }
    }
}

// Two local carriers a line or more apart at two stations of three: two
// local interferers, each at its own station, never one common one.
TEST(NetworkMatching, CloseLocalCarriersStayApart) {
    for (const double apart : {0.0625, 0.125, 0.1875, 0.25}) {
        for (const double start : {20.0, 20.03, 20.9}) {
            std::vector<KnownStation> stations = {station_of(0, 51), station_of(1, 52),
                                                  station_of(2, 53)};
            stations[0].tones.push_back({start, kFloor + 25, {}, {}});
            stations[1].tones.push_back({start + apart, kFloor + 25, {}, {}});
            Judged judged;
            judge(stations, judged);
            const NetworkView view = network_view(judged.reports);
            ASSERT_EQ(view.interferers.size(), 2u) << apart << " " << start;
            for (const NetworkInterferer& group : view.interferers) {
                EXPECT_FALSE(group.common()) << apart << " " << start;
            }
            const NetworkInterferer* first = group_at(view, start + kKnownOffsetMhz);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->sightings[0].report->mac, stations[0].mac);
        }
    }
}

}  // namespace

namespace {

// A record of flat noise at -160 dBm/Hz (512 lines from 8 MHz) with one
// line pair standing out, and the report of a station naming it.
struct MadeStation {
    SpectrumRecord record;
    RecordReport report;
};

void make_station(MadeStation& made, const std::string& mac, double peak, double neighbour,
                  double claimed_height_db) {
    for (int k = 0; k < 512; ++k) {
        made.record.points.push_back({-160.0, 8 + k * kLineSpacingMhz});
    }
    made.record.points[200].level = peak;
    made.record.points[201].level = neighbour;
    RecordReport& report = made.report;
    report.record = &made.record;
    report.mac = mac;
    report.verdict = Verdict::kFail;
    report.offset_mhz = 8;
    report.judged_from_mhz = made.record.points[64].mhz;
    report.judged_to_mhz = made.record.points[511].mhz;
    report.dof = 100;
    report.mask = -150;
    Interferer& interferer = report.interferers.emplace_back();
    interferer.line = 200;
    interferer.mhz = made.record.points[200].mhz;
    interferer.level = peak;
    interferer.height_db = claimed_height_db;
}

// Two stations that each named the same line alone, one of them with a
// floor that places its carrier wrongly between the lines: the look at the
// other station, over its local floor, finds the same carrier, and the two
// entries are one common interferer.
TEST(NetworkMatching, ALineNamedAloneElsewhereJoinsTheEntry) {
    MadeStation strong;
    make_station(strong, "00:0e:5c:00:03:20", -130, -131, 30);
    MadeStation weak;
    make_station(weak, "00:0e:5c:00:03:21", -145, -146, 1.5);
    ASSERT_GT(std::abs(carrier_mhz(strong.report, strong.report.interferers[0]) -
                       carrier_mhz(weak.report, weak.report.interferers[0])),
              kSameCarrierMhz);
    const std::vector<const RecordReport*> stations = {&strong.report, &weak.report};
    const NetworkView view = network_view(stations);
    ASSERT_EQ(view.interferers.size(), 1u);
    const NetworkInterferer& group = view.interferers[0];
    ASSERT_EQ(group.sightings.size(), 2u);
    EXPECT_TRUE(group.common());
    EXPECT_TRUE(group.sightings[0].named());
    EXPECT_TRUE(group.sightings[1].named());  // its own interferer, not a copy
    EXPECT_EQ(group.sightings[1].report->mac, "00:0e:5c:00:03:21");
}

// A line at one station is local only where another station's band
// reaches its frequency; where none does, the view says it cannot tell.
TEST(NetworkMatching, LocalOnlyWhereAnotherStationCouldSeeIt) {
    for (const int other_band_start : {4, 20}) {
        KnownStation here = station_of(0, 21);
        here.tones.push_back({10.0, kFloor + 25, {}, {}});  // 18 MHz on the cable
        KnownStation other = station_of(1, 22);
        // its band from other_band_start over the converter, to 36
        other.band_start_mhz = other_band_start;
        Judged judged;
        judge({here, other}, judged);
        const NetworkView view = network_view(judged.reports);
        ASSERT_EQ(view.stations.size(), 2u);
        const NetworkInterferer* group = group_at(view, 18.0);
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(group->common());
        const bool seen_there = other_band_start == 4;
        EXPECT_EQ(group->looked_at, seen_there ? 1u : 0u) << other_band_start;
        EXPECT_STREQ(group->scope_name(), seen_there ? "local" : "unknown") << other_band_start;
    }
}

}  // namespace
