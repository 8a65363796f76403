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
#include <fftw3.h>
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

// The yardstick: the estimator's chirp-z transform, step for step, on
// FFTW's FFTs of 2P points (the estimator does each 2P-point FFT as two of
// P points): two segments at a time as v = u0 + j*u1, the chirped input
// transformed once, multiplied by the transforms of the "near" filter
// (outputs 0 .. P-1) and the "far" one (outputs -(P-1) .. 0), both
// transformed back. A station builds its tables as the estimator's does;
// FFTW's plans are made once, before the timing.
class FftwChirpZ {
public:
    explicit FftwChirpZ(int32_t p)
        : p_(p),
          m_(2 * p),
          input_(fftw_alloc_complex(static_cast<std::size_t>(m_))),
          spectrum_(fftw_alloc_complex(static_cast<std::size_t>(m_))),
          product_(fftw_alloc_complex(static_cast<std::size_t>(m_))),
          output_(fftw_alloc_complex(static_cast<std::size_t>(m_))) {
        forward_ = fftw_plan_dft_1d(m_, input_, spectrum_, FFTW_FORWARD, FFTW_MEASURE);
        backward_ = fftw_plan_dft_1d(m_, product_, output_, FFTW_BACKWARD, FFTW_MEASURE);
    }
    ~FftwChirpZ() {
        fftw_destroy_plan(forward_);
        fftw_destroy_plan(backward_);
        fftw_free(input_);
        fftw_free(spectrum_);
        fftw_free(product_);
        fftw_free(output_);
    }
    FftwChirpZ(const FftwChirpZ&) = delete;
    FftwChirpZ& operator=(const FftwChirpZ&) = delete;

    // One station: 32 blocks of n = 2P samples into P levels in dB (no
    // scale), as finish_spectrum gives them before its scale.
    void station(std::span<const int16_t> samples, int32_t blocks, uint8_t chip_id,
                 std::vector<double>& levels) {
        build_tables();
        std::vector<double> window(static_cast<std::size_t>(p_));
        double sum_of_squares = 0.0;
        for (int32_t k = 0; k < p_; ++k) {
            window[k] = (1.0 - std::cos(k * kCircle / p_)) * 0.5;
            sum_of_squares += window[k] * window[k];
        }
        std::vector<double> sum(static_cast<std::size_t>(p_), 0.0);
        std::vector<double> waiting(static_cast<std::size_t>(p_));
        std::vector<double> seg(static_cast<std::size_t>(p_));
        bool has_waiting = false;
        const int32_t n = 2 * p_;
        for (int32_t block = 0; block < blocks; ++block) {
            for (int32_t segment = 0; segment < 3; ++segment) {
                const std::size_t start = static_cast<std::size_t>(block) * n +
                                          static_cast<std::size_t>(segment) * (n / 4);
                std::vector<double>& cut = has_waiting ? seg : waiting;
                for (int32_t k = 0; k < p_; ++k) {
                    cut[k] = static_cast<double>(samples[start + k]) * window[k];
                }
                if (has_waiting) {
                    add_pair(waiting, seg, sum);
                }
                has_waiting = !has_waiting;
            }
        }
        if (has_waiting) {
            add_single(waiting, sum);
        }
        const double factor = 2 / (p_ * sampling_rate_of(chip_id)) / blocks / (sum_of_squares / p_);
        levels.resize(static_cast<std::size_t>(p_));
        for (int32_t j = 0; j < p_; ++j) {
            levels[j] = 10 * std::log10(factor * sum[j]);
        }
    }

private:
    using Complex = std::complex<double>;
    static constexpr double kCircle = 6.2832;
    static constexpr double kSegmentWeight = 0.3333333333333333;

    // a * b, without the library's checks for infinite operands, as the
    // estimator multiplies.
    static Complex times(Complex a, Complex b) {
        return {a.real() * b.real() - a.imag() * b.imag(),
                a.real() * b.imag() + a.imag() * b.real()};
    }

    // exp(-j*h*q/2), the phase reduced in extended precision.
    Complex chirp_at(int64_t q) const {
        const long double two_pi = 6.283185307179586476925286766559005768L;
        const long double phase = static_cast<long double>(q) * static_cast<long double>(step_) / 2;
        const double reduced = static_cast<double>(std::fmod(phase, two_pi));
        return {std::cos(reduced), -std::sin(reduced)};
    }

    void build_tables() {
        step_ = kCircle / p_;
        chirp_.resize(static_cast<std::size_t>(p_));
        outer_.resize(static_cast<std::size_t>(p_));
        for (int32_t k = 0; k < p_; ++k) {
            const int64_t k_squared = static_cast<int64_t>(k) * k;
            chirp_[k] = chirp_at(k_squared);
            outer_[k] = chirp_at(2 * k_squared);
        }
        build_filter(0, near_);
        build_filter(p_ - 1, far_);
    }

    // The conjugate chirp at lag l - shift, cyclic over 2P points, point P
    // never reached; transformed and divided by 2P.
    void build_filter(int32_t shift, std::vector<Complex>& filter) {
        const auto conjugate_chirp = [this](int64_t lag) {
            const int64_t distance = lag < 0 ? -lag : lag;
            return std::conj(distance < p_ ? chirp_[distance] : chirp_at(lag * lag));
        };
        for (int32_t l = 0; l < m_; ++l) {
            Complex value(0.0, 0.0);
            if (l < p_) {
                value = conjugate_chirp(l - shift);
            } else if (l > p_) {
                value = conjugate_chirp(l - m_ - shift);
            }
            input_[l][0] = value.real();
            input_[l][1] = value.imag();
        }
        fftw_execute(forward_);
        filter.resize(static_cast<std::size_t>(m_));
        for (int32_t r = 0; r < m_; ++r) {
            filter[r] = Complex(spectrum_[r][0], spectrum_[r][1]) / static_cast<double>(m_);
        }
    }

    // spectrum_ = the transform of the chirped v = first + j*second.
    void transform_input(const std::vector<double>& first, const std::vector<double>* second) {
        for (int32_t k = 0; k < p_; ++k) {
            const Complex v(first[k], second != nullptr ? (*second)[k] : 0.0);
            const Complex a = times(v, chirp_[k]);
            input_[k][0] = a.real();
            input_[k][1] = a.imag();
        }
        for (int32_t k = p_; k < m_; ++k) {
            input_[k][0] = 0.0;
            input_[k][1] = 0.0;
        }
        fftw_execute(forward_);
    }

    // out[o] = the convolution at the filter's output o, o < P.
    void convolve(const std::vector<Complex>& filter, std::vector<Complex>& out) {
        for (int32_t r = 0; r < m_; ++r) {
            const Complex product = times(Complex(spectrum_[r][0], spectrum_[r][1]), filter[r]);
            product_[r][0] = product.real();
            product_[r][1] = product.imag();
        }
        fftw_execute(backward_);
        out.resize(static_cast<std::size_t>(p_));
        for (int32_t o = 0; o < p_; ++o) {
            out[o] = Complex(output_[o][0], output_[o][1]);
        }
    }

    void add_single(const std::vector<double>& seg, std::vector<double>& sum) {
        transform_input(seg, nullptr);
        convolve(near_, near_out_);
        for (int32_t j = 0; j < p_; ++j) {
            sum[j] += power_of(near_out_[j].real(), near_out_[j].imag()) * kSegmentWeight;
        }
    }

    // With y the convolution, 2*X0[i] and 2j*X1[i] are, but for a common
    // factor of modulus 1, y[i] +- exp(j*h*i^2) * conj(y[-i]).
    void add_pair(const std::vector<double>& first, const std::vector<double>& second,
                  std::vector<double>& sum) {
        transform_input(first, &second);
        convolve(near_, near_out_);
        convolve(far_, far_out_);
        for (int32_t j = 0; j < p_; ++j) {
            const Complex at_i = near_out_[j];
            const Complex at_minus_i = times(std::conj(outer_[j]), std::conj(far_out_[p_ - 1 - j]));
            const Complex twice_first = at_i + at_minus_i;
            const Complex twice_second = at_i - at_minus_i;
            sum[j] += power_of(twice_first.real(), twice_first.imag()) * 0.25 * kSegmentWeight;
            sum[j] += power_of(twice_second.real(), twice_second.imag()) * 0.25 * kSegmentWeight;
        }
    }

    int32_t p_;
    int32_t m_;
    double step_ = 0.0;
    fftw_complex* input_;
    fftw_complex* spectrum_;
    fftw_complex* product_;
    fftw_complex* output_;
    fftw_plan forward_;
    fftw_plan backward_;
    std::vector<Complex> chirp_;
    std::vector<Complex> outer_;
    std::vector<Complex> near_;
    std::vector<Complex> far_;
    std::vector<Complex> near_out_;
    std::vector<Complex> far_out_;
};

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
