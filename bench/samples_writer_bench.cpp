// Writing a samples file of about one million lines three ways: with the
// tool's writer, with plain printf formatting of every line, and by writing
// the finished bytes from memory (the limit any writer can reach).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "measurement_files.h"
#include "sample_spool.h"

namespace {

constexpr int32_t kSampleCount = 2048;
constexpr int32_t kBlocks = 489;  // 1 001 472 lines

const std::vector<int16_t>& samples() {
    static const std::vector<int16_t> values = [] {
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 300.0);
        std::vector<int16_t> v(static_cast<std::size_t>(kSampleCount) * kBlocks);
        for (auto& s : v) {
            s = static_cast<int16_t>(std::clamp(noise(random), -2048.0, 2047.0));
        }
        return v;
    }();
    return values;
}

std::string target() {
    return "/tmp/samples-writer-bench." + std::to_string(getpid());
}

// Every variant writes a new file: replacing a large file costs the file
// system the same whoever writes, so it is kept out of the comparison.
void remove_target(benchmark::State& state) {
    state.PauseTiming();
    unlink(target().c_str());
    state.ResumeTiming();
}

void BM_ToolWriter(benchmark::State& state) {
    SampleSpool spool;
    spool.open(target());
    spool.append(samples());
    const MeasurementHeader header{674, "Coax 12-44  #1.0", {2, 7, 6, 1}, "00:0e:5c:00:00:10"};
    for (auto _ : state) {
        remove_target(state);
        OutputGroup files;
        if (write_samples_file(target(), false, header, spool, kSampleCount, kBlocks, files) != 0) {
            state.SkipWithError("write failed");
        }
    }
    state.counters["lines"] = static_cast<double>(samples().size());
    unlink(target().c_str());
}

void BM_PrintfEveryLine(benchmark::State& state) {
    for (auto _ : state) {
        remove_target(state);
        std::FILE* file = std::fopen(target().c_str(), "w");
        for (int16_t s : samples()) {
            std::fprintf(file, "%f1\n", static_cast<double>(s) / kSampleCount);
        }
        std::fclose(file);
    }
    unlink(target().c_str());
}

void BM_BytesFromMemory(benchmark::State& state) {
    std::string bytes;
    for (int16_t s : samples()) {
        bytes += sample_line(s, kSampleCount);
    }
    for (auto _ : state) {
        remove_target(state);
        std::FILE* file = std::fopen(target().c_str(), "w");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    unlink(target().c_str());
}

BENCHMARK(BM_ToolWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintfEveryLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
