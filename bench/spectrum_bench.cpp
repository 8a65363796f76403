// Times the spectrum of one station (32 blocks of noise) for both sample
// counts, all in the same run: the estimator, the same chirp-z transform
// on FFTW's FFTs (the yardstick; left out when FFTW was not found at
// configuration), and the direct transform; and the FFTs of one segment
// length alone, ours in each kernel this processor runs and FFTW's. Prints
// the ratios, and how far the yardstick's levels are from the estimator's.
//
//   spectrum_bench [--benchmark_filter=...]
//
// Goal: the estimator at most 2x the yardstick and at least 250x faster
// than the direct transform, at both sample counts.
//
// FFTW is built into this bench only, never into the tools.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "fft.h"
#include "quiet_stdout.h"
#include "spectrum.h"

#ifdef HPNA_BENCH_FFTW
#include "fftw_chirp_z.h"
#endif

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

// Five repetitions of the estimator and the yardstick, whose medians are compared.
BENCHMARK(BM_StationFast)
    ->Arg(2048)
    ->Arg(2560)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
// A few seconds per station: a couple of stations are enough.
BENCHMARK(BM_StationDirect)->Arg(2048)->Arg(2560)->Iterations(2)->Unit(benchmark::kMillisecond);

#ifdef HPNA_BENCH_FFTW

void BM_StationFftw(benchmark::State& state) {
    const auto sample_count = static_cast<int32_t>(state.range(0));
    const uint8_t chip_id = sample_count == 2560 ? 2 : 0;
    const std::vector<int16_t> samples = noise_blocks(sample_count);
    FftwChirpZ chirp_z(sample_count / 2);
    std::vector<double> levels;
    for (auto _ : state) {
        chirp_z.station(samples, kBlocks, chip_id, levels);
        benchmark::DoNotOptimize(levels.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_StationFftw)
    ->Arg(2048)
    ->Arg(2560)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The FFT of one segment length alone, FFTW's.
void BM_FftFftw(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    fftw_complex* in = fftw_alloc_complex(static_cast<std::size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n));
    const fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    std::mt19937 generator(5u);
    std::normal_distribution<double> value(0.0, 100.0);
    for (int32_t k = 0; k < n; ++k) {
        in[k][0] = value(generator);
        in[k][1] = value(generator);
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

BENCHMARK(BM_FftFftw)
    ->Arg(1024)
    ->Arg(1280)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

#endif  // HPNA_BENCH_FFTW

// The FFT of one segment length alone, ours, in the kernel given (0
// portable, 1 AVX2); skipped where the processor lacks it.
void BM_FftOwn(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto kernel = static_cast<FftKernel>(state.range(1));
    const std::vector<FftKernel> here = fft_kernels_here();
    if (std::find(here.begin(), here.end(), kernel) == here.end()) {
        state.SkipWithError("this processor does not run that kernel");
        return;
    }
    FftPlan plan;
    plan_fft(plan, n);
    plan.kernel = kernel;
    std::mt19937 generator(5u);
    std::normal_distribution<double> value(0.0, 100.0);
    std::vector<std::complex<double>> in(static_cast<std::size_t>(n));
    for (std::complex<double>& v : in) {
        v = {value(generator), value(generator)};
    }
    std::vector<std::complex<double>> out(in.size());
    for (auto _ : state) {
        fft_forward(plan, in, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FftOwn)
    ->Args({1024, static_cast<int64_t>(FftKernel::kPortable)})
    ->Args({1024, static_cast<int64_t>(FftKernel::kAvx2)})
    ->Args({1280, static_cast<int64_t>(FftKernel::kPortable)})
    ->Args({1280, static_cast<int64_t>(FftKernel::kAvx2)})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The console table; it also keeps the median time of each benchmark, in
// milliseconds: the median of its repetitions where it has them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    struct Times {
        double real_ms = 0.0;
        double cpu_ms = 0.0;
        bool found = false;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const double to_ms = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const Times times{run.GetAdjustedRealTime() * to_ms, run.GetAdjustedCPUTime() * to_ms,
                              true};
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            if (run.run_type == Run::RT_Iteration) {
                runs_[name].push_back(times);
            } else if (run.aggregate_name == "median") {
                medians_[name] = times;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    Times median(const std::string& name) const {
        if (const auto found = medians_.find(name); found != medians_.end()) {
            return found->second;
        }
        const auto found = runs_.find(name);
        if (found == runs_.end() || found->second.empty()) {
            return {};
        }
        std::vector<double> real;
        std::vector<double> cpu;
        for (const Times& times : found->second) {
            real.push_back(times.real_ms);
            cpu.push_back(times.cpu_ms);
        }
        std::sort(real.begin(), real.end());
        std::sort(cpu.begin(), cpu.end());
        return {real[real.size() / 2], cpu[cpu.size() / 2], true};
    }

private:
    std::map<std::string, std::vector<Times>> runs_;
    std::map<std::string, Times> medians_;
};

#ifdef HPNA_BENCH_FFTW
// One station's levels from the estimator, before any scale.
std::vector<double> estimator_levels(int32_t sample_count) {
    const uint8_t chip_id = sample_count == 2560 ? 2 : 0;
    const std::vector<int16_t> samples = noise_blocks(sample_count);
    SpectrumEstimator estimator;
    std::vector<SpectrumLine> lines;
    QuietStdout quiet;
    Status status = prepare_spectrum(estimator, sample_count);
    for (int32_t block = 0; block < kBlocks && status == kStatusOk; ++block) {
        status = accumulate_block(estimator, std::span<const int16_t>(samples).subspan(
                                                 static_cast<std::size_t>(block) * sample_count,
                                                 static_cast<std::size_t>(sample_count)));
    }
    if (status == kStatusOk) {
        status = finish_spectrum(estimator, kBlocks, chip_id, 1.0, 0, CalibrationCache{}, lines);
    }
    std::vector<double> levels;
    for (const SpectrumLine& line : lines) {
        levels.push_back(line.level);
    }
    return levels;
}

// The largest difference between the estimator's levels and the
// yardstick's, in dB.
double yardstick_difference(int32_t sample_count) {
    const std::vector<double> ours = estimator_levels(sample_count);
    std::vector<double> theirs;
    FftwChirpZ chirp_z(sample_count / 2);
    chirp_z.station(noise_blocks(sample_count), kBlocks, sample_count == 2560 ? 2 : 0, theirs);
    if (ours.size() != theirs.size()) {
        return HUGE_VAL;
    }
    double worst = 0.0;
    for (std::size_t j = 0; j < ours.size(); ++j) {
        worst = std::max(worst, std::abs(ours[j] - theirs[j]));
    }
    return worst;
}
#endif  // HPNA_BENCH_FFTW

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto met = [](bool yes) { return yes ? "met" : "NOT met"; };
#ifdef HPNA_BENCH_FFTW
    const char* const kWithoutFftw = "";
#else
    const char* const kWithoutFftw = " (FFTW was not found when the bench was configured)";
#endif
    for (const int32_t n : {2048, 2560}) {
        const std::string arg = std::to_string(n);
        const RatioReporter::Times fast = reporter.median("BM_StationFast/" + arg);
        const RatioReporter::Times fftw = reporter.median("BM_StationFftw/" + arg);
        const RatioReporter::Times direct = reporter.median("BM_StationDirect/" + arg);
        if (!fast.found || fast.cpu_ms <= 0.0) {
            continue;
        }
        std::printf("N=%d, 32 blocks, CPU time per station: the estimator %.2f ms", n, fast.cpu_ms);
        if (fftw.found && fftw.cpu_ms > 0.0) {
            const double ratio = fast.cpu_ms / fftw.cpu_ms;
            std::printf("; on FFTW %.2f ms, %.2fx (goal <= 2x: %s)", fftw.cpu_ms, ratio,
                        met(ratio <= 2.0));
        } else {
            std::printf("; on FFTW: not run%s", kWithoutFftw);
        }
        if (direct.found) {
            const double ratio = direct.cpu_ms / fast.cpu_ms;
            std::printf("; direct %.0f ms, %.0fx faster (goal >= 250x: %s)", direct.cpu_ms, ratio,
                        met(ratio >= 250.0));
        }
        std::printf("\n");
        const int32_t p = n / 2;
        const RatioReporter::Times fftw_fft = reporter.median("BM_FftFftw/" + std::to_string(p));
        for (const FftKernel kernel : fft_kernels_here()) {
            const RatioReporter::Times own = reporter.median(
                "BM_FftOwn/" + std::to_string(p) + "/" + std::to_string(static_cast<int>(kernel)));
            if (!own.found) {
                continue;
            }
            std::printf("  FFT of %d points, %s kernel: %.2f us", p,
                        kernel == FftKernel::kAvx2 ? "AVX2" : "portable", own.cpu_ms * 1e3);
            if (fftw_fft.found && fftw_fft.cpu_ms > 0.0) {
                std::printf(", FFTW %.2f us, %.2fx", fftw_fft.cpu_ms * 1e3,
                            own.cpu_ms / fftw_fft.cpu_ms);
            }
            std::printf("\n");
        }
#ifdef HPNA_BENCH_FFTW
        if (fftw.found) {
            std::printf("  levels: the estimator's and FFTW's differ by at most %.1e dB\n",
                        yardstick_difference(n));
        }
#endif
    }
    return 0;
}
