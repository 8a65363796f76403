#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fft.h"

namespace {

using Complex = std::complex<double>;
using Wide = std::complex<long double>;

// The transform as a direct sum in extended precision, its factors
// exp(-2*pi*i*e/n) taken from a table by e = j*k mod n.
std::vector<Wide> direct_transform(const std::vector<Complex>& x) {
    const std::size_t n = x.size();
    const long double two_pi = 6.283185307179586476925286766559005768L;
    std::vector<Wide> unit(n);
    for (std::size_t e = 0; e < n; ++e) {
        const long double angle = two_pi * static_cast<long double>(e) / n;
        unit[e] = Wide(std::cos(angle), -std::sin(angle));
    }
    std::vector<Wide> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        Wide sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            sum += Wide(x[j].real(), x[j].imag()) * unit[(j * k) % n];
        }
        out[k] = sum;
    }
    return out;
}

std::vector<Complex> random_values(int32_t n, uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::vector<Complex> x(static_cast<std::size_t>(n));
    for (Complex& v : x) {
        v = Complex(value(generator), value(generator));
    }
    return x;
}

std::string kernel_name(FftKernel kernel) {
    return kernel == FftKernel::kAvx2 ? "AVX2" : "portable";
}

// The largest error of any output, in units of the input's norm and the
// double's epsilon.
double worst_error(const std::vector<Complex>& x, const std::vector<Complex>& out) {
    const std::vector<Wide> expected = direct_transform(x);
    long double norm = 0;
    for (const Complex& v : x) {
        norm += std::norm(Wide(v.real(), v.imag()));
    }
    long double worst = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        worst = std::max(worst, std::abs(Wide(out[k].real(), out[k].imag()) - expected[k]));
    }
    return static_cast<double>(worst / std::sqrt(norm) / 2.220446049250313e-16L);
}

// Every length the passes take and a few that go to the general FFT, in
// every kernel this processor runs: against the direct sum. An index or a
// twiddle gone wrong is off by the size of the values; a twiddle rounded
// to less than double precision by far more than the bound.
TEST(Fft, EveryKernelMatchesTheDirectSumInExtendedPrecision) {
    struct Case {
        int32_t n;
        bool own;  // taken by the radix-4/5 passes
    };
    for (const Case& c :
         {Case{16, true}, Case{32, true}, Case{64, true}, Case{80, true}, Case{160, true},
          Case{320, true}, Case{400, true}, Case{640, true}, Case{800, true}, Case{1024, true},
          Case{1280, true}, Case{1, false}, Case{2, false}, Case{6, false}, Case{8, false},
          Case{26, false}, Case{48, false}, Case{100, false}, Case{1000, false}}) {
        const std::vector<Complex> x = random_values(c.n, 7u + static_cast<uint32_t>(c.n));
        for (const FftKernel kernel : fft_kernels_here()) {
            SCOPED_TRACE(std::to_string(c.n) + " " + kernel_name(kernel));
            FftPlan plan;
            plan_fft(plan, c.n);
            ASSERT_EQ(!plan.passes.empty(), c.own);
            plan.kernel = kernel;
            const std::vector<Complex> input = x;
            std::vector<Complex> out(x.size(), Complex(7.0, 7.0));
            fft_forward(plan, input, out);
            EXPECT_EQ(input, x);  // the input is left as it was
            // 1 to 3.2 epsilons of the input's norm in these runs, both ways
            EXPECT_LT(worst_error(x, out), 8.0);
            // a second transform with the same plan gives the same values
            std::vector<Complex> again(x.size());
            fft_forward(plan, input, again);
            EXPECT_EQ(again, out);
        }
    }
}

// The segment lengths of the two block sizes go through the passes, not
// the general FFT.
TEST(Fft, SegmentLengthsOfBothBlockSizesAreRadixFourAndFive) {
    struct Case {
        int32_t n;
        std::vector<int32_t> radices;
    };
    for (const Case& c :
         {Case{1024, {4, 4, 4, 4, 4}}, Case{1280, {4, 4, 4, 4, 5}}, Case{640, {4, 4, 4, 5, 2}}}) {
        FftPlan plan;
        plan_fft(plan, c.n);
        std::vector<int32_t> radices;
        int32_t stride = 1;
        for (const FftPass& pass : plan.passes) {
            radices.push_back(pass.radix);
            EXPECT_EQ(pass.stride, stride) << c.n;
            stride *= pass.radix;
        }
        EXPECT_EQ(radices, c.radices) << c.n;
        EXPECT_EQ(stride, c.n);
    }
}

// A plan made again for another length forgets the first one's passes.
TEST(Fft, PlanningAnotherLengthReplacesThePlan) {
    FftPlan plan;
    plan_fft(plan, 1280);
    plan_fft(plan, 26);
    EXPECT_TRUE(plan.passes.empty());
    const std::vector<Complex> x = random_values(26, 3);
    std::vector<Complex> out(26);
    fft_forward(plan, x, out);
    EXPECT_LT(worst_error(x, out), 8.0);
    plan_fft(plan, 1024);
    ASSERT_EQ(plan.passes.size(), 5u);
    const std::vector<Complex> y = random_values(1024, 4);
    std::vector<Complex> transformed(1024);
    fft_forward(plan, y, transformed);
    EXPECT_LT(worst_error(y, transformed), 8.0);
}

}  // namespace
