// The simulator's noise generator, measured from the words it makes: tones
// and comb lines by a Hann-windowed single-frequency correlation, bursts by
// the block's RMS.
#include "noise_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

namespace {

using namespace linkapi_sim;

// Chip 2 blocks hold 3072 words and every other chip's hold 2048; these sizes are what
// synthesize_block is handed in these tests.
std::size_t words_of(uint8_t chip_id) {
    return chip_id == 2 ? 3072 : 2048;
}

// The block's samples as signed values (12-bit two's complement).
std::vector<double> samples_of(const NoiseModel& model, uint8_t chip_id, uint64_t block) {
    std::vector<uint16_t> words(words_of(chip_id));
    synthesize_block(model, chip_id, block, words);
    std::vector<double> samples;
    for (const uint16_t word : words) {
        // Only the low 12 bits carry the sample, so the top four bits of the word are dropped
        // before the sign is restored.
        const int value = word & 0x0FFF;
        // Values from 0x800 up are negative: 0xFFF becomes 4095 - 4096 = -1, and 0x800 becomes
        // -2048.
        samples.push_back(value >= 0x800 ? value - 0x1000 : value);
    }
    return samples;
}

// Peak amplitude of the line at mhz in the samples.
double amplitude_at(const std::vector<double>& samples, uint8_t chip_id, double mhz) {
    // Phase advance in radians per sample of a line at mhz, given the chip's own sample rate.
    const double step = 2 * std::numbers::pi * mhz * 1e6 / sample_rate_hz(chip_id);
    const double size = static_cast<double>(samples.size());
    std::complex<double> sum;
    double window_sum = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        // Hann window over the whole block, so lines at other frequencies leak little into this
        // one.
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / size);
        sum += window * samples[n] * std::polar(1.0, -step * static_cast<double>(n));
        window_sum += window;
    }
    // A real sine of amplitude A shows up as two half-amplitude complex lines, so doubling the
    // correlation and dividing by the window's sum gives back about A, e.g. about 40 for a tone of
    // amplitude 40.
    return 2 * std::abs(sum) / window_sum;
}

double rms_of(const std::vector<double>& samples) {
    double power = 0;
    for (const double s : samples) {
        power += s * s;
    }
    // Mean power over the block, then its root; a floor with sigma 10 alone comes out near 10.
    return std::sqrt(power / static_cast<double>(samples.size()));
}

// A seeded Gaussian floor plus one tone; the tone's presence decides which blocks carry it.
NoiseModel floor_with_tone(double mhz, double amplitude, Presence presence) {
    NoiseModel model;
    model.seed = 42;
    model.sigma = 8;
    model.tones.push_back({mhz, amplitude, presence});
    return model;
}

TEST(NoiseGenerator, ToneWithBlocksIsThereInThoseBlocksOnly) {
    const std::set<uint64_t> listed = {0, 5, 9};
    // Duty 1.0 together with a block list puts the tone in the listed blocks only.
    const NoiseModel model = floor_with_tone(7.41, 40, {1.0, std::vector<uint64_t>{0, 5, 9}});
    for (uint64_t block = 0; block < 12; ++block) {
        const double amplitude = amplitude_at(samples_of(model, 1, block), 1, 7.41);
        if (listed.count(block) != 0) {
            // The tolerances leave room for the floor's leakage into the correlation: about 40
            // where listed, under 2 elsewhere.
            EXPECT_NEAR(amplitude, 40, 2) << "block " << block;
        } else {
            EXPECT_LT(amplitude, 2) << "block " << block;
        }
    }
}

TEST(NoiseGenerator, ToneWithADutyIsThereInThatShareOfBlocksReproducibly) {
    const NoiseModel model = floor_with_tone(5.0, 40, {0.3, std::nullopt});
    int present = 0;
    std::vector<bool> pattern;
    for (uint64_t block = 0; block < 1000; ++block) {
        const double amplitude = amplitude_at(samples_of(model, 0, block), 0, 5.0);
        // either clearly there or clearly not: nothing in between
        EXPECT_TRUE(amplitude > 36 || amplitude < 2) << "block " << block << ": " << amplitude;
        // 20 lies halfway between absent and present, so it splits the blocks cleanly.
        pattern.push_back(amplitude > 20);
        present += amplitude > 20 ? 1 : 0;
    }
    // binomial: 300 expected, standard deviation about 14.5
    EXPECT_NEAR(present, 300, 50);
    // the same seed and block give the same choice in another run; another
    // seed gives another pattern
    NoiseModel reseeded = model;
    reseeded.seed = 43;
    int same = 0;
    for (uint64_t block = 0; block < 40; ++block) {
        // Regenerating the same block with the same model must give the same present-or-absent
        // choice as in the first pass.
        EXPECT_EQ(amplitude_at(samples_of(model, 0, block), 0, 5.0) > 20, pattern[block]);
        same += (amplitude_at(samples_of(reseeded, 0, block), 0, 5.0) > 20) == pattern[block];
    }
    // At least one of the 40 blocks must choose differently under seed 43.
    EXPECT_LT(same, 40);
}

TEST(NoiseGenerator, DutyZeroAndOneAndAnEmptyListAreNeverAndAlways) {
    struct Case {
        Presence presence;
        bool there;
    };
    const Case cases[] = {{{0.0, std::nullopt}, false},
                          {{1.0, std::nullopt}, true},
                          {{1.0, std::vector<uint64_t>{}}, false}};
    for (const Case& c : cases) {
        const NoiseModel model = floor_with_tone(5.0, 40, c.presence);
        for (uint64_t block = 0; block < 20; ++block) {
            EXPECT_EQ(amplitude_at(samples_of(model, 0, block), 0, 5.0) > 20, c.there)
                << "duty " << c.presence.duty << ", block " << block;
        }
    }
}

TEST(NoiseGenerator, BurstBlocksHaveTheBurstsRms) {
    NoiseModel model;
    model.seed = 9;
    model.sigma = 10;
    // A burst of level 400 in blocks 3 and 17 only.
    model.bursts.push_back({400, {1.0, std::vector<uint64_t>{3, 17}}});
    for (uint64_t block = 0; block < 20; ++block) {
        const double rms = rms_of(samples_of(model, 2, block));
        if (block == 3 || block == 17) {
            // Burst and floor powers add: sqrt(400² + 10²) is about 400.1.
            EXPECT_NEAR(rms, std::sqrt(400.0 * 400 + 10 * 10), 15) << "block " << block;
        } else {
            EXPECT_NEAR(rms, 10, 0.6) << "block " << block;
        }
    }
}

TEST(NoiseGenerator, BurstsWithADutyComeInThatShareOfBlocks) {
    NoiseModel model;
    model.seed = 5;
    model.sigma = 10;
    model.bursts.push_back({300, {0.1, std::nullopt}});
    int loud = 0;
    for (uint64_t block = 0; block < 1000; ++block) {
        // 100 lies far from both the quiet RMS of about 10 and the burst RMS of about 300.
        loud += rms_of(samples_of(model, 1, block)) > 100 ? 1 : 0;
    }
    EXPECT_NEAR(loud, 100, 30);  // binomial standard deviation about 9.5
}

TEST(NoiseGenerator, BurstsClipAtTheConvertersRange) {
    NoiseModel model;
    model.sigma = 10;
    // The default presence is expected to put this burst in block 0; at level 5000 the 12-bit
    // range is exceeded almost everywhere.
    model.bursts.push_back({5000, {}});
    const std::vector<double> samples = samples_of(model, 0, 0);
    int at_limits = 0;
    for (const double s : samples) {
        ASSERT_GE(s, -2048);
        ASSERT_LE(s, 2047);
        // Counts the samples held at either end of the range, -2048 or 2047.
        at_limits += (s == -2048 || s == 2047) ? 1 : 0;
    }
    EXPECT_GT(at_limits, 1000);  // most of a sigma-5000 block saturates
}

TEST(NoiseGenerator, AbsurdLevelsSaturateOrWrapWithoutUndefinedRounding) {
    // lines rising to infinity (and inf - inf: not a number) on the way
    NoiseModel model;
    // Comb with fundamental 0.5 MHz, from multiple 1, 40 lines of amplitude 1e300 rising by 100 dB
    // per line; the third line is already 1e310, past what a double holds.
    model.combs.push_back({0.5, 1, 40, 1e300, 100, {}});
    model.bursts.push_back({1e200, {}});
    // Both with and without clipping, every word must still decode into the 12-bit range.
    for (const bool clip : {true, false}) {
        model.clip = clip;
        for (const double s : samples_of(model, 1, 0)) {
            ASSERT_GE(s, -2048);
            ASSERT_LE(s, 2047);
        }
    }
}

TEST(NoiseGenerator, CombHasItsLinesAtMultiplesOfTheFundamentalWithTheSlope) {
    NoiseModel model;
    model.seed = 3;
    model.sigma = 6;
    // Lines at 0.25 MHz times 49 to 53, i.e. 12.25 to 13.25 MHz, starting at amplitude 40 and
    // falling by 2 dB per line.
    model.combs.push_back({0.25, 49, 5, 40, -2, {}});
    // Chips 1 and 2 have different block sizes and are measured at their own sample rates.
    for (const uint8_t chip : {uint8_t{1}, uint8_t{2}}) {
        const std::vector<double> samples = samples_of(model, chip, 0);
        for (int i = 0; i < 5; ++i) {
            const double mhz = 0.25 * (49 + i);
            const double expected = 40 * std::pow(10.0, -2.0 * i / 20);
            EXPECT_NEAR(amplitude_at(samples, chip, mhz), expected, 1.5)
                << "chip " << int{chip} << ", line " << i;
            // halfway to the next multiple: nothing
            EXPECT_LT(amplitude_at(samples, chip, mhz + 0.125), 1.5);
        }
        // 12.0 MHz is the 48th multiple, one below the first; 13.5 MHz is the 54th, one past the
        // last, the 53rd.
        EXPECT_LT(amplitude_at(samples, chip, 0.25 * 48), 1.5);  // below the first
        EXPECT_LT(amplitude_at(samples, chip, 0.25 * 54), 1.5);  // past the last
    }
}

TEST(NoiseGenerator, CombWithBlocksIsThereInThoseBlocksOnly) {
    NoiseModel model;
    model.sigma = 6;
    // Three lines at 5.0, 5.5 and 6.0 MHz, amplitude 50 with no slope, in block 2 only.
    model.combs.push_back({0.5, 10, 3, 50, 0, {1.0, std::vector<uint64_t>{2}}});
    for (uint64_t block = 0; block < 4; ++block) {
        const std::vector<double> samples = samples_of(model, 1, block);
        for (const double mhz : {5.0, 5.5, 6.0}) {
            EXPECT_EQ(amplitude_at(samples, 1, mhz) > 25, block == 2)
                << "block " << block << ", " << mhz << " MHz";
        }
    }
}

// The words of a model written before bursts, combs and presence existed,
// as they came out then: the new features must not shift the random
// sequence of old descriptions.
uint64_t checksum(const std::vector<uint16_t>& words) {
    // The hash folds each word in as two bytes, low byte first, xoring each in and then
    // multiplying.
    uint64_t hash = 1469598103934665603ull;
    for (const uint16_t word : words) {
        hash = (hash ^ (word & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (word >> 8)) * 1099511628211ull;
    }
    return hash;
}

TEST(NoiseGenerator, OldDescriptionsGiveTheSameWordsAsBefore) {
#if !defined(__x86_64__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the reference sums were taken with glibc's libm on x86-64";
#endif
    NoiseModel model;
    model.seed = 101;
    model.sigma = 8;
    model.dc = 3;
    // Two tones with the default presence, as old descriptions had them.
    model.tones = {{14.3, 40, {}}, {27.0, 120, {}}};
    struct Case {
        uint8_t chip;
        uint64_t block;
        uint64_t sum;
    };
    const Case cases[] = {{0, 0, 0x94c108043d5180baull},
                          {0, 5, 0x5033b362385e8743ull},
                          {2, 0, 0x1f6d61546f7be990ull},
                          {2, 5, 0xa3ffe3bfd5fe0ce0ull}};
    for (const Case& c : cases) {
        std::vector<uint16_t> words(words_of(c.chip));
        synthesize_block(model, c.chip, c.block, words);
        EXPECT_EQ(checksum(words), c.sum) << "chip " << int{c.chip} << ", block " << c.block;
    }
    // A tone of amplitude 1500 on a floor of sigma 900 often passes ±2047, so this reference also
    // covers clipped samples.
    NoiseModel clipped;
    clipped.seed = 7;
    clipped.sigma = 900;
    clipped.tones = {{3.0, 1500, {}}};
    std::vector<uint16_t> words(2048);
    // Chip 1, block 2, with the 2048 words a chip 1 block holds.
    synthesize_block(clipped, 1, 2, words);
    EXPECT_EQ(checksum(words), 0xe847dc9c4e0f68f4ull);
}

TEST(NoiseGenerator, AddingBurstsAndCombsLeavesTheFloorAndTonesDrawsAlone) {
    // the new features draw from streams of their own: a model's tone keeps
    // its phase and its floor its values when a burst-free comb is added
    // in another part of the band
    NoiseModel old_model = floor_with_tone(7.41, 40, {});
    NoiseModel new_model = old_model;
    new_model.bursts.push_back({300, {1.0, std::vector<uint64_t>{}}});  // in no block
    new_model.combs.push_back({1.0, 1, 1, 0, 0, {}});                   // amplitude 0
    std::vector<uint16_t> old_words(2048);
    std::vector<uint16_t> new_words(2048);
    for (uint64_t block = 0; block < 3; ++block) {
        synthesize_block(old_model, 1, block, old_words);
        synthesize_block(new_model, 1, block, new_words);
        // The whole words must match, not just be close, so floor and tone values must be
        // unchanged bit for bit.
        EXPECT_EQ(old_words, new_words) << "block " << block;
    }
}

}  // namespace
