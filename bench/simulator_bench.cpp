// Times what the simulator's limits (linkapi/sim/description_limits.h)
// let a description cost a run between two looks at a signal: the reading
// of a description of the largest size, at the first library call (the
// most costly description, and the largest lists of devices and of device
// memory), and one captured block of the most costly description's
// station, at each capture. Beside them, a block of every station of the
// built-in network (no goal: a figure to compare).
//
//   simulator_bench [--benchmark_filter=...]
//
// Goal: a block under a quarter of a second, a reading under half a second
// (in a fresh process, where memory is touched first), so that a signal is
// honoured within a second whatever the description.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "description_limits.h"
#include "description_reader.h"
#include "noise_generator.h"

namespace {

using namespace linkapi_sim;

// A description of the largest size: prefix, then entry(0), entry(1)...
// joined by commas while they fit, then suffix.
std::string filled(const std::string& prefix, std::string (*entry)(int),
                   const std::string& suffix) {
    std::string text = prefix;
    for (int i = 0;; ++i) {
        const std::string next = (i > 0 ? "," : "") + entry(i);
        if (text.size() + next.size() + suffix.size() > kLargestDescriptionBytes) {
            break;
        }
        text += next;
    }
    return text + suffix;
}

// The descriptions of the largest size that cost the most to read: the
// most costly one (a list of half a million numbers), and as many devices,
// or as many bytes of device memory, as fit.
std::string description_to_read(int64_t kind) {
    switch (kind) {
        case 1:
            return filled(R"({"devices": [)",
                          [](int i) {
                              char mac[32];
                              std::snprintf(mac, sizeof mac, R"({"mac":"00:0e:%02x:%02x:%02x:01"})",
                                            (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
                              return std::string(mac);
                          },
                          "]}");
        case 2:
            return filled(R"({"devices": [{"mac": "00:0e:5c:00:00:10", "memory": {"0x10": [)",
                          [](int) { return std::string("0"); }, "]}}]}");
        default:
            return most_costly_description();
    }
}

void BM_ReadLargestDescription(benchmark::State& state) {
    const std::string text = description_to_read(state.range(0));
    for (auto _ : state) {
        DescriptionResult result = read_description(text, "bench");
        if (!result.network) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(state.range(0) == 1   ? "devices"
                   : state.range(0) == 2 ? "memory bytes"
                                         : "the most costly");
}
BENCHMARK(BM_ReadLargestDescription)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_BlockOfMostCostlyDescription(benchmark::State& state) {
    const DescriptionResult result = read_description(most_costly_description(), "bench");
    if (!result.network) {
        state.SkipWithError(result.error.c_str());
        return;
    }
    const Device& station = result.network->devices.at(1);
    std::vector<uint16_t> words(3072);  // what a chip-id-2 capture delivers
    uint64_t block = 1;                 // every block but 0 looks through the whole burst list
    for (auto _ : state) {
        synthesize_block(station.noise, station.version[3], block++, words);
        benchmark::DoNotOptimize(words.data());
    }
}
BENCHMARK(BM_BlockOfMostCostlyDescription)->Unit(benchmark::kMillisecond);

// A block of every station of the built-in network: what a demo costs,
// which the line features a description may ask for must not slow down
// when it does not ask for them.
void BM_BlocksOfBuiltinNetwork(benchmark::State& state) {
    const DescriptionResult result = read_builtin_description();
    if (!result.network) {
        state.SkipWithError(result.error.c_str());
        return;
    }
    std::vector<uint16_t> words;
    uint64_t block = 0;
    for (auto _ : state) {
        for (const Device& station : result.network->devices) {
            words.resize(station.version[3] == 2 ? 3072 : 2048);
            synthesize_block(station.noise, station.version[3], block, words);
            benchmark::DoNotOptimize(words.data());
        }
        ++block;
    }
}
BENCHMARK(BM_BlocksOfBuiltinNetwork)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
