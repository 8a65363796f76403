// The comb hint: what a run of interferers must be to be named a comb
// (enough lines, evenly spaced within the resolution, a supply's spacing)
// and how sure the hint says it is; on lists of interferers, and on
// stations of known content written as the measurement writes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "band_lines.h"
#include "known_noise.h"
#include "record_analysis.h"
#include "source_hints.h"

namespace {

using testing::HasSubstr;

// Interferers at the given frequencies (rounded to the lines, as the
// records give them), levels from first_level, step_db each.
std::vector<Interferer> lines_at(const std::vector<double>& mhz, double first_level,
                                 double step_db) {
    std::vector<Interferer> interferers;
    double level = first_level;
    for (const double at : mhz) {
        Interferer& interferer = interferers.emplace_back();
        interferer.mhz = std::round(at / kLineSpacingMhz) * kLineSpacingMhz;
        interferer.level = level;
        level += step_db;
    }
    return interferers;
}

std::vector<double> comb_of(double first, double spacing, int lines) {
    std::vector<double> mhz;
    for (int k = 0; k < lines; ++k) {
        mhz.push_back(first + spacing * k);
    }
    return mhz;
}

TEST(CombHint, RunsOfInterferersJudged) {
    struct Case {
        const char* what;
        std::vector<double> mhz;
        double step_db;        // level from one line to the next
        std::size_t lines;     // of the comb named; 0: none
        double spacing;        // its spacing
        const char* sureness;  // comb_sureness_text's start
    };
    const Case cases[] = {
        {"dense supply comb", comb_of(30.25, 0.25, 8), -1, 8, 0.25, "likely"},
        {"the built-in network's", comb_of(22.5, 0.5, 5), -2, 5, 0.5, "likely"},
        {"a spacing between lines", comb_of(20.01, 0.2734, 6), -1, 6, 0.2734, "likely"},
        {"four lines", comb_of(20.0, 0.5, 4), -1, 4, 0.5, "possible: only 4 lines"},
        {"uneven levels", comb_of(20.0, 0.5, 5), -8, 5, 0.5, "possible: uneven levels"},
        {"four lines of uneven levels", comb_of(20.0, 0.5, 4), -8, 0, 0, ""},
        {"three lines are no comb", comb_of(20.0, 0.5, 3), -1, 0, 0, ""},
        {"no supply this slow", comb_of(13.0, 2.5, 6), -1, 0, 0, ""},
        {"a line two lines out of place", {20.0, 20.5, 21.125, 21.5, 22.0}, -1, 0, 0, ""},
        {"a stray line beside", {20.0, 20.5, 21.0, 21.5, 22.0, 30.1875}, -1, 5, 0.5, "likely"},
    };
    for (const Case& c : cases) {
        const Comb comb = comb_among(lines_at(c.mhz, -130, c.step_db));
        ASSERT_EQ(comb.lines_mhz.size(), c.lines) << c.what;
        if (c.lines == 0) {
            continue;
        }
        EXPECT_NEAR(comb.spacing_mhz, c.spacing, 0.01) << c.what;
        EXPECT_THAT(comb_sureness_text(comb), testing::StartsWith(c.sureness)) << c.what;
    }
}

// A station's files of known content, read and judged.
RecordReport judged(const KnownStation& station) {
    MeasurementSet set;
    std::string reason;
    testing::internal::CaptureStdout();
    const bool read = read_known_station(station, set, block_reading_for({}), reason);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(read) << reason;
    return analyse_set(set, {}).at(0);
}

const SourceHint* comb_hint(const RecordReport& report) {
    for (const SourceHint& hint : report.hints) {
        if (hint.kind == HintKind::kComb) {
            return &hint;
        }
    }
    return nullptr;
}

// Eight unrelated carriers at random frequencies, at least 0.25 MHz apart
// and +15 to +35 dB over the floor (-165 dBm/Hz): no comb. The old rule
// (three lines, any spacing) hinted a comb at more than half of them.
TEST(CombHint, UnrelatedCarriersAreNoComb) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> where(4.5, 35.5);
        std::uniform_real_distribution<double> height(15, 35);
        KnownStation station;
        station.mac = "00:0e:5c:00:01:01";
        station.seed = seed;
        station.blocks = 8;
        while (station.tones.size() < 8) {
            const double mhz = where(random);
            bool apart = true;
            for (const KnownTone& tone : station.tones) {
                apart = apart && std::abs(tone.mhz - mhz) >= 0.25;
            }
            if (apart) {
                station.tones.push_back({mhz, -165 + height(random), {}, {}});
            }
        }
        const RecordReport report = judged(station);
        EXPECT_GE(report.interferers.size(), 6u) << seed;
        EXPECT_EQ(comb_hint(report), nullptr) << seed;
    }
}

// A supply's comb on the files: named with its spacing, its lines and how
// sure the hint is.
TEST(CombHint, SupplyCombOnTheFilesIsNamed) {
    KnownStation station;
    station.mac = "00:0e:5c:00:01:02";
    station.seed = 5;
    station.blocks = 8;
    for (int k = 0; k < 6; ++k) {
        station.tones.push_back({14.5 + 0.5 * k, -138.0 - 2 * k, {}, {}});  // 22.5-25 MHz
    }
    const RecordReport report = judged(station);
    const SourceHint* hint = comb_hint(report);
    ASSERT_NE(hint, nullptr);
    EXPECT_NEAR(hint->fundamental_mhz, 0.5, 1e-6);
    EXPECT_EQ(hint->lines_mhz.size(), 6u);
    EXPECT_EQ(
        hint->text,
        "comb every 0.500 MHz (6 lines, 22.5000-25.0000 MHz): a switching power supply or "
        "motor drive? (likely: evenly spaced lines of smooth levels) switch things off one by one "
        "while you watch it");
}

}  // namespace
