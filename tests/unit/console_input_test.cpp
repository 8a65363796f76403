/*
 * Tests number_from_line on single lines and read_number on a stream, one line per call. The cases
 * expect decimal, 0x hex and leading-zero octal, -1 for text that is not a whole number, and 0 for
 * a blank or empty line. Values are taken modulo 2^32 and read as signed: 2147483648 gives
 * INT32_MIN and -4294967295 gives 1. Values that do not fit in 32 bits, such as 4294967296, give
 * -1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "case_name.h"
#include "console_input.h"
#include "portable_test_io.h"

namespace {

struct Case {
    const char* line;
    int32_t expected;
};

class NumberFromLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(NumberFromLineTest, Converts) {
    EXPECT_EQ(number_from_line(GetParam().line), GetParam().expected)
        << "line \"" << GetParam().line << "\"";
}

// "08" gives -1 because 8 is no octal digit. "1 2" gives 1, so text after a blank is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberFromLineTest,
    ::testing::Values(
        Case{"3\n", 3}, Case{" 3 \n", 3}, Case{"\t3", 3}, Case{"0x10\n", 16}, Case{"0X1f\n", 31},
        Case{"010\n", 8}, Case{"-2\n", -2}, Case{"+7\n", 7}, Case{"3a\n", -1}, Case{"abc\n", -1},
        Case{"08\n", -1}, Case{"-\n", -1}, Case{"-\n", -1}, Case{"+\n", -1}, Case{"0x\n", -1},
        Case{"0xg\n", -1}, Case{"\n", 0}, Case{"", 0}, Case{"   \n", 0}, Case{"\r\n", 0},
        Case{"4294967295\n", -1}, Case{"2147483647\n", 2147483647}, Case{"2147483648\n", INT32_MIN},
        Case{"4294967296\n", -1}, Case{"99999999999999999999999\n", -1}, Case{"-4294967295\n", 1},
        Case{"-4294967296\n", -1}, Case{"0xFFFFFFFF\n", -1}, Case{"3\x80", -1}, Case{"3\v", 3},
        Case{"3\f", 3}, Case{"- 3\n", -1}, Case{"00\n", 0}, Case{"1 2\n", 1}),
    named_by([](const Case& c) { return c.line; }));

// read_number on a stream of lines, call after call.
std::vector<int32_t> read_all(const std::string& input, int calls,
                              std::vector<bool>* ended = nullptr) {
    // The stream is shared by every call and closed only after the last one.
    std::FILE* in = stream_holding(input);
    std::vector<int32_t> values;
    for (int i = 0; i < calls; ++i) {
        bool input_ended = false;
        // The flag is reset before each call, so ended records each call's own end-of-input
        // report.
        values.push_back(read_number(in, &input_ended));
        if (ended != nullptr) {
            ended->push_back(input_ended);
        }
    }
    std::fclose(in);
    return values;
}

TEST(ReadNumber, ReadsOneLinePerCall) {
    EXPECT_EQ(read_all("1\n2\nx\n", 3), (std::vector<int32_t>{1, 2, -1}));
}

TEST(ReadNumber, EndOfInputGivesZeroAndIsReported) {
    std::vector<bool> ended;
    EXPECT_EQ(read_all("5\n", 3, &ended), (std::vector<int32_t>{5, 0, 0}));
    EXPECT_EQ(ended, (std::vector<bool>{false, true, true}));
}

TEST(ReadNumber, LongLineIsTakenInPartsOf63Characters) {
    // 63 blanks then "7": the first call sees only blanks (0), the second the 7
    const std::string line = std::string(63, ' ') + "7\n";
    EXPECT_EQ(read_all(line, 2), (std::vector<int32_t>{0, 7}));
    // 62 digits of 1 and a newline fit in one call only when the newline is the 63rd character
    const std::string digits = std::string(62, '1') + "\n4\n";
    // 62 ones are far beyond 32 bits, so that call gives -1. Because it also consumes the newline,
    // the next call reads 4.
    EXPECT_EQ(read_all(digits, 2), (std::vector<int32_t>{-1, 4}));
}

// The final characters still convert when end of input comes instead of a newline.
TEST(ReadNumber, LastLineWithoutNewline) {
    EXPECT_EQ(read_all("12", 1), (std::vector<int32_t>{12}));
}

}  // namespace
