// The rates of the block-by-block rules on stations of known content
// (fixed seeds): false bursts and hidden lines on noise alone, bursts that
// strong carriers would fake or hide, intermittent tones the average
// hides. Prints one line per case; the figures in docs/reports.md come
// from it.
//
//   block_judgement_rates [--stations N]   (N per case, 300 unless told)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "known_noise.h"
#include "quiet_stdout.h"
#include "record_analysis.h"

namespace {

constexpr double kFloor = -165.4;  // dBm/Hz on a line, the default sigma

// One per case. tally_station fills stations through named for every station; hits and exact are
// set only by a case's judge, so they stay zero in noise_alone.
struct Tally {
    int stations = 0;
    int hits = 0;      // what the case counts
    int exact = 0;     // ... with the exact blocks
    int marginal = 0;  // MARGINAL or FAIL
    int bursts = 0;    // stations with a burst
    int hidden = 0;    // stations with a line named from its blocks alone
    int named = 0;     // stations with any interferer
};

// Every other KnownStation field keeps its default. Each case adds its own base (10000, 20000,
// ...) to the seed, so cases draw different noise.
KnownStation station_of(uint32_t seed, int blocks) {
    KnownStation station;
    station.mac = "00:0e:5c:00:09:99";
    station.seed = seed;
    station.blocks = blocks;
    return station;
}

// The drawn blocks count from zero, and the report's block lists are compared one-based and
// sorted, so {4, 0} becomes {1, 5}.
std::vector<int> from_one(std::vector<int> blocks) {
    for (int& block : blocks) {
        ++block;
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// count distinct blocks of 32, drawn by random
std::vector<int> draw_blocks(std::mt19937& random, int count, int of) {
    // Shuffles all of 0..of-1 and keeps the first count, so the blocks are distinct; count must
    // not exceed of.
    std::vector<int> all(static_cast<std::size_t>(of));
    for (int b = 0; b < of; ++b) {
        all[static_cast<std::size_t>(b)] = b;
    }
    std::shuffle(all.begin(), all.end(), random);
    all.resize(static_cast<std::size_t>(count));
    std::sort(all.begin(), all.end());
    return all;
}

// A line of the band (at the converter, 5-30 MHz) on the 62.5 kHz grid
// or off it.
double draw_mhz(std::mt19937& random) {
    // Drawn from the case's own generator, so each case's frequencies follow from its seed.
    return std::uniform_real_distribution<double>(5.0, 30.0)(random);
}

// The report gives frequencies after the converter, so the drawn frequency is shifted by
// kKnownOffsetMhz. The first interferer within 0.07 MHz is taken; null when none is.
const Interferer* interferer_near(const RecordReport& report, double mhz) {
    for (const Interferer& interferer : report.interferers) {
        if (std::abs(interferer.mhz - (mhz + kKnownOffsetMhz)) <= 0.07) {
            return &interferer;
        }
    }
    return nullptr;
}

// Judges the station and counts what is always counted; judge adds the
// case's own.
using Judge = std::function<void(const RecordReport&, Tally&)>;

// Any failure, or a count of reports other than one, ends the program with status 2, so no rate is
// printed from a partial run.
void tally_station(const KnownStation& station, Tally& tally, const Judge& judge) {
    MeasurementSet set;
    std::vector<RecordReport> reports;
    std::string reason;
    {
        QuietStdout quiet;
        if (!judge_known_stations({station}, set, {}, reports, reason) || reports.size() != 1) {
            std::fprintf(stderr, "block_judgement_rates: %s\n", reason.c_str());
            std::exit(2);
        }
    }
    const RecordReport& report = reports[0];
    // A station counts at most once in each tally, however many bursts or interferers it has.
    ++tally.stations;
    tally.bursts += report.block_findings.burst_blocks.empty() ? 0 : 1;
    tally.named += report.interferers.empty() ? 0 : 1;
    tally.hidden += std::any_of(report.interferers.begin(), report.interferers.end(),
                                [](const Interferer& i) { return i.hidden; })
                        ? 1
                        : 0;
    // Every verdict but PASS counts here, MARGINAL and FAIL alike.
    tally.marginal += report.verdict == Verdict::kPass ? 0 : 1;
    // The judge runs last, with the same report, and adds only what its case counts.
    if (judge) {
        judge(report, tally);
    }
}

// hits_are labels the hits column; noise_alone passes "-", as it counts no hits.
void print(const char* what, const Tally& tally, const char* hits_are) {
    std::printf(
        "%-58s %5d stations: %s %d, exact %d; bursts %d, hidden lines %d, "
        "any interferer %d, not PASS %d\n",
        what, tally.stations, hits_are, tally.hits, tally.exact, tally.bursts, tally.hidden,
        tally.named, tally.marginal);
    // Flushed per case, so a long run shows each case as soon as it ends.
    std::fflush(stdout);
}

// Noise alone: the presence and strong rates per line and block as well.
void noise_alone(int stations, double dc, double tilt, const char* what) {
    // Over the judged lines, present and strong sum the blocks over 6 dB and 12 dB, while
    // line_blocks adds every block of each line. With 32 blocks and 400 judged lines a station
    // adds 12800 line-blocks, and 13 present blocks among them print as 1.02 per 1000.
    Tally tally;
    double present = 0;
    double strong = 0;
    double line_blocks = 0;
    double present_anywhere = 0;  // over all lines, the band's edges and beyond
    double all_line_blocks = 0;
    for (int s = 0; s < stations; ++s) {
        KnownStation station = station_of(static_cast<uint32_t>(10000 + s), 32);
        station.dc = dc;
        station.tilt = tilt;
        tally_station(station, tally, [&](const RecordReport& report, Tally&) {
            const BlockStatistics* blocks = report.block_findings.holds;
            // A report without block statistics adds nothing to the rates, though its station
            // still counts in the tally.
            if (blocks == nullptr) {
                return;
            }
            const auto [first, end] = judged_line_range(report);
            for (std::size_t u = first; u < end; ++u) {
                present += blocks->present_blocks[u];
                strong += blocks->strong_blocks[u];
                line_blocks += blocks->blocks;
            }
            // Every line of the statistics counts here, not only those of judged_line_range.
            for (const uint32_t count : blocks->present_blocks) {
                present_anywhere += count;
                all_line_blocks += blocks->blocks;
            }
        });
    }
    print(what, tally, "-");
    std::printf(
        "%-58s per 1000 line-blocks of the band: present (6 dB) %.2f, strong (12 dB) "
        "%.4f; of all lines: present %.2f\n",
        "", 1000 * present / line_blocks, 1000 * strong / line_blocks,
        1000 * present_anywhere / all_line_blocks);
}

// The generator is seeded by the level, so the three levels draw different frequencies and blocks.
void intermittent_carriers(int stations, double over) {
    Tally tally;
    std::mt19937 random(static_cast<uint32_t>(over * 100));
    for (int s = 0; s < stations; ++s) {
        // Seeds run from 20000 + 1000·over, so over 30 starts at 50000.
        KnownStation station = station_of(static_cast<uint32_t>(20000 + s + 1000 * over), 32);
        // The on-block count cycles with the station: s = 0 has 1 block, s = 17 has 2.
        const int count = 1 + s % 16;
        const double mhz = draw_mhz(random);
        const std::vector<int> on = draw_blocks(random, count, 32);
        // The level is absolute, kFloor + over; the empty last field leaves every on block at the
        // same gain.
        station.tones.push_back({mhz, kFloor + over, on, {}});
        tally_station(station, tally, [&](const RecordReport& report, Tally& t) {
            const Interferer* carrier = interferer_near(report, mhz);
            t.hits += carrier != nullptr;
            // exact needs strong_blocks to list exactly the on blocks; a carrier named with a
            // block missed or added is only a hit.
            t.exact += carrier != nullptr && carrier->strong_blocks == from_one(on);
        });
    }
    const std::string what = "intermittent carrier +" + std::to_string(static_cast<int>(over)) +
                             " dB in 1..16 of 32 blocks";
    print(what.c_str(), tally, "named");
}

void bursts_beside(int stations, double carrier_db, double burst_db) {
    Tally tally;
    std::mt19937 random(static_cast<uint32_t>(carrier_db * 10 + burst_db));
    for (int s = 0; s < stations; ++s) {
        KnownStation station = station_of(static_cast<uint32_t>(30000 + s + 1000 * carrier_db), 32);
        // A carrier_db of 0 means no carrier; the empty block list keeps a carrier on in every
        // block.
        if (carrier_db > 0) {
            station.tones.push_back({draw_mhz(random), kFloor + carrier_db, {}, {}});
        }
        // One to six burst blocks, cycling with the station.
        const std::vector<int> on = draw_blocks(random, 1 + s % 6, 32);
        station.burst_blocks = on;
        // Burst noise adds in power, so total over floor is 10^(burst_db/10): 10 dB gives 3 times
        // floor_sigma, 7 dB about 2.0 times.
        station.burst_sigma = station.floor_sigma * std::sqrt(std::pow(10, burst_db / 10) - 1);
        tally_station(station, tally, [&](const RecordReport& report, Tally& t) {
            // A hit is any burst found; exact needs the found burst blocks to equal the drawn
            // ones.
            t.hits += !report.block_findings.burst_blocks.empty();
            t.exact += report.block_findings.burst_blocks == from_one(on);
        });
    }
    const std::string what =
        "bursts +" + std::to_string(static_cast<int>(burst_db)) + " dB in 1..6 blocks" +
        (carrier_db > 0
             ? ", steady carrier +" + std::to_string(static_cast<int>(carrier_db)) + " dB"
             : "");
    print(what.c_str(), tally, "found");
}

void hidden_tones(int stations, double level, int count, const char* what) {
    Tally tally;
    // Seeded from level and count: -150 dBm/Hz with 2 blocks gives 1502.
    std::mt19937 random(static_cast<uint32_t>(-level * 10 + count));
    int over_mask = 0;
    for (int s = 0; s < stations; ++s) {
        KnownStation station = station_of(static_cast<uint32_t>(40000 + s + 100 * count), 32);
        const double mhz = draw_mhz(random);
        const std::vector<int> on = draw_blocks(random, count, 32);
        station.tones.push_back({mhz, level, on, {}});
        tally_station(station, tally, [&](const RecordReport& report, Tally& t) {
            const Interferer* tone = interferer_near(report, mhz);
            t.hits += tone != nullptr;
            t.exact += tone != nullptr && tone->strong_blocks == from_one(on);
            // Counted only where the tone is named: the strongest block of its line is compared
            // with the report's mask.
            over_mask +=
                tone != nullptr && report.block_findings.max_level(tone->line) > report.mask;
        });
    }
    print(what, tally, "named");
    std::printf("%-58s its strongest block over the mask at %d stations\n", "", over_mask);
}

}  // namespace

int main(int argc, char** argv) {
    int stations = 300;
    if (argc == 3 && std::strcmp(argv[1], "--stations") == 0) {
        // A text that is no number reads as 0, which the range check below refuses.
        stations = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: block_judgement_rates [--stations N]\n");
        return 2;
    }
    if (stations < 1 || stations > 100000) {
        std::fprintf(stderr, "block_judgement_rates: --stations takes 1 to 100000\n");
        return 2;
    }
    // The white-noise case runs four times the stations, 1200 by default.
    noise_alone(stations * 4, 0, 0, "white noise, 32 blocks");
    noise_alone(stations, 1, 0.5, "coloured floor (tilt 0.5), converter offset 1");
    for (const double over : {30.0, 35.0, 45.0}) {
        intermittent_carriers(stations, over);
    }
    // Bursts alone at 7 and 10 dB, then 10 dB bursts beside carriers 30 and 40 dB up, then 7 dB
    // beside 40.
    bursts_beside(stations, 0, 7);
    bursts_beside(stations, 0, 10);
    bursts_beside(stations, 30, 10);
    bursts_beside(stations, 40, 10);
    bursts_beside(stations, 40, 7);
    hidden_tones(stations, kFloor + 20, 3, "tone +20 dB in 3 of 32 blocks");
    hidden_tones(stations, kFloor + 20, 1, "tone +20 dB in 1 of 32 blocks");
    hidden_tones(stations, kFloor + 14, 2, "tone +14 dB in 2 of 32 blocks");
    // This case gives the tone an absolute level, not one over kFloor.
    hidden_tones(stations, -150, 2, "tone -150 dBm/Hz (the mask) in 2 of 32 blocks");
    return 0;
}
