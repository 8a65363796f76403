// Times the spectrum of one station (32 blocks of noise) with the fast
// estimator and with the direct transform, for both sample counts, and
// prints how many times faster the fast one is.
//
//   spectrum_bench [--benchmark_filter=...]
//
// Goal: at least 300x at both sample counts, under 10 ms per station.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "spectrum.h"

namespace {

constexpr int32_t kBlocks = 32;  // the default repetition count

// kBlocks blocks of Gaussian noise (standard deviation 100 A/D units),
// clipped to 12 bits, the same for every run.
std::vector<int16_t> noise_blocks(int32_t sample_count) {
    std::mt19937 generator(20240605u + static_cast<uint32_t>(sample_count));
    std::normal_distribution<double> noise(0.0, 100.0);
    std::vector<int16_t> samples(static_cast<std::size_t>(sample_count) * kBlocks);
    for (int16_t& sample : samples) {
        sample = static_cast<int16_t>(std::clamp(std::lround(noise(generator)), -2048L, 2047L));
    }
    return samples;
}

// Keeps finish_spectrum's progress line off the benchmark's table.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

using Accumulate = Status (*)(SpectrumEstimator&, std::span<const int16_t>);

// One station as the capture runs it: a new estimator, prepare, every
// block, finish.
void run_station(benchmark::State& state, Accumulate accumulate) {
    const auto sample_count = static_cast<int32_t>(state.range(0));
    const uint8_t chip_id = sample_count == 2560 ? 2 : 0;
    const std::vector<int16_t> samples = noise_blocks(sample_count);
    const CalibrationCache no_calibration;
    std::vector<SpectrumLine> lines;
    QuietStdout quiet;
    for (auto _ : state) {
        SpectrumEstimator estimator;
        Status status = prepare_spectrum(estimator, sample_count);
        for (int32_t block = 0; block < kBlocks && status == kStatusOk; ++block) {
            status = accumulate(estimator, std::span<const int16_t>(samples).subspan(
                                               static_cast<std::size_t>(block) * sample_count,
                                               static_cast<std::size_t>(sample_count)));
        }
        if (status == kStatusOk) {
            status = finish_spectrum(estimator, kBlocks, chip_id, 4.002581e-10, 0, no_calibration,
                                     lines);
        }
        if (status != kStatusOk) {
            state.SkipWithError("the spectrum failed");
            break;
        }
        benchmark::DoNotOptimize(lines.data());
        benchmark::ClobberMemory();
    }
}

void BM_StationFast(benchmark::State& state) {
    run_station(state, accumulate_block);
}

void BM_StationDirect(benchmark::State& state) {
    run_station(state, accumulate_block_direct);
}

BENCHMARK(BM_StationFast)->Arg(2048)->Arg(2560)->Unit(benchmark::kMillisecond);
// A few seconds per station: a couple of stations are enough.
BENCHMARK(BM_StationDirect)->Arg(2048)->Arg(2560)->Iterations(2)->Unit(benchmark::kMillisecond);

// The console table; it also keeps each benchmark's mean time per station.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    struct Times {
        double real_ms = 0.0;
        double cpu_ms = 0.0;
        int runs = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                run.time_unit == benchmark::kMillisecond) {
                Times& times = times_[run.run_name.function_name + "/" + run.run_name.args];
                times.real_ms += run.GetAdjustedRealTime();
                times.cpu_ms += run.GetAdjustedCPUTime();
                ++times.runs;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The mean over the repetitions, or no runs.
    Times mean(const std::string& name) const {
        const auto found = times_.find(name);
        if (found == times_.end() || found->second.runs == 0) {
            return {};
        }
        const Times& sum = found->second;
        return {sum.real_ms / sum.runs, sum.cpu_ms / sum.runs, sum.runs};
    }

private:
    std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* n : {"2048", "2560"}) {
        const RatioReporter::Times fast = reporter.mean(std::string("BM_StationFast/") + n);
        const RatioReporter::Times direct = reporter.mean(std::string("BM_StationDirect/") + n);
        if (fast.runs == 0 || direct.runs == 0 || fast.cpu_ms <= 0.0 || fast.real_ms <= 0.0) {
            continue;
        }
        const double ratio = direct.cpu_ms / fast.cpu_ms;
        std::printf(
            "N=%s, 32 blocks: fast %.2f ms, direct %.0f ms per station (CPU time): %.0fx "
            "(real time: %.2f ms, %.0f ms, %.0fx); goal >= 300x and < 10 ms: %s\n",
            n, fast.cpu_ms, direct.cpu_ms, ratio, fast.real_ms, direct.real_ms,
            direct.real_ms / fast.real_ms,
            ratio >= 300.0 && fast.cpu_ms < 10.0 ? "met" : "NOT met");
    }
    return 0;
}
