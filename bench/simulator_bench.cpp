// Times what the simulator's most costly description (the largest one its
// limits allow, linkapi/sim/description_limits.h) costs a run between two
// looks at a signal: the reading of the description, at the first library
// call, and one captured block of its station, at each capture.
//
//   simulator_bench [--benchmark_filter=...]
//
// Goal: each under a quarter of a second, so that a signal is honoured
// within a second whatever the description.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "description_limits.h"
#include "description_reader.h"
#include "noise_generator.h"

namespace {

using namespace linkapi_sim;

void BM_ReadMostCostlyDescription(benchmark::State& state) {
    const std::string text = most_costly_description();
    for (auto _ : state) {
        DescriptionResult result = read_description(text, "bench");
        if (!result.network) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadMostCostlyDescription)->Unit(benchmark::kMillisecond);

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

}  // namespace

BENCHMARK_MAIN();
