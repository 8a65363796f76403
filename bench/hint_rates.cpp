// The rates of the report's hints and of its network view, measured on
// stations of known content (files written as the measurement writes
// them, fixed seeds): comb hints on unrelated carriers and on supplies'
// combs, common and local interferers with weak copies and with two
// carriers close together. Prints one line a measurement.
//
//   hint_rates [--seeds N]   (N stations a case; 300 by default)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "known_noise.h"
#include "network_interferers.h"
#include "quiet_stdout.h"
#include "record_analysis.h"

namespace {

// Where the sources stand on the converter's axis: inside the known
// stations' band (12-44 MHz on the files' axis) and below half the sampling
// rate (40 MHz on the files'), where the report judges them, a little
// inside so that no line stands at an edge.
constexpr double kLowMhz = 4.5;
constexpr double kHighMhz = 31.5;

struct Analysed {
    MeasurementSet set;
    std::vector<RecordReport> reports;
};

// The stations' files read and judged.
void analyse(const std::vector<KnownStation>& stations, Analysed& out) {
    const AnalysisSettings settings;
    {
        const QuietStdout quiet;
        for (const KnownStation& station : stations) {
            std::string reason;
            if (!read_known_station(station, out.set, block_reading_for(settings), reason)) {
                std::fprintf(stderr, "hint_rates: %s\n", reason.c_str());
                std::exit(2);
            }
        }
    }
    out.reports = analyse_set(out.set, settings);
}

// The floor's level of a clean station, dBm/Hz.
double floor_level() {
    KnownStation station;
    station.mac = "00:0e:5c:00:00:01";
    Analysed analysed;
    analyse({station}, analysed);
    return analysed.reports.at(0).floor;
}

const SourceHint* comb_hint(const RecordReport& report) {
    for (const SourceHint& hint : report.hints) {
        if (hint.kind == HintKind::kComb) {
            return &hint;
        }
    }
    return nullptr;
}

std::string mac_of(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "00:0e:5c:00:%02x:%02x", (n >> 8) & 0xff, n & 0xff);
    return text;
}

// Unrelated carriers at random frequencies, at least 0.25 MHz apart, +15
// to +35 dB over the floor.
void comb_false_hints(int carriers, int seeds, double floor) {
    int hinted = 0;
    int likely = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(1000 * carriers + seed));
        std::uniform_real_distribution<double> where(kLowMhz, kHighMhz);
        std::uniform_real_distribution<double> height(15, 35);
        KnownStation station;
        station.mac = mac_of(seed);
        station.seed = static_cast<uint32_t>(seed);
        while (station.tones.size() < static_cast<std::size_t>(carriers)) {
            const double mhz = where(random);
            bool apart = true;
            for (const KnownTone& tone : station.tones) {
                apart = apart && std::abs(tone.mhz - mhz) >= 0.25;
            }
            if (apart) {
                station.tones.push_back({mhz, floor + height(random), {}, {}});
            }
        }
        Analysed analysed;
        analyse({station}, analysed);
        if (const SourceHint* hint = comb_hint(analysed.reports.at(0))) {
            ++hinted;
            likely += hint->text.find("(likely") != std::string::npos ? 1 : 0;
        }
    }
    std::printf("comb hint on %d unrelated carriers: %d of %d stations (%d likely)\n", carriers,
                hinted, seeds, likely);
}

// A supply's comb: lines from +25 dB over the floor, 1 dB weaker each,
// starting anywhere between two lines.
void comb_detection(double spacing, int lines, int seeds, double floor) {
    int named = 0;
    int all_lines = 0;
    int likely = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(7919 * lines + 31 * seed + (spacing < 0.3)));
        std::uniform_real_distribution<double> start(kLowMhz, kHighMhz - spacing * lines);
        KnownStation station;
        station.mac = mac_of(seed);
        station.seed = static_cast<uint32_t>(100 + seed);
        const double first = start(random);
        for (int k = 0; k < lines; ++k) {
            station.tones.push_back({first + spacing * k, floor + 25 - k, {}, {}});
        }
        Analysed analysed;
        analyse({station}, analysed);
        const SourceHint* hint = comb_hint(analysed.reports.at(0));
        if (hint != nullptr && std::abs(hint->fundamental_mhz - spacing) < 0.01) {
            ++named;
            all_lines += hint->lines_mhz.size() == static_cast<std::size_t>(lines) ? 1 : 0;
            likely += hint->text.find("(likely") != std::string::npos ? 1 : 0;
        }
    }
    std::printf("comb every %.2f MHz, %d lines: named %d of %d (all lines %d, likely %d)\n",
                spacing, lines, named, seeds, all_lines, likely);
}

// A carrier at the drop: +25 dB at one station, +copy_db at two others,
// absent at a fourth. Right: common at exactly the three.
void weak_copies(double copy_db, int seeds, double floor) {
    int right = 0;
    int common = 0;
    int fourth = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(5000 + seed));
        std::uniform_real_distribution<double> where(kLowMhz, kHighMhz);
        const double mhz = where(random);
        std::vector<KnownStation> stations(4);
        const double heights[] = {25, copy_db, copy_db};
        for (int s = 0; s < 4; ++s) {
            stations[s].mac = mac_of(16 * seed + s);
            stations[s].seed = static_cast<uint32_t>(40 * seed + s);
            if (s < 3) {
                stations[s].tones.push_back({mhz, floor + heights[s], {}, {}});
            }
        }
        Analysed analysed;
        analyse(stations, analysed);
        const NetworkView view = network_view(analysed.reports);
        for (const NetworkInterferer& group : view.interferers) {
            if (std::abs(group.mhz - (mhz + kKnownOffsetMhz)) > 0.07) {
                continue;
            }
            common += group.common() ? 1 : 0;
            bool at_fourth = false;
            for (const NetworkSighting& sighting : group.sightings) {
                at_fourth = at_fourth || sighting.report->mac == stations[3].mac;
            }
            fourth += at_fourth ? 1 : 0;
            right += group.sightings.size() == 3 && !at_fourth ? 1 : 0;
        }
    }
    std::printf(
        "carrier +25 dB at one station, +%.1f dB at two more: common %d of %d, at exactly "
        "the three %d, at the fourth (false) %d\n",
        copy_db, common, seeds, right, fourth);
}

// Two local carriers, +25 dB, apart_mhz apart, at two stations of three.
// Right: two local interferers, each at its own station.
void close_carriers(double apart_mhz, int seeds, double floor) {
    int right = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(9000 + seed + static_cast<int>(apart_mhz * 1e4)));
        std::uniform_real_distribution<double> where(kLowMhz, kHighMhz - 0.3);
        const double mhz = where(random);
        std::vector<KnownStation> stations(3);
        for (int s = 0; s < 3; ++s) {
            stations[s].mac = mac_of(16 * seed + s);
            stations[s].seed = static_cast<uint32_t>(70 * seed + s);
        }
        stations[0].tones.push_back({mhz, floor + 25, {}, {}});
        stations[1].tones.push_back({mhz + apart_mhz, floor + 25, {}, {}});
        Analysed analysed;
        analyse(stations, analysed);
        const NetworkView view = network_view(analysed.reports);
        int locals = 0;
        for (const NetworkInterferer& group : view.interferers) {
            locals += group.common() ? 0 : 1;
        }
        right += view.interferers.size() == 2 && locals == 2 ? 1 : 0;
    }
    std::printf("two local carriers %.4f MHz apart at two stations: two local %d of %d\n",
                apart_mhz, right, seeds);
}

}  // namespace

int main(int argc, char** argv) {
    int seeds = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
            seeds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: hint_rates [--seeds N]\n");
            return 2;
        }
    }
    if (seeds < 1) {
        std::fprintf(stderr, "hint_rates: --seeds wants a positive number\n");
        return 2;
    }
    const double floor = floor_level();
    std::printf("floor %.1f dBm/Hz, 16 blocks a station\n", floor);
    comb_false_hints(6, seeds, floor);
    comb_false_hints(8, seeds, floor);
    for (const double spacing : {0.25, 0.5}) {
        for (int lines = 5; lines <= 8; ++lines) {
            comb_detection(spacing, lines, seeds / 3, floor);
        }
    }
    for (const double copy_db : {8.0, 6.0}) {
        weak_copies(copy_db, seeds / 3, floor);
    }
    for (const double apart : {0.0625, 0.125, 0.1875, 0.25}) {
        close_carriers(apart, seeds / 3, floor);
    }
    return 0;
}
