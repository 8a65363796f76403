// The benches' yardstick for the spectrum: the estimator's chirp-z
// transform, step for step, on FFTW's FFTs of 2P points (the estimator does
// each 2P-point FFT as two of P points): two segments at a time as
// v = u0 + j*u1, the chirped input transformed once, multiplied by the
// transforms of the "near" filter (outputs 0 .. P-1) and the "far" one
// (outputs -(P-1) .. 0), both transformed back; a segment left over alone,
// transformed and multiplied by the near filter. FFTW's plans are made once,
// when the yardstick is made, before any timing.
//
// FFTW is GPL: this is built into the benches only (where FFTW was found
// at configuration), never into the tools.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include <fftw3.h>

class FftwChirpZ {
public:
    // For segments of p points (blocks of 2p samples).
    explicit FftwChirpZ(int32_t p);
    ~FftwChirpZ();
    FftwChirpZ(const FftwChirpZ&) = delete;
    FftwChirpZ& operator=(const FftwChirpZ&) = delete;

    // The chirp, the filters' transforms and the window, built as the
    // estimator builds its own for a station.
    void build_tables();

    // One station: blocks of n = 2P samples (its tables built first, as the
    // estimator's are) into P levels in dB (no scale), as finish_spectrum
    // gives them before its scale.
    void station(std::span<const int16_t> samples, int32_t blocks, uint8_t chip_id,
                 std::vector<double>& levels);

    // One block's own linear density (P values), as block_density gives it,
    // on the tables built last: the block's three segments, a pair and one
    // alone (five FFTs of 2P points).
    void block_density(std::span<const int16_t> block, uint8_t chip_id, std::span<double> density);

private:
    using Complex = std::complex<double>;

    Complex chirp_at(int64_t q) const;
    void build_filter(int32_t shift, std::vector<Complex>& filter);
    void transform_input(const std::vector<double>& first, const std::vector<double>* second);
    void convolve(const std::vector<Complex>& filter, std::vector<Complex>& out);
    void cut_segment(std::span<const int16_t> samples, std::size_t start,
                     std::vector<double>& segment) const;
    void add_single(const std::vector<double>& seg, std::vector<double>& sum);
    void add_pair(const std::vector<double>& first, const std::vector<double>& second,
                  std::vector<double>& sum);
    double factor(int32_t blocks, uint8_t chip_id) const;

    int32_t p_;
    int32_t m_;
    double step_ = 0.0;
    double window_power_ = 0.0;
    fftw_complex* input_;
    fftw_complex* spectrum_;
    fftw_complex* product_;
    fftw_complex* output_;
    fftw_plan forward_;
    fftw_plan backward_;
    std::vector<double> window_;
    std::vector<Complex> chirp_;
    std::vector<Complex> outer_;
    std::vector<Complex> near_;
    std::vector<Complex> far_;
    std::vector<Complex> near_out_;
    std::vector<Complex> far_out_;
    std::vector<double> first_;
    std::vector<double> second_;
    std::vector<double> sum_;
};
