#include "fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unsupported/Eigen/FFT>

// The four-lane kernel: AVX2 and FMA, chosen at run time. Not on Windows,
// where the compiler does not keep the stack aligned for 32-byte values
// spilled from a function of its own target.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define HPNA_FFT_AVX2 1
#endif

struct GeneralFft {
    Eigen::FFT<double> fft;
};

void GeneralFftDeleter::operator()(GeneralFft* fft) const {
    delete fft;
}

namespace {

// Vectors of doubles. The kernels take them by reference only: a vector
// wider than the target's passed by value would change the calling
// convention.
typedef double Double2 __attribute__((vector_size(16)));
#ifdef HPNA_FFT_AVX2
typedef double Double4 __attribute__((vector_size(32)));
#endif

template <class V>
constexpr int kLanes = sizeof(V) / sizeof(double);

// cos and sin of 2*pi/5 and 4*pi/5.
constexpr double kCos1 = 0.3090169943749474241022934171828190588602;
constexpr double kCos2 = -0.8090169943749474241022934171828190588602;
constexpr double kSin1 = 0.9510565162951535721164393333793821434057;
constexpr double kSin2 = 0.5877852522924731291687059546390727685976;

// Everything below is inlined into the function of each kernel, so that it
// is compiled for that kernel's target.
#define HPNA_FFT_INLINE [[gnu::always_inline]] inline

template <class V>
HPNA_FFT_INLINE void load(V& v, const double* from) {
    std::memcpy(&v, from, sizeof v);
}

template <class V>
HPNA_FFT_INLINE void store(double* to, const V& v) {
    std::memcpy(to, &v, sizeof v);
}

template <class V>
HPNA_FFT_INLINE void broadcast(V& v, double value) {
    v = value - V{};  // exact: x - 0 is x, -0 included
}

// re + i*im = complex values at[0 .. lanes-1], which lie interleaved.
template <class V>
HPNA_FFT_INLINE void load_interleaved(V& re, V& im, const double* at) {
    V low;
    V high;
    load(low, at);
    load(high, at + kLanes<V>);
    if constexpr (kLanes<V> == 2) {
        re = __builtin_shufflevector(low, high, 0, 2);
        im = __builtin_shufflevector(low, high, 1, 3);
    } else {
        re = __builtin_shufflevector(low, high, 0, 2, 4, 6);
        im = __builtin_shufflevector(low, high, 1, 3, 5, 7);
    }
}

// at[0 .. lanes-1] = re + i*im, interleaved.
template <class V>
HPNA_FFT_INLINE void store_interleaved(double* at, const V& re, const V& im) {
    if constexpr (kLanes<V> == 2) {
        store(at, V(__builtin_shufflevector(re, im, 0, 2)));
        store(at + 2, V(__builtin_shufflevector(re, im, 1, 3)));
    } else {
        store(at, V(__builtin_shufflevector(re, im, 0, 4, 1, 5)));
        store(at + 4, V(__builtin_shufflevector(re, im, 2, 6, 3, 7)));
    }
}

// to[4*l + k] = y[k][l]: four outputs of each lane's butterfly, one after
// the other.
template <class V>
HPNA_FFT_INLINE void store_transposed(double* to, const V (&y)[4]) {
    if constexpr (kLanes<V> == 2) {
        store(to, V(__builtin_shufflevector(y[0], y[1], 0, 2)));
        store(to + 2, V(__builtin_shufflevector(y[2], y[3], 0, 2)));
        store(to + 4, V(__builtin_shufflevector(y[0], y[1], 1, 3)));
        store(to + 6, V(__builtin_shufflevector(y[2], y[3], 1, 3)));
    } else {
        const V even01 = __builtin_shufflevector(y[0], y[1], 0, 4, 2, 6);
        const V odd01 = __builtin_shufflevector(y[0], y[1], 1, 5, 3, 7);
        const V even23 = __builtin_shufflevector(y[2], y[3], 0, 4, 2, 6);
        const V odd23 = __builtin_shufflevector(y[2], y[3], 1, 5, 3, 7);
        store(to, V(__builtin_shufflevector(even01, even23, 0, 1, 4, 5)));
        store(to + 4, V(__builtin_shufflevector(odd01, odd23, 0, 1, 4, 5)));
        store(to + 8, V(__builtin_shufflevector(even01, even23, 2, 3, 6, 7)));
        store(to + 12, V(__builtin_shufflevector(odd01, odd23, 2, 3, 6, 7)));
    }
}

// (re + i*im) *= (wr + i*wi)
template <class V>
HPNA_FFT_INLINE void rotate(V& re, V& im, const V& wr, const V& wi) {
    const V real = re * wr - im * wi;
    im = re * wi + im * wr;
    re = real;
}

// The transforms of r points, in place: y[k] = sum_j x[j] * exp(-2*pi*i*j*k/r).
template <class V>
HPNA_FFT_INLINE void butterfly(V (&re)[2], V (&im)[2]) {
    const V re0 = re[0];
    const V im0 = im[0];
    re[0] = re0 + re[1];
    im[0] = im0 + im[1];
    re[1] = re0 - re[1];
    im[1] = im0 - im[1];
}

template <class V>
HPNA_FFT_INLINE void butterfly(V (&re)[4], V (&im)[4]) {
    const V sum02_re = re[0] + re[2];
    const V sum02_im = im[0] + im[2];
    const V diff02_re = re[0] - re[2];
    const V diff02_im = im[0] - im[2];
    const V sum13_re = re[1] + re[3];
    const V sum13_im = im[1] + im[3];
    // -i * (x[1] - x[3])
    const V turned_re = im[1] - im[3];
    const V turned_im = re[3] - re[1];
    re[0] = sum02_re + sum13_re;
    im[0] = sum02_im + sum13_im;
    re[1] = diff02_re + turned_re;
    im[1] = diff02_im + turned_im;
    re[2] = sum02_re - sum13_re;
    im[2] = sum02_im - sum13_im;
    re[3] = diff02_re - turned_re;
    im[3] = diff02_im - turned_im;
}

// With t1 = x1 + x4, t2 = x2 + x3, t3 = x1 - x4, t4 = x2 - x3:
//   y1, y4 = x0 + c1*t1 + c2*t2 -+ i*(s1*t3 + s2*t4)
//   y2, y3 = x0 + c2*t1 + c1*t2 -+ i*(s2*t3 - s1*t4)
template <class V>
HPNA_FFT_INLINE void butterfly(V (&re)[5], V (&im)[5]) {
    const V t1_re = re[1] + re[4];
    const V t1_im = im[1] + im[4];
    const V t2_re = re[2] + re[3];
    const V t2_im = im[2] + im[3];
    const V t3_re = re[1] - re[4];
    const V t3_im = im[1] - im[4];
    const V t4_re = re[2] - re[3];
    const V t4_im = im[2] - im[3];
    const V a1_re = re[0] + kCos1 * t1_re + kCos2 * t2_re;
    const V a1_im = im[0] + kCos1 * t1_im + kCos2 * t2_im;
    const V a2_re = re[0] + kCos2 * t1_re + kCos1 * t2_re;
    const V a2_im = im[0] + kCos2 * t1_im + kCos1 * t2_im;
    const V b1_re = kSin1 * t3_re + kSin2 * t4_re;
    const V b1_im = kSin1 * t3_im + kSin2 * t4_im;
    const V b2_re = kSin2 * t3_re - kSin1 * t4_re;
    const V b2_im = kSin2 * t3_im - kSin1 * t4_im;
    re[0] = re[0] + t1_re + t2_re;
    im[0] = im[0] + t1_im + t2_im;
    re[1] = a1_re + b1_im;
    im[1] = a1_im - b1_re;
    re[4] = a1_re - b1_im;
    im[4] = a1_im + b1_re;
    re[2] = a2_re + b2_im;
    im[2] = a2_im - b2_re;
    re[3] = a2_re - b2_im;
    im[3] = a2_im + b2_re;
}

// The first pass: radix 4, stride 1, from the interleaved input; p a vector
// at a time.
template <class V>
HPNA_FFT_INLINE void first_pass(const FftPass& pass, const double* twiddles, const double* in,
                                double* out_re, double* out_im) {
    const int32_t n1 = pass.span / 4;
    for (int32_t p = 0; p < n1; p += kLanes<V>) {
        V re[4]{};
        V im[4]{};
#pragma GCC unroll 8
        for (int j = 0; j < 4; ++j) {
            load_interleaved(re[j], im[j], in + 2 * (p + j * n1));
        }
        butterfly(re, im);
#pragma GCC unroll 8
        for (int k = 1; k < 4; ++k) {
            V wr{};
            V wi{};
            load(wr, twiddles + (2 * (k - 1)) * n1 + p);
            load(wi, twiddles + (2 * (k - 1) + 1) * n1 + p);
            rotate(re[k], im[k], wr, wi);
        }
        store_transposed(out_re + 4 * p, re);
        store_transposed(out_im + 4 * p, im);
    }
}

// A pass between the first and the last: radix R, q a vector at a time.
template <class V, int R>
HPNA_FFT_INLINE void middle_pass(const FftPass& pass, const double* twiddles, const double* in_re,
                                 const double* in_im, double* out_re, double* out_im) {
    const int32_t n1 = pass.span / R;
    const int32_t s = pass.stride;
    for (int32_t p = 0; p < n1; ++p) {
        for (int32_t q = 0; q < s; q += kLanes<V>) {
            V re[R]{};
            V im[R]{};
#pragma GCC unroll 8
            for (int j = 0; j < R; ++j) {
                load(re[j], in_re + q + s * (p + j * n1));
                load(im[j], in_im + q + s * (p + j * n1));
            }
            butterfly(re, im);
#pragma GCC unroll 8
            for (int k = 1; k < R; ++k) {
                V wr{};
                V wi{};
                broadcast(wr, twiddles[(2 * (k - 1)) * n1 + p]);
                broadcast(wi, twiddles[(2 * (k - 1) + 1) * n1 + p]);
                rotate(re[k], im[k], wr, wi);
            }
#pragma GCC unroll 8
            for (int k = 0; k < R; ++k) {
                store(out_re + q + s * (R * p + k), re[k]);
                store(out_im + q + s * (R * p + k), im[k]);
            }
        }
    }
}

// The last pass: radix R over the whole span (n1 = 1, no twiddles), into
// the interleaved output; q a vector at a time.
template <class V, int R>
HPNA_FFT_INLINE void last_pass(const FftPass& pass, const double* in_re, const double* in_im,
                               double* out) {
    const int32_t s = pass.stride;
    for (int32_t q = 0; q < s; q += kLanes<V>) {
        V re[R]{};
        V im[R]{};
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j) {
            load(re[j], in_re + q + s * j);
            load(im[j], in_im + q + s * j);
        }
        butterfly(re, im);
#pragma GCC unroll 8
        for (int k = 0; k < R; ++k) {
            store_interleaved(out + 2 * (q + s * k), re[k], im[k]);
        }
    }
}

template <class V>
HPNA_FFT_INLINE void run_passes(const FftPlan& plan, const double* in, double* out, double* work) {
    const std::size_t n = static_cast<std::size_t>(plan.length);
    const double* twiddles = plan.twiddles.data();
    double* buffers[2] = {work, work + 2 * n};
    const std::size_t last = plan.passes.size() - 1;
    first_pass<V>(plan.passes[0], twiddles + plan.passes[0].twiddle_at, in, buffers[0],
                  buffers[0] + n);
    int from = 0;
    for (std::size_t index = 1; index < last; ++index) {
        const FftPass& pass = plan.passes[index];
        const double* in_re = buffers[from];
        double* out_re = buffers[1 - from];
        if (pass.radix == 4) {
            middle_pass<V, 4>(pass, twiddles + pass.twiddle_at, in_re, in_re + n, out_re,
                              out_re + n);
        } else {
            middle_pass<V, 5>(pass, twiddles + pass.twiddle_at, in_re, in_re + n, out_re,
                              out_re + n);
        }
        from = 1 - from;
    }
    const FftPass& pass = plan.passes[last];
    switch (pass.radix) {
        case 2:
            last_pass<V, 2>(pass, buffers[from], buffers[from] + n, out);
            break;
        case 4:
            last_pass<V, 4>(pass, buffers[from], buffers[from] + n, out);
            break;
        default:
            last_pass<V, 5>(pass, buffers[from], buffers[from] + n, out);
            break;
    }
}

void run_portable(const FftPlan& plan, const double* in, double* out, double* work) {
    run_passes<Double2>(plan, in, out, work);
}

#ifdef HPNA_FFT_AVX2
__attribute__((target("avx2,fma"))) void run_avx2(const FftPlan& plan, const double* in,
                                                  double* out, double* work) {
    run_passes<Double4>(plan, in, out, work);
}
#endif

// The radices of the passes for n, or none when the passes do not take n:
// fours, then fives, then a two; the first a four over n/4 values that
// divide into vectors of four.
std::vector<int32_t> radices_of(int32_t n) {
    if (n < 16 || n % 16 != 0) {
        return {};
    }
    std::vector<int32_t> radices;
    int32_t rest = n;
    for (const int32_t radix : {4, 5}) {
        while (rest % radix == 0) {
            radices.push_back(radix);
            rest /= radix;
        }
    }
    if (rest == 2) {
        radices.push_back(2);
        rest = 1;
    }
    if (rest != 1) {
        return {};
    }
    return radices;
}

// cos and sin of 2*pi*e/n for e < n, n a multiple of 8: the first octant
// from extended precision, rounded once, the rest by exact symmetries.
void unit_circle(int32_t n, std::vector<double>& cosines, std::vector<double>& sines) {
    const long double two_pi = 6.283185307179586476925286766559005768L;
    const int32_t quarter = n / 4;
    const int32_t eighth = n / 8;
    cosines.assign(static_cast<std::size_t>(n), 0.0);
    sines.assign(static_cast<std::size_t>(n), 0.0);
    for (int32_t e = 0; e <= eighth; ++e) {
        const long double angle = two_pi * e / n;
        cosines[e] = static_cast<double>(std::cos(angle));
        sines[e] = static_cast<double>(std::sin(angle));
    }
    for (int32_t e = eighth + 1; e <= quarter; ++e) {
        cosines[e] = sines[quarter - e];
        sines[e] = cosines[quarter - e];
    }
    for (int32_t e = quarter + 1; e < n; ++e) {
        const int32_t turns = e / quarter;
        const int32_t r = e % quarter;
        const double c = cosines[r];
        const double s = sines[r];
        switch (turns) {
            case 1:
                cosines[e] = -s;
                sines[e] = c;
                break;
            case 2:
                cosines[e] = -c;
                sines[e] = -s;
                break;
            default:
                cosines[e] = s;
                sines[e] = -c;
                break;
        }
    }
}

}  // namespace

std::vector<FftKernel> fft_kernels_here() {
    std::vector<FftKernel> kernels{FftKernel::kPortable};
#ifdef HPNA_FFT_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        kernels.push_back(FftKernel::kAvx2);
    }
#endif
    return kernels;
}

void plan_fft(FftPlan& plan, int32_t length) {
    plan.length = length;
    plan.passes.clear();
    plan.twiddles.clear();
    plan.work.clear();
    plan.kernel = fft_kernels_here().back();
    const std::vector<int32_t> radices = radices_of(length);
    if (length < 2) {
        plan.general.reset();  // one value is its own transform (Eigen's fails on it)
        return;
    }
    if (radices.empty()) {
        if (!plan.general) {
            plan.general.reset(new GeneralFft);
        }
        // Eigen plans a length on its first transform: one now, so that no
        // later one allocates.
        std::vector<std::complex<double>> zeros(static_cast<std::size_t>(length));
        std::vector<std::complex<double>> out(zeros.size());
        plan.general->fft.fwd(out.data(), zeros.data(), length);
        return;
    }
    plan.general.reset();
    std::vector<double> cosines;
    std::vector<double> sines;
    unit_circle(length, cosines, sines);
    int32_t span = length;
    int32_t stride = 1;
    for (const int32_t radix : radices) {
        plan.passes.push_back(FftPass{radix, stride, span, plan.twiddles.size()});
        const int32_t n1 = span / radix;
        if (n1 > 1) {
            // exp(-2*pi*i*k*p/m) = exp(-2*pi*i*e/n), e = k*p*(n/m) mod n
            const int64_t step = length / span;
            for (int32_t k = 1; k < radix; ++k) {
                for (int32_t p = 0; p < n1; ++p) {
                    plan.twiddles.push_back(cosines[(k * p * step) % length]);
                }
                for (int32_t p = 0; p < n1; ++p) {
                    plan.twiddles.push_back(-sines[(k * p * step) % length]);
                }
            }
        }
        stride *= radix;
        span = n1;
    }
    plan.work.assign(4 * static_cast<std::size_t>(length), 0.0);
}

void fft_forward(FftPlan& plan, std::span<const std::complex<double>> in,
                 std::span<std::complex<double>> out) {
    if (plan.length < 2) {
        std::copy_n(in.data(), plan.length, out.data());
        return;
    }
    if (plan.passes.empty()) {
        plan.general->fft.fwd(out.data(), in.data(), plan.length);
        return;
    }
    // complex values are laid out as pairs of doubles, real part first
    const double* from = reinterpret_cast<const double*>(in.data());
    double* to = reinterpret_cast<double*>(out.data());
#ifdef HPNA_FFT_AVX2
    if (plan.kernel == FftKernel::kAvx2) {
        run_avx2(plan, from, to, plan.work.data());
        return;
    }
#endif
    run_portable(plan, from, to, plan.work.data());
}
