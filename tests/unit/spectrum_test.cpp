/*
 * Tests the spectrum estimator through its calls in the order it needs them. prepare_spectrum for
 * a block size n gives n/2 lines, a periodic Hann window and transform tables, which a later
 * preparation for the same n reuses. accumulate_block, or accumulate_block_direct, then adds each
 * block into the sum. finish_spectrum, given the number of blocks added, averages, scales or
 * calibrates, and lays the lines on a frequency axis. The fast transform is checked against the
 * direct one, the levels against the noise power put in, and each refusal against its message. A
 * replaced global operator new counts allocations, so adding blocks can be shown to allocate
 * nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "spectrum.h"

// Counts the allocations of the whole test program, so that a test can see
// that a block allocates nothing.
namespace {
// Read before and after a stretch of code: any global new in between, from anywhere in the
// program, raises it.
std::size_t allocation_count = 0;
}  // namespace

// Not inlined, so that the compiler does not pair its malloc with delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocation_count;
    // A request for zero bytes still takes one byte, so each call returns a distinct non-null
    // pointer. When malloc fails, the throw keeps the contract of operator new.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The matching releases, so that every new above is freed as it was made
// (AddressSanitizer checks that allocation and release match).
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    // Memory from the counting new came from malloc, so both the plain and the sized delete must
    // give it back with free.
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using Block = std::vector<int16_t>;
using Accumulate = Status (*)(SpectrumEstimator&, std::span<const int16_t>);

// Sampling rates in Hz. With n/2 lines both give the same step: 64e6 / 1024 and 80e6 / 1280 are
// each 62500 Hz, the 0.0625 MHz the axis tests expect.
constexpr double kFsChip0 = 6.4e7;
constexpr double kFsChip2 = 8e7;

// The chip id paired with a block size throughout: 2560 samples with chip 2 (80 MHz), any other
// count with chip 0 (64 MHz).
uint8_t chip_of(int32_t n) {
    return n == 2560 ? 2 : 0;
}

int16_t to_sample(double value) {
    // Rounds to the nearest integer and clamps to -2048..2047, the 12-bit range. A noise value of
    // 2100.4 becomes 2047, which is how the clipped-noise input gets its clipped samples.
    return static_cast<int16_t>(std::clamp(std::lround(value), -2048L, 2047L));
}

// Gaussian noise of the given standard deviation in A/D units, clipped to
// the 12-bit range as the device delivers it.
Block noise_block(int32_t n, double sigma, uint32_t seed) {
    // Seeded per block, so a given seed always yields the same block. blocks_of gives block b the
    // seed plus b, making each block of a set different but repeatable.
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    Block block(static_cast<std::size_t>(n));
    for (int16_t& sample : block) {
        sample = to_sample(noise(generator));
    }
    return block;
}

// A cosine of `cycles` periods per segment of n/2 samples: on bin `cycles`
// when that is a whole number.
Block tone_block(int32_t n, double cycles, double amplitude, double phase) {
    Block block(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        // The period is n/2 samples divided by cycles, so a block of n samples holds 2 * cycles
        // periods. With n = 2048 and 100 cycles, a period is 10.24 samples.
        block[k] =
            to_sample(amplitude * std::cos(2 * std::numbers::pi * cycles * k / (n / 2) + phase));
    }
    return block;
}

Block two_tone_block(int32_t n) {
    // 37.3 cycles falls between bins and leaks, while 211 sits on a bin. The amplitudes add to
    // about 1150 at most, so the sum neither wraps in int16 nor leaves the 12-bit range.
    const Block first = tone_block(n, 37.3, 900.0, 0.4);
    const Block second = tone_block(n, 211.0, 250.0, 1.9);
    Block block(first.size());
    for (std::size_t k = 0; k < block.size(); ++k) {
        block[k] = static_cast<int16_t>(first[k] + second[k]);
    }
    return block;
}

SpectrumEstimator prepared(int32_t n) {
    SpectrumEstimator estimator;
    // EXPECT rather than ASSERT, so a refused preparation is reported and the estimator is still
    // returned for the test to go on.
    EXPECT_EQ(prepare_spectrum(estimator, n), kStatusOk);
    return estimator;
}

void add_blocks(SpectrumEstimator& estimator, const std::vector<Block>& blocks,
                Accumulate accumulate) {
    for (const Block& block : blocks) {
        // An ASSERT here ends only this helper. The calling test goes on with the blocks added so
        // far.
        ASSERT_EQ(accumulate(estimator, block), kStatusOk);
    }
}

// Arguments of finish_spectrum in call order. reps must equal the blocks added. A default
// calibration acts as none, leaving the scale to act.
struct Finish {
    int32_t reps;
    uint8_t chip_id;
    double scale = 1.0;
    int32_t freq_offset = 0;
    CalibrationCache calibration{};
};

struct Finished {
    Status status;
    std::vector<SpectrumLine> lines;
    std::string out;
    std::string err;
};

Finished finish(SpectrumEstimator& estimator, const Finish& how) {
    Finished result;
    // Both streams are captured so the progress line and any error can be checked apart. The lines
    // come back as finish_spectrum left them, which the error tests expect to be empty on failure.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.status = finish_spectrum(estimator, how.reps, how.chip_id, how.scale, how.freq_offset,
                                    how.calibration, result.lines);
    result.err = testing::internal::GetCapturedStderr();
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

std::vector<SpectrumLine> lines_of(SpectrumEstimator& estimator, const Finish& how) {
    Finished result = finish(estimator, how);
    EXPECT_EQ(result.status, kStatusOk) << result.err;
    return result.lines;
}

// The whole dB taken off the levels is factor >> 6, as the block density test's shift shows. 6016
// / 64 is 94 with nothing left over, so 94 dB.
CalibrationCache calibration_with(uint16_t factor) {
    CalibrationCache cache;
    cache.record.fstart = 12;
    cache.record.fend = 44;
    cache.record.freq_offset = 8;
    cache.record.factor = factor;
    cache.record.mask = 150;
    cache.valid = true;
    return cache;
}

// Six decimals, as printf's %f gives them, so two values can be compared as they would be printed.
std::string text(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

std::vector<Block> blocks_of(int32_t count, int32_t n, double sigma, uint32_t seed) {
    std::vector<Block> blocks;
    for (int32_t b = 0; b < count; ++b) {
        blocks.push_back(noise_block(n, sigma, seed + static_cast<uint32_t>(b)));
    }
    return blocks;
}

// The band average of the linear levels, in dB.
double band_average_db(const std::vector<SpectrumLine>& lines) {
    double sum = 0.0;
    for (const SpectrumLine& line : lines) {
        sum += std::pow(10.0, line.level / 10);
    }
    return 10 * std::log10(sum / static_cast<double>(lines.size()));
}

// ---------------------------------------------------------------- window

class SpectrumWindowTest : public testing::TestWithParam<int32_t> {};

TEST_P(SpectrumWindowTest, HasTheFourDecimalPeriodicHannShape) {
    const int32_t n = GetParam();
    const int32_t p = n / 2;
    SpectrumEstimator estimator = prepared(n);
    EXPECT_EQ(estimator.bins, p);
    EXPECT_EQ(estimator.window[0], 0.0);
    EXPECT_NEAR(estimator.window[p / 2], 0.99999999999, 1e-11);
    EXPECT_LT(estimator.window[p / 2], 1.0);
    // The periodic form: the last value is small but not 0.
    EXPECT_GT(estimator.window[p - 1], 0.0);
    EXPECT_LT(estimator.window[p - 1], 1e-4);
    EXPECT_NEAR(estimator.window[p / 4], 0.5, 1e-5);
}

TEST_P(SpectrumWindowTest, PowerIsJustBelowThreeEighths) {
    SpectrumEstimator estimator = prepared(GetParam());
    // The mean square of an exact Hann window is 3/8; the four-decimal constant leaves it at
    // 0.3749991, more than 5e-7 below.
    EXPECT_NEAR(estimator.window_power, 0.3749991, 1e-7);
    EXPECT_GT(0.375 - estimator.window_power, 5e-7);  // the 6.2832 constant, not 2*pi
}

// A second preparation for the same n keeps the window and its power, and empties the sum and the
// block count. It also leaves transform_builds at 1, so the tables already built serve again.
TEST_P(SpectrumWindowTest, SecondStationOfTheSameCountGetsTheSameWindowAndReusesTheTables) {
    const int32_t n = GetParam();
    SpectrumEstimator estimator = prepared(n);
    const auto window = estimator.window;
    const double power = estimator.window_power;
    ASSERT_EQ(accumulate_block(estimator, noise_block(n, 50.0, 1)), kStatusOk);
    ASSERT_EQ(estimator.transform_builds, 1);

    ASSERT_EQ(prepare_spectrum(estimator, n), kStatusOk);
    EXPECT_EQ(estimator.window, window);
    EXPECT_EQ(estimator.window_power, power);
    EXPECT_EQ(estimator.blocks, 0);
    EXPECT_TRUE(std::all_of(estimator.sum.begin(), estimator.sum.end(),
                            [](double value) { return value == 0.0; }));
    EXPECT_EQ(estimator.transform_builds, 1);
}

INSTANTIATE_TEST_SUITE_P(BothSampleCounts, SpectrumWindowTest, testing::Values(2048, 2560),
                         named_by([](int32_t n) { return "N " + std::to_string(n); }));

// ---------------------------------------------------------------- dft

TEST(SpectrumDftTest, UsesTheFourDecimalConstantOverAllOutputs) {
    // A unit impulse at k = 1: X[i] = exp(-j * 6.2832 * i / 4).
    const std::vector<double> input{0.0, 1.0, 0.0, 0.0};
    std::vector<std::complex<double>> output(4);
    dft(input, output);
    for (int i = 0; i < 4; ++i) {
        // The expected outputs use the same four-decimal constant, so equality to a few ulps holds
        // only if dft uses it as well.
        const double angle = i * (-6.2832 / 4);
        EXPECT_DOUBLE_EQ(output[i].real(), std::cos(angle)) << i;
        EXPECT_DOUBLE_EQ(output[i].imag(), std::sin(angle)) << i;
    }
    // With 2*pi, X[1] would be -j exactly; the constant leaves a trace.
    EXPECT_NEAR(output[1].real(), -3.67320510e-6, 1e-12);
}

TEST(SpectrumDftTest, SumsTheInputAtBinZeroAndPowerOfSquares) {
    const std::vector<double> input{1.5, -2.0, 4.0, 0.25, 3.0};
    std::vector<std::complex<double>> output(5);
    dft(input, output);
    // Bin 0 is the plain sum of the input, 1.5 - 2 + 4 + 0.25 + 3 = 6.75, with no imaginary part.
    EXPECT_DOUBLE_EQ(output[0].real(), 6.75);
    EXPECT_DOUBLE_EQ(output[0].imag(), 0.0);
    // An output shorter than the input takes the first outputs of the same
    // transform.
    std::vector<std::complex<double>> first_two(2);
    dft(input, first_two);
    EXPECT_EQ(first_two[0], output[0]);
    EXPECT_EQ(first_two[1], output[1]);
    // power_of is the squared magnitude: 3 squared plus -4 squared is 25.
    EXPECT_EQ(power_of(3.0, -4.0), 25.0);
    EXPECT_EQ(power_of(0.0, 0.0), 0.0);
}

// ----------------------------------------------- fast against direct

enum class Input { kNoise, kClippedNoise, kSmallNoise, kToneOnBin, kToneWithDeepNulls, kTwoTones };

struct AgreementCase {
    const char* name;
    Input input;
    int32_t n;
};

void PrintTo(const AgreementCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Block> blocks_for(const AgreementCase& c) {
    switch (c.input) {
        case Input::kNoise:
            return blocks_of(2, c.n, 120.0, 11);
        case Input::kClippedNoise:
            return blocks_of(1, c.n, 1800.0, 23);
        case Input::kSmallNoise:
            return blocks_of(1, c.n, 0.8, 37);
        case Input::kToneOnBin:
            // 101 cycles: the quantisation error repeats only once per
            // segment, so it spreads over every bin.
            return {tone_block(c.n, 101.0, 1500.0, 0.3)};
        case Input::kToneWithDeepNulls:
            // 100 cycles: the quantisation error repeats every 256 samples
            // and leaves most bins 160 dB and more below the peak.
            return {tone_block(c.n, 100.0, 1500.0, 0.3)};
        case Input::kTwoTones:
            return {two_tone_block(c.n)};
    }
    return {};
}

// Noise spreads its power over every line, so these inputs are held to 1e-9 dB and to the same
// printed text. The tone inputs have lines far below their peak and are held as the else branch
// below sets out.
bool noise_like(Input input) {
    return input == Input::kNoise || input == Input::kClippedNoise || input == Input::kSmallNoise;
}

// Not run under qemu (label not_emulated, tests/CMakeLists.txt): the direct
// transform it compares with works in long double, which qemu computes in
// software, one x87 instruction at a time: minutes instead of a second.
class SpectrumAgreementTest : public testing::TestWithParam<AgreementCase> {};

TEST_P(SpectrumAgreementTest, FastLinesMatchTheDirectTransform) {
    const AgreementCase& c = GetParam();
    const std::vector<Block> blocks = blocks_for(c);
    if (c.input == Input::kClippedNoise) {
        // At sigma 1800, about one sample in eight lies beyond 2047.5, roughly 260 of 2048. This
        // input therefore really exercises clipped samples before any comparison.
        ASSERT_GT(std::count(blocks[0].begin(), blocks[0].end(), int16_t{2047}), 100);
    }
    SpectrumEstimator fast = prepared(c.n);
    SpectrumEstimator direct = prepared(c.n);
    add_blocks(fast, blocks, accumulate_block);
    add_blocks(direct, blocks, accumulate_block_direct);

    const auto reps = static_cast<int32_t>(blocks.size());
    // Each pair of estimators is finished four times, with and without calibration and with
    // offsets 0 and 8. Finishing again after a success works on the same accumulated blocks.
    for (const bool calibrated : {false, true}) {
        for (const int32_t offset : {0, 8}) {
            SCOPED_TRACE(testing::Message() << "calibrated " << calibrated << " offset " << offset);
            Finish how{reps, chip_of(c.n), 4.002581e-10, offset};
            if (calibrated) {
                how.calibration = calibration_with(6016);
            }
            const std::vector<SpectrumLine> expected = lines_of(direct, how);
            const std::vector<SpectrumLine> actual = lines_of(fast, how);
            ASSERT_EQ(actual.size(), static_cast<std::size_t>(c.n / 2));
            ASSERT_EQ(expected.size(), actual.size());
            double peak = -std::numeric_limits<double>::infinity();
            for (const SpectrumLine& line : expected) {
                peak = std::max(peak, line.level);
            }
            for (std::size_t j = 0; j < actual.size(); ++j) {
                ASSERT_TRUE(std::isfinite(expected[j].level)) << j;
                ASSERT_EQ(actual[j].frequency, expected[j].frequency) << j;
                ASSERT_EQ(text(actual[j].frequency), text(expected[j].frequency)) << j;
                if (noise_like(c.input)) {
                    ASSERT_NEAR(actual[j].level, expected[j].level, 1e-9) << j;
                    ASSERT_EQ(text(actual[j].level), text(expected[j].level)) << j;
                } else {
                    // Both transforms round at about 1e-14 of the peak's
                    // amplitude, which lines far below the peak carry.
                    if (expected[j].level > peak - 120) {
                        ASSERT_NEAR(actual[j].level, expected[j].level, 1e-6) << j;
                    }
                    ASSERT_NEAR(std::pow(10.0, (actual[j].level - peak) / 20),
                                std::pow(10.0, (expected[j].level - peak) / 20), 1e-12)
                        << j;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SpectrumAgreementTest,
    testing::Values(AgreementCase{"Noise2048", Input::kNoise, 2048},
                    AgreementCase{"Noise2560", Input::kNoise, 2560},
                    AgreementCase{"ClippedNoise2048", Input::kClippedNoise, 2048},
                    AgreementCase{"ClippedNoise2560", Input::kClippedNoise, 2560},
                    AgreementCase{"SmallNoise2048", Input::kSmallNoise, 2048},
                    AgreementCase{"SmallNoise2560", Input::kSmallNoise, 2560},
                    AgreementCase{"ToneOnBin2048", Input::kToneOnBin, 2048},
                    AgreementCase{"ToneOnBin2560", Input::kToneOnBin, 2560},
                    AgreementCase{"ToneWithDeepNulls2048", Input::kToneWithDeepNulls, 2048},
                    AgreementCase{"ToneWithDeepNulls2560", Input::kToneWithDeepNulls, 2560},
                    AgreementCase{"TwoTones2048", Input::kTwoTones, 2048},
                    AgreementCase{"TwoTones2560", Input::kTwoTones, 2560}),
    [](const testing::TestParamInfo<AgreementCase>& info) { return info.param.name; });

// Not run under qemu (label not_emulated, tests/CMakeLists.txt): the direct
// transform it compares with works in long double, which qemu computes in
// software, one x87 instruction at a time: minutes instead of a second.
TEST(SpectrumZeroBlockTest, GivesMinusInfinityInBothTransforms) {
    const int32_t n = 2048;
    const Block zeros(n, 0);
    SpectrumEstimator fast = prepared(n);
    SpectrumEstimator direct = prepared(n);
    ASSERT_EQ(accumulate_block(fast, zeros), kStatusOk);
    ASSERT_EQ(accumulate_block_direct(direct, zeros), kStatusOk);
    for (const bool calibrated : {false, true}) {
        Finish how{1, 0, 4.002581e-10, 8};
        if (calibrated) {
            how.calibration = calibration_with(6016);
        }
        for (SpectrumEstimator* estimator : {&fast, &direct}) {
            const std::vector<SpectrumLine> lines = lines_of(*estimator, how);
            ASSERT_EQ(lines.size(), 1024u);
            for (const SpectrumLine& line : lines) {
                ASSERT_EQ(line.level, -std::numeric_limits<double>::infinity());
            }
            EXPECT_EQ(lines[1].frequency, 8.0625);
        }
    }
}

// Not run under qemu (label not_emulated, tests/CMakeLists.txt): the direct
// transform it compares with works in long double, which qemu computes in
// software, one x87 instruction at a time: minutes instead of a second.
TEST(SpectrumSmallBlockTest, AnySampleCountInQuartersMatchesTheDirectTransform) {
    // Segment lengths with odd factors and a prime (13) exercise every kind
    // of FFT step.
    for (const int32_t n : {4, 8, 12, 20, 52, 100, 360, 1000}) {
        // n runs from 4 to 1000, so segments of n/2 run from 2 to 500 samples; the 26 of n = 52
        // has the prime factor 13. Only the levels are compared, uncalibrated, with scale 1 and
        // chip 0.
        SCOPED_TRACE(n);
        const std::vector<Block> blocks = blocks_of(3, n, 300.0, 500 + static_cast<uint32_t>(n));
        SpectrumEstimator fast = prepared(n);
        SpectrumEstimator direct = prepared(n);
        add_blocks(fast, blocks, accumulate_block);
        add_blocks(direct, blocks, accumulate_block_direct);
        const std::vector<SpectrumLine> expected = lines_of(direct, Finish{3, 0});
        const std::vector<SpectrumLine> actual = lines_of(fast, Finish{3, 0});
        ASSERT_EQ(actual.size(), static_cast<std::size_t>(n / 2));
        ASSERT_EQ(expected.size(), actual.size());
        for (std::size_t j = 0; j < actual.size(); ++j) {
            ASSERT_NEAR(actual[j].level, expected[j].level, 1e-9) << j;
        }
    }
}

// ------------------------------------------------------------ physics

struct NoiseLevelCase {
    int32_t n;
    double sigma;
    double scale;
    bool calibrated;
};

class SpectrumNoiseLevelTest : public testing::TestWithParam<NoiseLevelCase> {};

// White noise of variance sigma squared has a one-sided density of 2 sigma squared / fs. Here it
// is multiplied by the scale when uncalibrated, and lowered by 94 dB when calibrated with factor
// 6016, the scale then unused. For sigma 40 at 64 MHz: 2 * 1600 / 6.4e7 = 5e-5, about -43.0 dB.
// Averaging 32 blocks keeps the band average within 0.3 dB.
TEST_P(SpectrumNoiseLevelTest, WhiteNoiseLevelIsTwoSigmaSquaredScaleOverFs) {
    const NoiseLevelCase& c = GetParam();
    SpectrumEstimator estimator = prepared(c.n);
    add_blocks(estimator, blocks_of(32, c.n, c.sigma, 1000), accumulate_block);
    Finish how{32, chip_of(c.n), c.scale, 0};
    if (c.calibrated) {
        how.calibration = calibration_with(6016);
    }
    const double fs = c.n == 2560 ? kFsChip2 : kFsChip0;
    const double expected = c.calibrated ? 10 * std::log10(2 * c.sigma * c.sigma / fs) - 94
                                         : 10 * std::log10(2 * c.sigma * c.sigma * c.scale / fs);
    EXPECT_NEAR(band_average_db(lines_of(estimator, how)), expected, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpectrumNoiseLevelTest,
                         testing::Values(NoiseLevelCase{2048, 40.0, 1.0, false},
                                         NoiseLevelCase{2048, 300.0, 4.002581e-10, false},
                                         NoiseLevelCase{2560, 40.0, 2.071763e-10, false},
                                         NoiseLevelCase{2560, 300.0, 1.0, true},
                                         NoiseLevelCase{2048, 100.0, 4.002581e-10, true}),
                         named_by([](const NoiseLevelCase& c) {
                             return "N " + std::to_string(c.n) + " sigma " +
                                    std::to_string(static_cast<int>(c.sigma)) +
                                    (c.calibrated ? " calibrated" : "");
                         }));

class SpectrumToneTest : public testing::TestWithParam<int32_t> {};

TEST_P(SpectrumToneTest, ToneOnABinPeaksAtThatBinAndItsMirror) {
    const int32_t n = GetParam();
    const int32_t p = n / 2;
    // The p = n/2 lines mirror around p/2, so the lower half is searched for bin and the upper
    // half for p - bin. The bins run from near 0 to just under p/2, which is 509 for n = 2048.
    for (const int32_t bin : {5, 100, 333, p / 2 - 3}) {
        SpectrumEstimator estimator = prepared(n);
        std::vector<Block> blocks;
        for (int b = 0; b < 4; ++b) {
            blocks.push_back(tone_block(n, bin, 1000.0, 0.7 * b));
        }
        add_blocks(estimator, blocks, accumulate_block);
        const std::vector<SpectrumLine> lines = lines_of(estimator, Finish{4, chip_of(n), 1.0, 8});
        const auto lower_peak = std::max_element(
            lines.begin(), lines.begin() + p / 2,
            [](const SpectrumLine& a, const SpectrumLine& b) { return a.level < b.level; });
        const auto upper_peak = std::max_element(
            lines.begin() + p / 2, lines.end(),
            [](const SpectrumLine& a, const SpectrumLine& b) { return a.level < b.level; });
        EXPECT_EQ(lower_peak - lines.begin(), bin);
        EXPECT_EQ(upper_peak - lines.begin(), p - bin);
        // With offset 8, bin 100 lies at 8 + 100 * 0.0625 = 14.25 MHz.
        EXPECT_EQ(lower_peak->frequency, 8 + bin * 0.0625);
        // The tone stands far above the noise of its quantisation.
        EXPECT_GT(lower_peak->level - lines[(bin + p / 4) % (p / 2)].level, 60.0);
    }
}

TEST_P(SpectrumToneTest, LinesMirrorAroundHalfTheSamplingRate) {
    const int32_t n = GetParam();
    const int32_t p = n / 2;
    SpectrumEstimator estimator = prepared(n);
    add_blocks(estimator, blocks_of(8, n, 200.0, 77), accumulate_block);
    const std::vector<SpectrumLine> lines = lines_of(estimator, Finish{8, chip_of(n), 1.0, 0});
    double worst = 0.0;
    for (int32_t j = 1; j < p; ++j) {
        worst = std::max(worst, std::abs(lines[j].level - lines[p - j].level));
    }
    EXPECT_LT(worst, 0.05);
}

INSTANTIATE_TEST_SUITE_P(BothSampleCounts, SpectrumToneTest, testing::Values(2048, 2560),
                         named_by([](int32_t n) { return "N " + std::to_string(n); }));

// ------------------------------------------------------------ scaling

TEST(SpectrumDensityTest, FactorForThirtyTwoBlocks) {
    SpectrumEstimator n2048 = prepared(2048);
    SpectrumEstimator n2560 = prepared(2560);
    // Chip 1 gets the same factor as chip 0, both 64 MHz with 1024 lines. The ratio 2.5431 /
    // 1.6276 = 1.5625 is 1.25 squared: the step from 1024 to 1280 lines times the step from 64 to
    // 80 MHz.
    EXPECT_NEAR(density_factor(n2048, 32, 0), 2.5431e-12, 0.0001e-12);
    EXPECT_NEAR(density_factor(n2048, 32, 1), 2.5431e-12, 0.0001e-12);
    EXPECT_NEAR(density_factor(n2560, 32, 2), 1.6276e-12, 0.0001e-12);
    EXPECT_EQ(sampling_rate_of(0), kFsChip0);
    EXPECT_EQ(sampling_rate_of(2), kFsChip2);
}

class SpectrumScalingTest : public testing::Test {
protected:
    // Three noise blocks of 2048 samples are added once. Each test then finishes this one
    // estimator several times, and every finish works on the same accumulated sum.
    void SetUp() override {
        estimator_ = prepared(2048);
        add_blocks(estimator_, blocks_of(3, 2048, 150.0, 5), accumulate_block);
    }

    std::vector<SpectrumLine> lines(double scale, const CalibrationCache& calibration) {
        Finish how{3, 0, scale, 0};
        how.calibration = calibration;
        return lines_of(estimator_, how);
    }

    SpectrumEstimator estimator_;
};

TEST_F(SpectrumScalingTest, CalibrationSubtractsWholeDbAndTheScaleIsNotApplied) {
    const std::vector<SpectrumLine> plain = lines(1.0, {});
    struct Case {
        uint16_t factor;
        double db;
    };
    // The whole dB is factor >> 6: 6016 and 6079 give 94, 63 gives 0 and 64 gives 1, so the low
    // six bits change nothing. The scale passed alongside must have no effect once calibrated.
    for (const Case c : {Case{6016, 94.0}, Case{63, 0.0}, Case{64, 1.0}, Case{6079, 94.0}}) {
        const std::vector<SpectrumLine> calibrated =
            lines(4.002581e-10, calibration_with(c.factor));
        ASSERT_EQ(calibrated.size(), plain.size());
        for (std::size_t j = 0; j < plain.size(); ++j) {
            ASSERT_NEAR(plain[j].level - calibrated[j].level, c.db, 1e-9) << c.factor << " " << j;
        }
    }
}

TEST_F(SpectrumScalingTest, ScaleLowersAnUncalibratedStation) {
    const std::vector<SpectrumLine> plain = lines(1.0, {});
    const std::vector<SpectrumLine> scaled = lines(4.002581e-10, {});
    CalibrationCache stale = calibration_with(6016);
    stale.valid = false;  // an invalid cache is no calibration
    const std::vector<SpectrumLine> with_stale = lines(4.002581e-10, stale);
    for (std::size_t j = 0; j < plain.size(); ++j) {
        // 10 log10(4.002581e-10) = 10 * (0.60234 - 10) = -93.9766, so every line is that much
        // lower.
        ASSERT_NEAR(plain[j].level - scaled[j].level, 93.9766, 1e-4) << j;
        ASSERT_EQ(with_stale[j].level, scaled[j].level) << j;
    }
}

TEST_F(SpectrumScalingTest, PrintsTheProgressLineOnStandardOutput) {
    Finished result = finish(estimator_, Finish{3, 0});
    EXPECT_EQ(result.status, kStatusOk);
    // The line begins with a carriage return and goes to standard output; nothing goes to standard
    // error on success.
    EXPECT_EQ(result.out, "\raveraging and scaling the accumulated data...\n");
    EXPECT_EQ(result.err, "");
}

struct AxisCase {
    int32_t n;
    uint8_t chip_id;
    int32_t offset;
    double last;
};

class SpectrumAxisTest : public testing::TestWithParam<AxisCase> {};

// Line j is at offset + j * 0.0625 MHz. The last of 1024 lines is 1023 * 0.0625 = 63.9375 past the
// offset, and the last of 1280 is 79.9375 past it.
TEST_P(SpectrumAxisTest, AllBinsFromTheOffsetInSteps) {
    const AxisCase& c = GetParam();
    SpectrumEstimator estimator = prepared(c.n);
    add_blocks(estimator, blocks_of(1, c.n, 100.0, 3), accumulate_block);
    const std::vector<SpectrumLine> lines =
        lines_of(estimator, Finish{1, c.chip_id, 1.0, c.offset});
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.n / 2));
    EXPECT_EQ(text(lines[0].frequency), text(c.offset));
    EXPECT_EQ(lines[1].frequency, c.offset + 0.0625);
    EXPECT_EQ(lines.back().frequency, c.last);
    for (std::size_t j = 0; j < lines.size(); ++j) {
        ASSERT_EQ(lines[j].frequency, j * 0.0625 + c.offset) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, SpectrumAxisTest,
                         testing::Values(AxisCase{2048, 0, 0, 63.9375},
                                         AxisCase{2048, 1, 8, 71.9375},
                                         AxisCase{2560, 2, 0, 79.9375},
                                         AxisCase{2560, 2, 8, 87.9375}),
                         named_by([](const AxisCase& c) {
                             return "N " + std::to_string(c.n) + " chip " +
                                    std::to_string(c.chip_id) + " offset " +
                                    std::to_string(c.offset);
                         }));

TEST(SpectrumOffsetTest, EightPrintsAsEightAndASixteenth) {
    SpectrumEstimator estimator = prepared(2048);
    add_blocks(estimator, blocks_of(1, 2048, 100.0, 3), accumulate_block);
    const std::vector<SpectrumLine> lines = lines_of(estimator, Finish{1, 0, 1.0, 8});
    EXPECT_EQ(text(lines[0].frequency), "8.000000");
    EXPECT_EQ(text(lines[1].frequency), "8.062500");
}

// ------------------------------------------------- stations and reuse

TEST(SpectrumStationTest, AnotherSampleCountRebuildsAndResultsMatchAFreshEstimator) {
    const std::vector<Block> short_blocks = blocks_of(2, 2048, 90.0, 200);
    const std::vector<Block> long_blocks = blocks_of(2, 2560, 90.0, 300);
    SpectrumEstimator fresh_short = prepared(2048);
    add_blocks(fresh_short, short_blocks, accumulate_block);
    SpectrumEstimator fresh_long = prepared(2560);
    add_blocks(fresh_long, long_blocks, accumulate_block);
    const std::vector<SpectrumLine> expected_short = lines_of(fresh_short, Finish{2, 0});
    const std::vector<SpectrumLine> expected_long = lines_of(fresh_long, Finish{2, 2});

    SpectrumEstimator reused;
    int32_t builds = 0;
    // The count goes 2048, 2048, 2560, 2048. Only the first and each change build tables, three in
    // all, and each pass must match a fresh estimator to the last bit.
    for (const int32_t n : {2048, 2048, 2560, 2048}) {
        ASSERT_EQ(prepare_spectrum(reused, n), kStatusOk);
        add_blocks(reused, n == 2048 ? short_blocks : long_blocks, accumulate_block);
        const std::vector<SpectrumLine> actual = lines_of(reused, Finish{2, chip_of(n)});
        const std::vector<SpectrumLine>& expected = n == 2048 ? expected_short : expected_long;
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t j = 0; j < actual.size(); ++j) {
            ASSERT_EQ(actual[j].level, expected[j].level) << n << " " << j;
        }
        builds = reused.transform_builds;
    }
    EXPECT_EQ(builds, 3);  // 2048, 2560, then 2048 again; not for the repeated 2048
}

TEST(SpectrumStationTest, BlocksAllocateNothing) {
    for (const int32_t n : {2048, 2560}) {
        SpectrumEstimator estimator = prepared(n);
        const std::vector<Block> blocks = blocks_of(3, n, 100.0, 9);
        // Blocks and estimator are made before the count is read, so only what accumulate_block
        // itself asks for is counted, and that must be nothing for either size.
        const std::size_t before = allocation_count;
        for (const Block& block : blocks) {
            ASSERT_EQ(accumulate_block(estimator, block), kStatusOk);
        }
        EXPECT_EQ(allocation_count, before) << n;
    }
}

// ------------------------------------------------------------- errors

class SpectrumBadSampleCountTest : public testing::TestWithParam<int32_t> {};

// Every count here is refused. 2046 and 2047 are not multiples of 4. 2564 and 4096 lie above 2560,
// the largest count the other tests accept. 0, 2 and -2048 lie below 4, the smallest. The
// estimator stays unprepared, so each later call fails with a message, and finishing prints no
// progress line.
TEST_P(SpectrumBadSampleCountTest, IsRefusedAndNothingFollowsIt) {
    const int32_t n = GetParam();
    SpectrumEstimator estimator;
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepare_spectrum(estimator, n), kStatusFailure);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("blocks of " + std::to_string(n)),
              std::string::npos);

    const Block block(2048, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(accumulate_block(estimator, block), kStatusFailure);
    EXPECT_EQ(accumulate_block_direct(estimator, block), kStatusFailure);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");

    Finished result = finish(estimator, Finish{1, 0});
    EXPECT_EQ(result.status, kStatusFailure);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("not prepared"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Counts, SpectrumBadSampleCountTest,
                         testing::Values(0, 2, -2048, 2046, 2047, 2564, 4096),
                         named_by([](int32_t n) { return "N " + std::to_string(n); }));

TEST(SpectrumErrorTest, RepetitionsBelowOneAreRefusedWithoutDividing) {
    SpectrumEstimator estimator = prepared(2048);
    for (const int32_t reps : {0, -1, -32}) {
        Finished result;
        // The lines are filled beforehand, and they must come back empty: a refusal clears what
        // the caller passed in.
        result.lines.assign(3, SpectrumLine{1.0, 2.0});
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Called directly so that a count of 0 or below is seen to fail with its one message and
        // no progress line.
        result.status = finish_spectrum(estimator, reps, 0, 1.0, 0, {}, result.lines);
        result.err = testing::internal::GetCapturedStderr();
        result.out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.status, kStatusFailure) << reps;
        EXPECT_TRUE(result.lines.empty()) << reps;
        EXPECT_EQ(result.out, "") << reps;
        EXPECT_EQ(result.err,
                  "(!) cannot average the spectrum over " + std::to_string(reps) + " blocks\n");
    }
}

TEST(SpectrumErrorTest, BlockOfTheWrongSizeIsRefusedAndNotAdded) {
    SpectrumEstimator estimator = prepared(2560);
    const Block good = noise_block(2560, 100.0, 4);
    ASSERT_EQ(accumulate_block(estimator, good), kStatusOk);
    for (const std::size_t size : {std::size_t{0}, std::size_t{2048}, std::size_t{2561}}) {
        testing::internal::CaptureStderr();
        // Sizes 0, 2048 and 2561 each fail against a 2560 estimator and must add nothing. The
        // finish below has to match, bit for bit, an estimator given only the good block.
        EXPECT_EQ(accumulate_block(estimator, Block(size, 7)), kStatusFailure);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "(!) a block of " + std::to_string(size) +
                      " samples does not fit a spectrum of 2560 samples\n");
    }
    SpectrumEstimator clean = prepared(2560);
    ASSERT_EQ(accumulate_block(clean, good), kStatusOk);
    const std::vector<SpectrumLine> expected = lines_of(clean, Finish{1, 2});
    const std::vector<SpectrumLine> actual = lines_of(estimator, Finish{1, 2});
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t j = 0; j < actual.size(); ++j) {
        ASSERT_EQ(actual[j].level, expected[j].level) << j;
    }
}

TEST(SpectrumErrorTest, RepetitionsOtherThanTheBlocksAddedAreRefused) {
    SpectrumEstimator estimator = prepared(2048);
    add_blocks(estimator, blocks_of(2, 2048, 100.0, 8), accumulate_block);
    // Two blocks were added, so any other count fails with a message naming 2. The sum stays
    // intact, and finishing with 2 still succeeds afterwards.
    for (const int32_t reps : {1, 3, 32}) {
        Finished result = finish(estimator, Finish{reps, 0});
        EXPECT_EQ(result.status, kStatusFailure) << reps;
        EXPECT_TRUE(result.lines.empty());
        EXPECT_NE(result.err.find("holds 2 blocks"), std::string::npos) << result.err;
    }
    EXPECT_EQ(finish(estimator, Finish{2, 0}).status, kStatusOk);
}

}  // namespace

// A block's own density, scaled as the station's spectrum is, averaged over
// the blocks gives the station's spectrum; the blocks of a burst stand out
// by their own power, not diluted by the others.
TEST(SpectrumBlockDensityTest, AveragedOverTheBlocksGivesTheSpectrumForEachScaling) {
    struct Case {
        int32_t n;
        Finish how;
    };
    const Case cases[] = {
        {2048, Finish{4, 0, 0.25, 8}},
        {2560, Finish{4, 2, 1.0, 8, calibration_with(6016)}},
    };
    for (const Case& c : cases) {
        std::vector<Block> blocks = blocks_of(4, c.n, 40.0, 900);
        for (int16_t& sample : blocks[2]) {
            // Amplitude times 4 is power times 16, and 10 log10(16) = 12.04 dB. At sigma 40 the
            // samples stay well under 512, so the product stays within the 12-bit range.
            sample = static_cast<int16_t>(sample * 4);  // a burst: 12 dB more
        }
        SpectrumEstimator whole = prepared(c.n);
        add_blocks(whole, blocks, accumulate_block);
        const std::vector<SpectrumLine> expected = lines_of(whole, c.how);

        SpectrumEstimator one = prepared(c.n);
        std::vector<double> mean(static_cast<std::size_t>(c.n / 2), 0.0);
        std::vector<double> density(mean.size());
        std::vector<double> block_power;
        for (const Block& block : blocks) {
            // block_density gives one block's density without the scale or calibration. Averaged
            // over the blocks and shifted as below, it must equal the finished lines to 1e-9 dB.
            ASSERT_EQ(block_density(one, block, c.how.chip_id, density), kStatusOk);
            double power = 0;
            for (std::size_t j = 0; j < mean.size(); ++j) {
                mean[j] += density[j] / static_cast<double>(blocks.size());
                power += density[j];
            }
            block_power.push_back(power);
        }
        // A valid calibration lowers the levels by factor >> 6 whole dB, 94 for 6016, and the
        // scale is then unused. Otherwise the shift is 10 log10(0.25) = -6.02 dB.
        const double shift = c.how.calibration.valid
                                 ? -static_cast<double>(c.how.calibration.record.factor >> 6)
                                 : 10 * std::log10(c.how.scale);
        for (std::size_t j = 0; j < mean.size(); ++j) {
            ASSERT_NEAR(10 * std::log10(mean[j]) + shift, expected[j].level, 1e-9)
                << c.n << " " << j;
        }
        EXPECT_NEAR(10 * std::log10(block_power[2] / block_power[0]), 12.0, 0.5);
    }
    // A 100-entry output is too short for the 1024 lines of a 2048 estimator. The second call also
    // passes a 2560-sample block to it.
    SpectrumEstimator small = prepared(2048);
    std::vector<double> too_few(100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(block_density(small, blocks_of(1, 2048, 40.0, 1)[0], 0, too_few), kStatusFailure);
    EXPECT_EQ(block_density(small, blocks_of(1, 2560, 40.0, 1)[0], 0, too_few), kStatusFailure);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}
