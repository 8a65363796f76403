// The report's rates on stations of known content: files written as the
// measurement writes them from noise we chose (fixed seeds), read and
// judged as the report judges them, and the report's findings held against
// what was put in. One line per case: how many stations (or visits), and
// for each outcome in how many it came out.
//
//   report_rates [--quick] [--stations N] [--only TEXT]
//
// False alarms: a clean floor, white or shaped, with a converter offset of
// 1 LSB, at -R 1, 4, 32 and 100, the judged band taking in the converter's
// DC line: stations with any interferer, any but the DC line, any burst,
// a comb hint, any hint, a verdict other than PASS (goal: none in 1,000).
// Detections: steady tones of +12 and +20 dB, an intermittent tone (3 of
// 32 blocks at +20 dB), bursts of +10 dB beside a steady +30 dB carrier
// (and a strong intermittent carrier without bursts, which must not read as
// bursts), a dense comb (8 lines 0.25 MHz apart), a carrier common to three
// stations of six with weak copies (+25 dB at one, +8 dB at two), a wideband
// region (1.5 MHz of raised noise), and tones at one block. Levels are over
// the floor the report measures on a clean station.
//
// It prints what the report's rules give today; the time taken goes last.
// --quick: 20 stations a case (a check that it runs); --stations N: N a
// case (the false alarms at -R 100 take a third of N, at least 1); --only
// TEXT: only the cases whose name holds TEXT (the seeds stay those of the
// whole run).

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "known_noise.h"
#include "network_interferers.h"
#include "record_analysis.h"
#include "record_report.h"

namespace {

// One trial: the stations of a visit (one, or several side by side) and
// where the truth lies.
struct Trial {
    std::vector<KnownStation> stations;
    std::vector<double> mhz;  // on the files' axis
    std::vector<int> blocks;  // from 1, as the report numbers them
};

// What the report said of a trial.
struct Said {
    const std::vector<RecordReport>& reports;
    const NetworkView& view;
};

struct Outcome {
    std::string name;
    std::function<bool(const Trial&, const Said&)> came_out;
};

struct Case {
    std::string name;
    double share = 1.0;  // of the stations asked for
    std::function<Trial(uint32_t seed)> make;
    std::vector<Outcome> outcomes;
};

// Uniform in [low, high) from the trial's own generator (the same numbers
// on every platform).
double uniform(std::mt19937& random, double low, double high) {
    return low + (high - low) * (static_cast<double>(random()) / 4294967296.0);
}

// k distinct blocks of blocks, from 0, in order.
std::vector<int> some_blocks(std::mt19937& random, int k, int blocks) {
    std::vector<int> all(static_cast<std::size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        all[static_cast<std::size_t>(b)] = b;
    }
    std::shuffle(all.begin(), all.end(), random);
    all.resize(static_cast<std::size_t>(k));
    std::sort(all.begin(), all.end());
    return all;
}

std::string mac_of(int station) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "00:0e:5c:00:01:%02x", station & 0xFF);
    return mac;
}

KnownStation station_of(int number, uint32_t seed, int blocks, double dc, double tilt) {
    KnownStation station;
    station.mac = mac_of(number);
    station.seed = seed;
    station.blocks = blocks;
    station.dc = dc;
    station.tilt = tilt;
    return station;
}

// A station whose judged band takes in the converter's DC line (the band
// plan's start, 8 MHz on the files' axis), where an offset would show.
KnownStation from_dc_line(KnownStation station) {
    station.band_start_mhz = 0;
    return station;
}

KnownTone tone_at(double converter_mhz, double level, std::vector<int> blocks = {}) {
    return {converter_mhz, level, std::move(blocks), {}};
}

const Interferer* interferer_near(const RecordReport& report, double mhz, double within = 0.07) {
    for (const Interferer& interferer : report.interferers) {
        if (std::abs(interferer.mhz - mhz) <= within) {
            return &interferer;
        }
    }
    return nullptr;
}

bool has_hint(const RecordReport& report, HintKind kind) {
    return std::any_of(report.hints.begin(), report.hints.end(),
                       [kind](const SourceHint& hint) { return hint.kind == kind; });
}

bool has_comb_every(const RecordReport& report, double spacing_mhz) {
    return std::any_of(report.hints.begin(), report.hints.end(), [&](const SourceHint& hint) {
        return hint.kind == HintKind::kComb && std::abs(hint.fundamental_mhz - spacing_mhz) < 0.01;
    });
}

// The stations' files read and judged as the report judges a visit.
std::vector<RecordReport> judge(const Trial& trial, MeasurementSet& set) {
    const AnalysisSettings settings;
    for (const KnownStation& station : trial.stations) {
        std::string reason;
        if (!read_known_station(station, set, block_reading_for(settings), reason)) {
            std::fprintf(stderr, "report_rates: station %s: %s\n", station.mac.c_str(),
                         reason.c_str());
            std::exit(2);
        }
    }
    return analyse_set(set, settings);
}

// The floor's level (dBm/Hz) the report measures on a clean station.
double measured_floor() {
    Trial trial;
    trial.stations.push_back(station_of(0, 1, 32, 0, 0));
    MeasurementSet set;
    return judge(trial, set).at(0).floor;
}

std::vector<Outcome> false_alarm_outcomes() {
    return {
        {"interferer",
         [](const Trial&, const Said& s) { return !s.reports[0].interferers.empty(); }},
        {"interferer off the DC line",
         [](const Trial&, const Said& s) {
             const std::vector<Interferer>& found = s.reports[0].interferers;
             return std::any_of(found.begin(), found.end(), [](const Interferer& i) {
                 return std::abs(i.mhz - kKnownOffsetMhz) > kSameInterfererMhz;
             });
         }},
        {"burst", [](const Trial&,
                     const Said& s) { return !s.reports[0].block_findings.burst_blocks.empty(); }},
        {"comb hint",
         [](const Trial&, const Said& s) { return has_hint(s.reports[0], HintKind::kComb); }},
        {"any hint", [](const Trial&, const Said& s) { return !s.reports[0].hints.empty(); }},
        {"not PASS",
         [](const Trial&, const Said& s) { return s.reports[0].verdict != Verdict::kPass; }},
    };
}

std::vector<Case> cases(double floor) {
    std::vector<Case> all;
    for (const double tilt : {0.0, 0.5}) {
        for (const int blocks : {1, 4, 32, 100}) {
            char name[96];
            std::snprintf(name, sizeof name, "false alarms: %s floor, dc 1 LSB in band, -R %d",
                          tilt == 0 ? "white" : "shaped (tilt 0.5)", blocks);
            all.push_back({name, blocks == 100 ? 1.0 / 3 : 1.0,
                           [blocks, tilt](uint32_t seed) {
                               Trial trial;
                               trial.stations.push_back(
                                   from_dc_line(station_of(0, seed, blocks, 1.0, tilt)));
                               return trial;
                           },
                           false_alarm_outcomes()});
        }
    }
    const Outcome named = {"named", [](const Trial& t, const Said& s) {
                               return interferer_near(s.reports[0], t.mhz[0]) != nullptr;
                           }};
    const Outcome level_within = {
        "level within 0.3 dB", [](const Trial& t, const Said& s) {
            const Interferer* found = interferer_near(s.reports[0], t.mhz[0]);
            return found != nullptr && std::abs(found->level - t.stations[0].tones[0].level) <= 0.3;
        }};
    // on a line of the record (every 0.0625 MHz is one), or anywhere
    for (const bool on_line : {true, false}) {
        for (const double height : {12.0, 20.0}) {
            char name[96];
            std::snprintf(name, sizeof name, "steady tone +%.0f dB %s, -R 32", height,
                          on_line ? "on a line" : "anywhere");
            all.push_back({name,
                           1.0,
                           [floor, height, on_line](uint32_t seed) {
                               std::mt19937 random(seed);
                               double mhz = uniform(random, 5, 27);
                               if (on_line) {
                                   mhz = std::round(mhz / 0.0625) * 0.0625;
                               }
                               Trial trial;
                               trial.stations.push_back(station_of(0, seed, 32, 1.0, 0));
                               trial.stations[0].tones.push_back(tone_at(mhz, floor + height));
                               trial.mhz = {mhz + kKnownOffsetMhz};
                               return trial;
                           },
                           {named, level_within}});
        }
    }
    all.push_back({"intermittent tone +20 dB in 3 of 32 blocks",
                   1.0,
                   [floor](uint32_t seed) {
                       std::mt19937 random(seed);
                       const double mhz = uniform(random, 5, 27);
                       Trial trial;
                       trial.stations.push_back(station_of(0, seed, 32, 1.0, 0));
                       trial.stations[0].tones.push_back(
                           tone_at(mhz, floor + 20, some_blocks(random, 3, 32)));
                       trial.mhz = {mhz + kKnownOffsetMhz};
                       return trial;
                   },
                   {named, {"named intermittent", [](const Trial& t, const Said& s) {
                                const Interferer* found = interferer_near(s.reports[0], t.mhz[0]);
                                return found != nullptr &&
                                       found->kind == InterfererClass::kIntermittent;
                            }}}});
    all.push_back({"bursts +10 dB in 4 of 32 blocks beside a steady +30 dB carrier",
                   1.0,
                   [floor](uint32_t seed) {
                       std::mt19937 random(seed);
                       Trial trial;
                       trial.stations.push_back(station_of(0, seed, 32, 1.0, 0));
                       KnownStation& station = trial.stations[0];
                       station.tones.push_back(tone_at(uniform(random, 5, 27), floor + 30));
                       const std::vector<int> blocks = some_blocks(random, 4, 32);
                       station.burst_blocks = blocks;
                       station.burst_sigma =
                           station.floor_sigma * std::sqrt(std::pow(10.0, 1.0) - 1);
                       for (const int block : blocks) {
                           trial.blocks.push_back(block + 1);
                       }
                       return trial;
                   },
                   {{"some burst",
                     [](const Trial&, const Said& s) {
                         return !s.reports[0].block_findings.burst_blocks.empty();
                     }},
                    {"exact blocks", [](const Trial& t, const Said& s) {
                         return s.reports[0].block_findings.burst_blocks == t.blocks;
                     }}}});
    all.push_back({"no bursts: a +35 dB carrier in 8 of 32 blocks",
                   1.0,
                   [floor](uint32_t seed) {
                       std::mt19937 random(seed);
                       Trial trial;
                       trial.stations.push_back(station_of(0, seed, 32, 1.0, 0));
                       trial.stations[0].tones.push_back(
                           tone_at(uniform(random, 5, 27), floor + 35, some_blocks(random, 8, 32)));
                       return trial;
                   },
                   {{"false burst",
                     [](const Trial&, const Said& s) {
                         return !s.reports[0].block_findings.burst_blocks.empty();
                     }},
                    {"impulsive hint", [](const Trial&, const Said& s) {
                         return has_hint(s.reports[0], HintKind::kImpulsive);
                     }}}});
    all.push_back(
        {"dense comb: 8 lines 0.25 MHz apart, +20 dB",
         1.0,
         [floor](uint32_t seed) {
             std::mt19937 random(seed);
             const double first = uniform(random, 6, 20);
             Trial trial;
             trial.stations.push_back(station_of(0, seed, 32, 1.0, 0));
             for (int line = 0; line < 8; ++line) {
                 trial.stations[0].tones.push_back(tone_at(first + 0.25 * line, floor + 20));
                 trial.mhz.push_back(first + 0.25 * line + kKnownOffsetMhz);
             }
             return trial;
         },
         {{"comb hint at 0.25 MHz",
           [](const Trial&, const Said& s) { return has_comb_every(s.reports[0], 0.25); }},
          {"all 8 lines named", [](const Trial& t, const Said& s) {
               return std::all_of(t.mhz.begin(), t.mhz.end(), [&](double mhz) {
                   return interferer_near(s.reports[0], mhz) != nullptr;
               });
           }}}});
    all.push_back({"common carrier: +25 dB at 1, +8 dB at 2 of 6 stations (visits)",
                   0.25,
                   [floor](uint32_t seed) {
                       std::mt19937 random(seed);
                       const double mhz = uniform(random, 5, 27);
                       Trial trial;
                       for (int s = 0; s < 6; ++s) {
                           trial.stations.push_back(
                               station_of(s, seed * 8 + static_cast<uint32_t>(s), 32, 1.0, 0));
                       }
                       trial.stations[0].tones.push_back(tone_at(mhz, floor + 25));
                       trial.stations[1].tones.push_back(tone_at(mhz, floor + 8));
                       trial.stations[2].tones.push_back(tone_at(mhz, floor + 8));
                       trial.mhz = {mhz + kKnownOffsetMhz};
                       return trial;
                   },
                   {{"called common",
                     [](const Trial& t, const Said& s) {
                         return std::any_of(s.view.interferers.begin(), s.view.interferers.end(),
                                            [&](const NetworkInterferer& i) {
                                                return same_interferer(i.mhz, t.mhz[0]) &&
                                                       i.common();
                                            });
                     }},
                    {"seen at all three", [](const Trial& t, const Said& s) {
                         return std::any_of(s.view.interferers.begin(), s.view.interferers.end(),
                                            [&](const NetworkInterferer& i) {
                                                return same_interferer(i.mhz, t.mhz[0]) &&
                                                       i.sightings.size() == 3;
                                            });
                     }}}});
    all.push_back(
        {"wideband region: 1.5 MHz of noise +15 dB",
         1.0,
         [floor](uint32_t seed) {
             std::mt19937 random(seed);
             const double from = uniform(random, 6, 24);
             Trial trial;
             trial.stations.push_back(station_of(0, seed, 32, 1.0, 0));
             // a line on every bin with a fresh phase every block: noise
             for (int line = 0; line < 48; ++line) {
                 trial.stations[0].tones.push_back(
                     tone_at(from + line * kKnownSamplingMhz / kKnownSamples, floor + 15));
             }
             trial.mhz = {from + kKnownOffsetMhz, from + 1.5 + kKnownOffsetMhz};
             return trial;
         },
         {{"named inside it",
           [](const Trial& t, const Said& s) {
               return std::any_of(
                   s.reports[0].interferers.begin(), s.reports[0].interferers.end(),
                   [&](const Interferer& i) { return i.mhz >= t.mhz[0] && i.mhz <= t.mhz[1]; });
           }},
          {"wideband hint", [](const Trial&, const Said& s) {
               return std::any_of(s.reports[0].hints.begin(), s.reports[0].hints.end(),
                                  [](const SourceHint& hint) {
                                      return hint.text.find("wideband") != std::string::npos;
                                  });
           }}}});
    // one block: a line must stand beyond chance as well as the threshold
    // (12.1 dB at one block of 2,048 samples)
    for (const double height : {13.0, 16.0}) {
        char name[96];
        std::snprintf(name, sizeof name, "steady tone +%.0f dB on a line, -R 1", height);
        all.push_back({name,
                       1.0,
                       [floor, height](uint32_t seed) {
                           std::mt19937 random(seed);
                           const double mhz = std::round(uniform(random, 5, 27) / 0.0625) * 0.0625;
                           Trial trial;
                           trial.stations.push_back(station_of(0, seed, 1, 1.0, 0));
                           trial.stations[0].tones.push_back(tone_at(mhz, floor + height));
                           trial.mhz = {mhz + kKnownOffsetMhz};
                           return trial;
                       },
                       {named}});
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    int stations = 1000;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            stations = 20;
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--stations" && i + 1 < argc) {
            stations = std::atoi(argv[++i]);
            if (stations < 1) {
                std::fprintf(stderr, "report_rates: --stations needs a whole number from 1\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: report_rates [--quick] [--stations N] [--only TEXT]\n");
            return 2;
        }
    }
    // the measurement's progress lines go where the measurement prints
    // them; the rates go to the real standard output
    std::FILE* out = fdopen(dup(STDOUT_FILENO), "w");
    if (out == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fprintf(stderr, "report_rates: cannot set standard output aside\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const double floor = measured_floor();
    std::fprintf(out, "floor of a clean station: %.1f dBm/Hz; levels below are over it\n", floor);
    std::fflush(out);
    uint32_t base = 0;
    for (const Case& c : cases(floor)) {
        base += 1000003;
        if (c.name.find(only) == std::string::npos) {
            continue;
        }
        const int trials = std::max(1, static_cast<int>(stations * c.share));
        std::vector<int> counts(c.outcomes.size(), 0);
        for (int t = 0; t < trials; ++t) {
            const Trial trial = c.make(base + static_cast<uint32_t>(t));
            MeasurementSet set;
            const std::vector<RecordReport> reports = judge(trial, set);
            const NetworkView view = network_view(reports);
            const Said said{reports, view};
            for (std::size_t o = 0; o < c.outcomes.size(); ++o) {
                counts[o] += c.outcomes[o].came_out(trial, said) ? 1 : 0;
            }
        }
        std::fprintf(out, "%-64s %5d:", c.name.c_str(), trials);
        for (std::size_t o = 0; o < c.outcomes.size(); ++o) {
            std::fprintf(out, "%s %s %d (%.1f%%)", o > 0 ? "," : "", c.outcomes[o].name.c_str(),
                         counts[o], 100.0 * counts[o] / trials);
        }
        std::fprintf(out, "\n");
        std::fflush(out);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(out, "took %.1f s\n", seconds);
    std::fclose(out);
    return 0;
}
