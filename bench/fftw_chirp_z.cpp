/*
 * Computes, on FFTW's transforms, the averaged and windowed power density of sample blocks that
 * the estimator computes. Each block of 2P samples is cut into three half-overlapping windowed
 * segments of P points. Segments go two at a time into one complex input, and a leftover one goes
 * alone; each input is chirped, transformed over 2P points, multiplied by a filter's transform and
 * transformed back. build_tables fills the window, chirps and filters, and must run before any
 * segment is added. Every FFT goes through the two plans made in the constructor on four shared
 * buffers of 2P points.
 */
#include "fftw_chirp_z.h"

#include <cmath>

#include "spectrum.h"

namespace {

constexpr double kCircle = 6.2832;
// Each block gives three segments, so each segment's power counts a third toward that block.
constexpr double kSegmentWeight = 0.3333333333333333;

// a * b, without the library's checks for infinite operands, as the
// estimator multiplies.
std::complex<double> times(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

FftwChirpZ::FftwChirpZ(int32_t p)
    : p_(p),
      m_(2 * p),
      input_(fftw_alloc_complex(static_cast<std::size_t>(m_))),
      spectrum_(fftw_alloc_complex(static_cast<std::size_t>(m_))),
      product_(fftw_alloc_complex(static_cast<std::size_t>(m_))),
      output_(fftw_alloc_complex(static_cast<std::size_t>(m_))) {
    // FFTW_MEASURE may overwrite the arrays while planning, so the plans are made before any table
    // or data is written into them.
    forward_ = fftw_plan_dft_1d(m_, input_, spectrum_, FFTW_FORWARD, FFTW_MEASURE);
    backward_ = fftw_plan_dft_1d(m_, product_, output_, FFTW_BACKWARD, FFTW_MEASURE);
}

FftwChirpZ::~FftwChirpZ() {
    // The plans are destroyed before the buffers they were made on are freed.
    fftw_destroy_plan(forward_);
    fftw_destroy_plan(backward_);
    fftw_free(input_);
    fftw_free(spectrum_);
    fftw_free(product_);
    fftw_free(output_);
}

void FftwChirpZ::station(std::span<const int16_t> samples, int32_t blocks, uint8_t chip_id,
                         std::vector<double>& levels) {
    build_tables();
    sum_.assign(static_cast<std::size_t>(p_), 0.0);
    bool has_waiting = false;
    const int32_t n = 2 * p_;
    for (int32_t block = 0; block < blocks; ++block) {
        for (int32_t segment = 0; segment < 3; ++segment) {
            // With P = 1024 (n = 2048), a block's segments start at 0, 512 and 1024, each P long,
            // so the last ends at the block's end.
            const std::size_t start =
                static_cast<std::size_t>(block) * n + static_cast<std::size_t>(segment) * (n / 4);
            // Segments fill first_ and second_ in turn across block boundaries, so a pair can span
            // two blocks.
            cut_segment(samples, start, has_waiting ? second_ : first_);
            if (has_waiting) {
                add_pair(first_, second_, sum_);
            }
            has_waiting = !has_waiting;
        }
    }
    // An odd segment count (an odd number of blocks) leaves one segment unpaired.
    if (has_waiting) {
        add_single(first_, sum_);
    }
    const double k = factor(blocks, chip_id);
    levels.resize(static_cast<std::size_t>(p_));
    for (int32_t j = 0; j < p_; ++j) {
        levels[j] = 10 * std::log10(k * sum_[j]);
    }
}

void FftwChirpZ::block_density(std::span<const int16_t> block, uint8_t chip_id,
                               std::span<double> density) {
    sum_.assign(static_cast<std::size_t>(p_), 0.0);
    // A quarter of the 2P-sample block is P/2, the hop between segments.
    const std::size_t quarter = static_cast<std::size_t>(p_) / 2;
    cut_segment(block, 0, first_);
    cut_segment(block, quarter, second_);
    add_pair(first_, second_, sum_);
    cut_segment(block, 2 * quarter, first_);
    add_single(first_, sum_);
    const double k = factor(1, chip_id);
    for (int32_t j = 0; j < p_; ++j) {
        density[j] = k * sum_[j];
    }
}

double FftwChirpZ::factor(int32_t blocks, uint8_t chip_id) const {
    return 2 / (p_ * sampling_rate_of(chip_id)) / blocks / window_power_;
}

void FftwChirpZ::cut_segment(std::span<const int16_t> samples, std::size_t start,
                             std::vector<double>& segment) const {
    segment.resize(static_cast<std::size_t>(p_));
    for (int32_t k = 0; k < p_; ++k) {
        // The caller must give at least start + P samples; the span is indexed without a check.
        segment[k] = static_cast<double>(samples[start + k]) * window_[k];
    }
}

// exp(-j*h*q/2), the phase reduced in extended precision.
FftwChirpZ::Complex FftwChirpZ::chirp_at(int64_t q) const {
    const long double two_pi = 6.283185307179586476925286766559005768L;
    // The product q * step grows as k squared, so it is formed and reduced in long double before
    // the cosine and sine lose precision.
    const long double phase = static_cast<long double>(q) * static_cast<long double>(step_) / 2;
    const double reduced = static_cast<double>(std::fmod(phase, two_pi));
    return {std::cos(reduced), -std::sin(reduced)};
}

void FftwChirpZ::build_tables() {
    window_.resize(static_cast<std::size_t>(p_));
    double sum_of_squares = 0.0;
    for (int32_t k = 0; k < p_; ++k) {
        window_[k] = (1.0 - std::cos(k * kCircle / p_)) * 0.5;
        sum_of_squares += window_[k] * window_[k];
    }
    // window_power_ is the window's mean square, which factor divides out.
    window_power_ = sum_of_squares / p_;
    step_ = kCircle / p_;
    chirp_.resize(static_cast<std::size_t>(p_));
    outer_.resize(static_cast<std::size_t>(p_));
    for (int32_t k = 0; k < p_; ++k) {
        const int64_t k_squared = static_cast<int64_t>(k) * k;
        // chirp_[k] is exp(-j*h*k^2/2), and outer_[k] is exp(-j*h*k^2).
        chirp_[k] = chirp_at(k_squared);
        outer_[k] = chirp_at(2 * k_squared);
    }
    // Building a filter writes input_ and spectrum_, so filters are built before any segment is
    // transformed.
    build_filter(0, near_);
    build_filter(p_ - 1, far_);
}

// The conjugate chirp at lag l - shift, cyclic over 2P points, point P
// never reached; transformed and divided by 2P.
void FftwChirpZ::build_filter(int32_t shift, std::vector<Complex>& filter) {
    const auto conjugate_chirp = [this](int64_t lag) {
        const int64_t distance = lag < 0 ? -lag : lag;
        // Lags of either sign give the same lag squared, so the table serves any distance below P.
        return std::conj(distance < p_ ? chirp_[distance] : chirp_at(lag * lag));
    };
    for (int32_t l = 0; l < m_; ++l) {
        Complex value(0.0, 0.0);
        if (l < p_) {
            value = conjugate_chirp(l - shift);
        } else if (l > p_) {
            // For the far filter (shift P-1), lags here reach 2 - 2P, past the table, hence
            // chirp_at.
            value = conjugate_chirp(l - m_ - shift);
        }
        input_[l][0] = value.real();
        input_[l][1] = value.imag();
    }
    fftw_execute(forward_);
    filter.resize(static_cast<std::size_t>(m_));
    for (int32_t r = 0; r < m_; ++r) {
        // FFTW's backward transform is unnormalised, so dividing by 2P here makes convolve give
        // the true circular convolution.
        filter[r] = Complex(spectrum_[r][0], spectrum_[r][1]) / static_cast<double>(m_);
    }
}

// spectrum_ = the transform of the chirped v = first + j*second.
void FftwChirpZ::transform_input(const std::vector<double>& first,
                                 const std::vector<double>* second) {
    for (int32_t k = 0; k < p_; ++k) {
        const Complex v(first[k], second != nullptr ? (*second)[k] : 0.0);
        const Complex a = times(v, chirp_[k]);
        input_[k][0] = a.real();
        input_[k][1] = a.imag();
    }
    // Building a filter leaves values in the upper half, so the zero padding is rewritten on every
    // call.
    for (int32_t k = p_; k < m_; ++k) {
        input_[k][0] = 0.0;
        input_[k][1] = 0.0;
    }
    fftw_execute(forward_);
}

// out[o] = the convolution at the filter's output o, o < P.
void FftwChirpZ::convolve(const std::vector<Complex>& filter, std::vector<Complex>& out) {
    for (int32_t r = 0; r < m_; ++r) {
        // spectrum_ is only read, so add_pair can convolve the same input with both filters.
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

void FftwChirpZ::add_single(const std::vector<double>& seg, std::vector<double>& sum) {
    transform_input(seg, nullptr);
    convolve(near_, near_out_);
    for (int32_t j = 0; j < p_; ++j) {
        sum[j] += power_of(near_out_[j].real(), near_out_[j].imag()) * kSegmentWeight;
    }
}

// With y the convolution, 2*X0[i] and 2j*X1[i] are, but for a common
// factor of modulus 1, y[i] +- exp(j*h*i^2) * conj(y[-i]).
void FftwChirpZ::add_pair(const std::vector<double>& first, const std::vector<double>& second,
                          std::vector<double>& sum) {
    transform_input(first, &second);
    convolve(near_, near_out_);
    convolve(far_, far_out_);
    for (int32_t j = 0; j < p_; ++j) {
        const Complex at_i = near_out_[j];
        // Far output index o stands for output o - (P-1); with P = 4 and j = 1, index 2 is output
        // -1.
        const Complex at_minus_i = times(std::conj(outer_[j]), std::conj(far_out_[p_ - 1 - j]));
        const Complex twice_first = at_i + at_minus_i;
        const Complex twice_second = at_i - at_minus_i;
        // The 0.25 removes the factor 2 squared; the factor j on the second segment has modulus 1
        // and leaves its power unchanged.
        sum[j] += power_of(twice_first.real(), twice_first.imag()) * 0.25 * kSegmentWeight;
        sum[j] += power_of(twice_second.real(), twice_second.imag()) * 0.25 * kSegmentWeight;
    }
}
