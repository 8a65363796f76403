/*
 * Checks that sign_extend_block rewrites each word of a block in place and returns whether any
 * word of the block is flagged as clipped. In these cases a word with bit 11 set becomes its low
 * 12 bits read as signed: 0x0FFF gives -1 and 0x1800 gives -2048. A word with bit 11 clear is
 * kept, and is flagged only when it reads above 2047 as a signed 16-bit value, so 0x1000 is
 * flagged and 0x9000 is not.
 */
#include <gtest/gtest.h>

#include <vector>

#include "case_name.h"
#include "noise_capture.h"

namespace {

struct Case {
    uint16_t word;
    int16_t sample;
    bool clipped;
};

class SignExtensionTest : public ::testing::TestWithParam<Case> {};

TEST_P(SignExtensionTest, OneWord) {
    std::vector<int16_t> block{static_cast<int16_t>(GetParam().word)};
    EXPECT_EQ(sign_extend_block(block), GetParam().clipped);
    EXPECT_EQ(block[0], GetParam().sample);
}

INSTANTIATE_TEST_SUITE_P(Words, SignExtensionTest,
                         ::testing::Values(Case{0x0800, -2048, false}, Case{0x07FF, 2047, false},
                                           Case{0x1000, 0x1000, true}, Case{0x7000, 0x7000, true},
                                           Case{0x1800, -2048, false}, Case{0x8000, -32768, false},
                                           Case{0x0FFF, -1, false}, Case{0x0000, 0, false},
                                           Case{0x17FF, 0x17FF, true},
                                           Case{0x9000, static_cast<int16_t>(0x9000), false},
                                           Case{0xF801, -2047, false}),
                         named_by([](const Case& c) { return "word " + std::to_string(c.word); }));

// One flagged word flags the whole block, while the words around it are still extended.
TEST(SignExtension, FlagIsSetByAnyWordOfTheBlock) {
    std::vector<int16_t> block{0x0001, 0x0800, 0x2000, 0x07FF};
    EXPECT_TRUE(sign_extend_block(block));
    EXPECT_EQ(block, (std::vector<int16_t>{1, -2048, 0x2000, 2047}));
    std::vector<int16_t> clean{0x0001, 0x0FFF};
    EXPECT_FALSE(sign_extend_block(clean));
}

}  // namespace
