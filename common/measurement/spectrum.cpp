#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "fft.h"

namespace {

using Complex = std::complex<double>;
using Bins = std::array<Complex, kMaxSpectrumBins>;

// The weight of one of the three segments of a block: the double nearest 1/3.
constexpr double kSegmentWeight = 0.3333333333333333;
constexpr int kSegments = 3;
constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;

// One filter of the convolution: the transform of the conjugate chirp over
// 2P points, by even and odd frequency, divided by 2P.
struct ChirpFilter {
    Bins even{};
    Bins odd{};
};

}  // namespace

// The fast transform: Bluestein's algorithm for
//   X[i] = sum_k u[k] * exp(-j*h*i*k), h = 6.2832/P, k < P.
// With i*k = (i^2 + k^2 - (i-k)^2) / 2,
//   X[i] = exp(-j*h*i^2/2) * y[i],
//   y[i] = sum_k (u[k] * exp(-j*h*k^2/2)) * exp(+j*h*(i-k)^2/2),
// a convolution of the chirped input a with the conjugate chirp b, cyclic
// over M = 2P points, where lags -(P-1) .. P-1 fit without wrapping:
// y = IFFT(FFT(a) * FFT(b)). The inverse is taken as a forward FFT of the
// conjugate, z = FFT(conj(FFT(a) * FFT(b) / M)) = conj(y). Each 2P-point FFT
// is done as two P-point FFTs: by even and odd frequency for FFT(a), whose
// upper half is zero, and by even and odd time for z, of which only P points
// are used. (The P-point FFTs of the two block sizes are our own, fft.h.)
//
// Only |X[i]|^2 is needed. For one segment that is |y[i]|^2: the outer chirp
// drops out. Segments go through the convolution in pairs, in the order they
// come, so a block's last segment may wait for the next block (or for the
// end of the station). Two real segments go through one convolution as
// v = u0 + j*u1: since X(u)[-i] = conj(X(u)[i]) for real u,
//   2*X0[i] = T[i] + conj(T[-i]),  2j*X1[i] = T[i] - conj(T[-i])
// with T the transform of v, taken at i and -i. The "near" filter yields
// i = 0 .. P-1, the "far" filter (lags shifted by P-1) i = -(P-1) .. 0, and
// with z as above |2*X0[i]| = |z[i] + W[i] * conj(z[-i])| and
// |2*X1[i]| = |z[i] - W[i] * conj(z[-i])|, W[i] = exp(-j*h*i^2).
struct ChirpTransform {
    int32_t length = 0;  // P the tables are built for; 0 before the first build
    Bins chirp{};        // exp(-j*h*k^2/2)
    Bins odd_chirp{};    // chirp[k] * twiddle[k]
    Bins twiddle{};      // exp(-j*2*pi*k/2P)
    Bins outer{};        // exp(-j*h*i^2)
    ChirpFilter near;    // outputs 0 .. P-1
    ChirpFilter far;     // outputs -(P-1) .. 0
    // Work: the chirped input by even and odd frequency, its transform, the
    // filtered transform, the convolution outputs.
    Bins even{};
    Bins odd{};
    Bins even_spectrum{};
    Bins odd_spectrum{};
    Bins even_product{};
    Bins odd_product{};
    Bins near_output{};
    Bins far_output{};
    // A windowed segment that waits for the next one, to go through the
    // convolution with it.
    std::array<double, kMaxSpectrumBins> waiting{};
    bool has_waiting = false;
    FftPlan fft;
};

void ChirpTransformDeleter::operator()(ChirpTransform* transform) const {
    delete transform;
}

namespace {

// a * b, without the library's checks for infinite operands (the operands
// here are always finite).
Complex times(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// exp(-j*step*q/2) for an integer q (k^2 or 2*k^2). The phase reaches
// several thousand radians, so it is formed from the exact integer and
// reduced to [0, 2*pi) in extended precision before it is rounded.
Complex chirp_at(int64_t q, double step) {
    const long double phase = static_cast<long double>(q) * static_cast<long double>(step) / 2;
    const double reduced = static_cast<double>(std::fmod(phase, kTwoPi));
    return {std::cos(reduced), -std::sin(reduced)};
}

// The filter whose output o is the convolution at i = o - shift: the
// conjugate chirp at lag l - shift for l = 0 .. P-1 in the lower half, and
// for l = -(P-1) .. -1 wrapped into P+1 .. 2P-1 (point P is never reached).
// Its even and odd frequencies from the sum and the twiddled difference of
// the two halves.
void build_filter(ChirpTransform& transform, int32_t shift, double step, ChirpFilter& filter) {
    const int32_t p = transform.length;
    // exp(+j*h*lag^2/2), from the table while |lag| < P.
    const auto conjugate_chirp = [&transform, p, step](int64_t lag) {
        const int64_t distance = lag < 0 ? -lag : lag;
        return std::conj(distance < p ? transform.chirp[distance] : chirp_at(lag * lag, step));
    };
    for (int32_t k = 0; k < p; ++k) {
        const Complex lower = conjugate_chirp(k - shift);
        const Complex upper = k == 0 ? Complex(0.0, 0.0) : conjugate_chirp(k - p - shift);
        transform.even[k] = lower + upper;
        transform.odd[k] = times(lower - upper, transform.twiddle[k]);
    }
    fft_forward(transform.fft, transform.even, filter.even);
    fft_forward(transform.fft, transform.odd, filter.odd);
    const double m = 2.0 * p;
    for (int32_t r = 0; r < p; ++r) {
        filter.even[r] /= m;
        filter.odd[r] /= m;
    }
}

// Builds the tables for segments of length p, and with them the FFT plan of
// p points, so that no block allocates.
void build_chirp_transform(ChirpTransform& transform, int32_t p) {
    const double step = kEstimateCircle / p;  // the same constant as dft's t
    transform.length = p;
    plan_fft(transform.fft, p);
    for (int32_t k = 0; k < p; ++k) {
        const int64_t k_squared = static_cast<int64_t>(k) * k;
        transform.chirp[k] = chirp_at(k_squared, step);
        transform.outer[k] = chirp_at(2 * k_squared, step);
        const double angle = std::numbers::pi * k / p;
        transform.twiddle[k] = Complex(std::cos(angle), -std::sin(angle));
        transform.odd_chirp[k] = times(transform.chirp[k], transform.twiddle[k]);
    }
    build_filter(transform, 0, step, transform.near);
    build_filter(transform, p - 1, step, transform.far);
}

// The transform of the chirped input v = first + j*second (second may be
// empty), by even and odd frequency.
void transform_input(ChirpTransform& transform, std::span<const double> first,
                     std::span<const double> second) {
    const int32_t p = transform.length;
    for (int32_t k = 0; k < p; ++k) {
        const Complex v(first[k], second.empty() ? 0.0 : second[k]);
        transform.even[k] = times(v, transform.chirp[k]);
        transform.odd[k] = times(v, transform.odd_chirp[k]);
    }
    fft_forward(transform.fft, transform.even, transform.even_spectrum);
    fft_forward(transform.fft, transform.odd, transform.odd_spectrum);
}

// output[o] = z at the filter's o, o < P, from the transformed input.
void convolve(ChirpTransform& transform, const ChirpFilter& filter, Bins& output) {
    const int32_t p = transform.length;
    for (int32_t r = 0; r < p; ++r) {
        transform.even_product[r] = std::conj(times(transform.even_spectrum[r], filter.even[r]));
        transform.odd_product[r] = std::conj(times(transform.odd_spectrum[r], filter.odd[r]));
    }
    fft_forward(transform.fft, transform.even_product, transform.even);
    fft_forward(transform.fft, transform.odd_product, transform.odd);
    for (int32_t o = 0; o < p; ++o) {
        output[o] = transform.even[o] + times(transform.twiddle[o], transform.odd[o]);
    }
}

// S[j] += |X(seg)[j]|^2 / 3.
void add_segment(ChirpTransform& transform, std::span<const double> seg, std::span<double> sum) {
    transform_input(transform, seg, {});
    convolve(transform, transform.near, transform.near_output);
    for (int32_t j = 0; j < transform.length; ++j) {
        const Complex z = transform.near_output[j];
        sum[j] += power_of(z.real(), z.imag()) * kSegmentWeight;
    }
}

// S[j] += |X(first)[j]|^2 / 3, then S[j] += |X(second)[j]|^2 / 3.
void add_segment_pair(ChirpTransform& transform, std::span<const double> first,
                      std::span<const double> second, std::span<double> sum) {
    transform_input(transform, first, second);
    convolve(transform, transform.near, transform.near_output);
    convolve(transform, transform.far, transform.far_output);
    const int32_t p = transform.length;
    for (int32_t j = 0; j < p; ++j) {
        const Complex at_i = transform.near_output[j];
        const Complex at_minus_i =
            times(transform.outer[j], std::conj(transform.far_output[p - 1 - j]));
        const Complex twice_first = at_i + at_minus_i;
        const Complex twice_second = at_i - at_minus_i;
        sum[j] += power_of(twice_first.real(), twice_first.imag()) * 0.25 * kSegmentWeight;
        sum[j] += power_of(twice_second.real(), twice_second.imag()) * 0.25 * kSegmentWeight;
    }
}

// Adds the segment that waits for a partner, if any, by itself.
void add_waiting_segment(SpectrumEstimator& estimator) {
    ChirpTransform& transform = *estimator.transform;
    if (transform.has_waiting) {
        add_segment(transform, transform.waiting, estimator.sum);
        transform.has_waiting = false;
    }
}

bool block_fits(const SpectrumEstimator& estimator, std::span<const int16_t> block) {
    if (estimator.sample_count > 0 &&
        block.size() == static_cast<std::size_t>(estimator.sample_count)) {
        return true;
    }
    std::fprintf(stderr, "(!) a block of %zu samples does not fit a spectrum of %d samples\n",
                 block.size(), estimator.sample_count);
    return false;
}

// seg[k] = x[start + k] * w[k], k < P.
void cut_segment(const SpectrumEstimator& estimator, std::span<const int16_t> block, int segment,
                 std::span<double> seg) {
    const std::size_t start = static_cast<std::size_t>(segment) * (estimator.sample_count / 4);
    for (int32_t k = 0; k < estimator.bins; ++k) {
        seg[k] = static_cast<double>(block[start + k]) * estimator.window[k];
    }
}

}  // namespace

Status prepare_spectrum(SpectrumEstimator& estimator, int32_t sample_count) {
    estimator.sample_count = 0;
    estimator.bins = 0;
    estimator.blocks = 0;
    // Three half-overlapping segments cover the block exactly when it
    // divides into quarters.
    if (sample_count < 4 || sample_count > kMaxSpectrumSamples || sample_count % 4 != 0) {
        std::fprintf(stderr, "(!) cannot estimate the spectrum of blocks of %d samples\n",
                     sample_count);
        return kStatusFailure;
    }
    const int32_t p = sample_count / 2;
    double sum_of_squares = 0.0;
    for (int32_t k = 0; k < p; ++k) {
        estimator.window[k] = window_weight(k, p);
        sum_of_squares += estimator.window[k] * estimator.window[k];
    }
    estimator.window_power = sum_of_squares / p;
    std::fill(estimator.sum.begin(), estimator.sum.end(), 0.0);

    if (!estimator.transform) {
        estimator.transform.reset(new ChirpTransform);
    }
    if (estimator.transform->length != p) {
        build_chirp_transform(*estimator.transform, p);
        ++estimator.transform_builds;
    }
    estimator.transform->has_waiting = false;
    estimator.sample_count = sample_count;
    estimator.bins = p;
    return kStatusOk;
}

Status accumulate_block(SpectrumEstimator& estimator, std::span<const int16_t> block) {
    if (!block_fits(estimator, block)) {
        return kStatusFailure;
    }
    // Each segment waits for the next one, or goes with the one that waits:
    // for each bin the powers are added in segment order, each by itself, as
    // the direct form does.
    ChirpTransform& transform = *estimator.transform;
    std::array<double, kMaxSpectrumBins> seg;
    for (int segment = 0; segment < kSegments; ++segment) {
        if (transform.has_waiting) {
            cut_segment(estimator, block, segment, seg);
            add_segment_pair(transform, transform.waiting, seg, estimator.sum);
            transform.has_waiting = false;
        } else {
            cut_segment(estimator, block, segment, transform.waiting);
            transform.has_waiting = true;
        }
    }
    ++estimator.blocks;
    return kStatusOk;
}

Status accumulate_block_direct(SpectrumEstimator& estimator, std::span<const int16_t> block) {
    if (!block_fits(estimator, block)) {
        return kStatusFailure;
    }
    add_waiting_segment(estimator);  // keeps the order when both forms are mixed
    const auto p = static_cast<std::size_t>(estimator.bins);
    std::vector<std::vector<double>> seg(kSegments, std::vector<double>(p));
    std::vector<std::vector<Complex>> transformed(kSegments, std::vector<Complex>(p));
    for (int segment = 0; segment < kSegments; ++segment) {
        cut_segment(estimator, block, segment, seg[segment]);
    }
    for (int segment = 0; segment < kSegments; ++segment) {
        dft(seg[segment], transformed[segment]);
    }
    for (std::size_t j = 0; j < p; ++j) {
        for (int segment = 0; segment < kSegments; ++segment) {
            const Complex value = transformed[segment][j];
            estimator.sum[j] += power_of(value.real(), value.imag()) * kSegmentWeight;
        }
    }
    ++estimator.blocks;
    return kStatusOk;
}

Status block_density(SpectrumEstimator& estimator, std::span<const int16_t> block, uint8_t chip_id,
                     std::span<double> density) {
    if (!block_fits(estimator, block)) {
        return kStatusFailure;
    }
    if (density.size() < static_cast<std::size_t>(estimator.bins)) {
        std::fprintf(stderr, "(!) room for %zu lines, not the %d of a block's spectrum\n",
                     density.size(), estimator.bins);
        return kStatusFailure;
    }
    std::fill(estimator.sum.begin(), estimator.sum.end(), 0.0);
    estimator.transform->has_waiting = false;
    estimator.blocks = 0;
    accumulate_block(estimator, block);
    add_waiting_segment(estimator);
    const double factor = density_factor(estimator, 1, chip_id);
    for (int32_t j = 0; j < estimator.bins; ++j) {
        density[j] = factor * estimator.sum[j];
    }
    std::fill(estimator.sum.begin(), estimator.sum.end(), 0.0);
    estimator.blocks = 0;
    return kStatusOk;
}

double density_factor(const SpectrumEstimator& estimator, uint32_t reps, uint8_t chip_id) {
    return 2 / (estimator.bins * sampling_rate_of(chip_id)) / reps / estimator.window_power;
}

Status finish_spectrum(SpectrumEstimator& estimator, int32_t reps, uint8_t chip_id, double scale,
                       int32_t freq_offset, const CalibrationCache& calibration,
                       std::vector<SpectrumLine>& lines) {
    lines.clear();
    if (reps < 1) {
        std::fprintf(stderr, "(!) cannot average the spectrum over %d blocks\n", reps);
        return kStatusFailure;
    }
    if (estimator.sample_count == 0) {
        std::fprintf(stderr, "(!) the spectrum was not prepared for this station\n");
        return kStatusFailure;
    }
    if (estimator.blocks != reps) {
        std::fprintf(stderr, "(!) the spectrum holds %d blocks, not the %d it is averaged over\n",
                     estimator.blocks, reps);
        return kStatusFailure;
    }
    std::printf("\raveraging and scaling the accumulated data...\n");
    add_waiting_segment(estimator);

    double k = density_factor(estimator, static_cast<uint32_t>(reps), chip_id);
    if (!calibration.valid) {
        k *= scale;
    }
    const double shift =
        calibration.valid ? static_cast<double>(calibration_whole_db(calibration.record)) : 0.0;
    // the bins are P = N / 2 apart over the sampling rate: 2 * fs / N, in MHz
    const double df = 2 * sampling_rate_of(chip_id) / 1e6 / estimator.sample_count;
    lines.resize(static_cast<std::size_t>(estimator.bins));
    for (int32_t j = 0; j < estimator.bins; ++j) {
        double level = 10 * std::log10(k * estimator.sum[j]);
        if (calibration.valid) {
            level -= shift;
        }
        lines[j] = SpectrumLine{level, j * df + freq_offset};
    }
    return kStatusOk;
}

void dft(std::span<const double> input, std::span<std::complex<double>> output) {
    const std::size_t n = input.size();
    const std::size_t outputs = std::min(n, output.size());
    for (std::size_t i = 0; i < outputs; ++i) {
        double re = 0.0;
        double im = 0.0;
        const double t = static_cast<double>(i) * (-kEstimateCircle / static_cast<double>(n));
        for (std::size_t k = 0; k < n; ++k) {
            const double a = static_cast<double>(k) * t;
            re += std::cos(a) * input[k];
            im += std::sin(a) * input[k];
        }
        output[i] = Complex(re, im);
    }
}

double power_of(double re, double im) {
    return re * re + im * im;
}
