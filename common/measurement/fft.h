// The complex FFT under the spectrum's chirp-z transform:
//   X[k] = sum_j x[j] * exp(-2*pi*i*j*k/n), k < n, not scaled.
//
// Lengths of 16 * 4^a * 5^b, or twice that -- the segment lengths 1024 and
// 1280 of the two block sizes among them -- go through passes of radix 4
// and 5 (and a last one of radix 2) over vectors of doubles, with twiddles
// rounded once from extended precision; every other length goes through
// Eigen's FFT.
//
// A pass of radix r over a sub-transform length m (the first pass m = n)
// at stride s (the product of the radices before it), n1 = m / r:
//   y[q + s*(r*p + k)] = exp(-2*pi*i*k*p/m) * sum_j x[q + s*(p + j*n1)] * exp(-2*pi*i*j*k/r)
// for p < n1, q < s, k < r; after the last pass y is X in natural order
// (the self-sorting, Stockham, form). Passes other than the first run q a
// vector at a time; the first (s = 1) runs p a vector at a time and
// transposes what it stores.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The vector code a plan runs: two doubles at a time (SSE2, or the
// compiler's scalar code where a target has no vector unit for doubles) or
// four (AVX2 with FMA, on 64-bit x86 outside Windows, where the processor
// has them).
enum class FftKernel { kPortable, kAvx2 };

struct FftPass {
    int32_t radix = 0;           // 2, 4 or 5
    int32_t stride = 0;          // s
    int32_t span = 0;            // m
    std::size_t twiddle_at = 0;  // where its twiddles start in FftPlan::twiddles
};

// Eigen's FFT, for the lengths the passes do not take; defined in fft.cpp.
struct GeneralFft;
struct GeneralFftDeleter {
    void operator()(GeneralFft* fft) const;
};

struct FftPlan {
    int32_t length = 0;  // n; 0 before plan_fft
    // The passes in order; empty when the length goes to the general FFT.
    std::vector<FftPass> passes;
    // Per pass of m > r: for k = 1 .. r-1, the real parts of
    // exp(-2*pi*i*k*p/m) for p < n1, then their imaginary parts.
    std::vector<double> twiddles;
    // Two buffers of n values each in split form (n real parts, then n
    // imaginary parts), which the passes go back and forth between.
    std::vector<double> work;
    FftKernel kernel = FftKernel::kPortable;
    std::unique_ptr<GeneralFft, GeneralFftDeleter> general;
};

// The kernels this processor runs, the portable one first, the widest last.
std::vector<FftKernel> fft_kernels_here();

// Plans the transform of `length` values (length >= 1): the passes and their
// twiddles and the work room, or the general FFT's own plan; the kernel is
// the widest here. Allocates.
void plan_fft(FftPlan& plan, int32_t length);

// out[0 .. n-1] = the transform of in[0 .. n-1], n = plan.length; in and out
// hold at least n values and do not overlap. Allocates nothing.
void fft_forward(FftPlan& plan, std::span<const std::complex<double>> in,
                 std::span<std::complex<double>> out);
