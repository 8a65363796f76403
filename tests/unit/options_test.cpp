/*
 * Checks the option scanner that hushmeter and snoopctl share. get_option answers one option per
 * call and keeps its place in an OptionScanner, whose option_index and option_argument the helpers
 * read after each call. The helpers prepend "tool" as argv[0] and call get_option until it returns
 * a negative value, '?' or 0. In the option strings a letter followed by ':' takes an argument.
 * take_long_option is tried between get_option calls to catch a whole "--version" word.
 * scan_options wraps the same loop and passes each accepted option to a callback that may end the
 * scan itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "options.h"

namespace {

// Letters followed by ':' take an argument: i, l, s, t, d, f, R and k; the rest are plain flags.
constexpr const char* kHushmeterOptions = "i:l:s:t:d:f:?hpEMngaR:k:V";

struct Answer {
    int32_t option;
    std::string argument;  // "" when none
};

// Every answer until the scan ends, then the index it ended at.
struct Scan {
    std::vector<Answer> answers;
    // The scanner's option_index after the last call: the argv index where scanning stopped.
    int32_t end_index;
};

Scan scan(std::vector<std::string> words, const char* options = kHushmeterOptions) {
    // argv[0] is never scanned, so a tool name goes first; argv then points into this local copy
    // of the words, which outlives the scan.
    words.insert(words.begin(), "tool");
    std::vector<const char*> argv;
    for (const auto& word : words) {
        argv.push_back(word.c_str());
    }
    OptionScanner scanner;
    Scan result;
    // At most 50 calls, so a scanner that never returns a negative value cannot hang the test.
    for (int guard = 0; guard < 50; ++guard) {
        const int32_t option =
            get_option(scanner, static_cast<int>(argv.size()), argv.data(), options);
        if (option < 0) {
            break;
        }
        // A null option_argument, which flags have, is recorded as "".
        result.answers.push_back({option, scanner.option_argument ? scanner.option_argument : ""});
        if (option == '?' || option == 0) {
            break;  // the tools stop here
        }
    }
    result.end_index = scanner.option_index;
    return result;
}

struct Case {
    std::vector<std::string> words;
    std::vector<Answer> expected;
};

class GetOptionTest : public ::testing::TestWithParam<Case> {};

TEST_P(GetOptionTest, Answers) {
    const Case& c = GetParam();
    const Scan result = scan(c.words);
    // Asserted rather than expected, so the indexing below stays within both vectors.
    ASSERT_EQ(result.answers.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(result.answers[i].option, c.expected[i].option) << "answer " << i;
        EXPECT_EQ(result.answers[i].argument, c.expected[i].argument) << "answer " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetOptionTest,
    ::testing::Values(Case{{"-i10.0.0.1"}, {{'i', "10.0.0.1"}}},
                      Case{{"-i", "10.0.0.1"}, {{'i', "10.0.0.1"}}},
                      Case{{"/i", "10.0.0.1"}, {{'i', "10.0.0.1"}}},
                      Case{{"-pi", "10.0.0.1"}, {{'p', ""}, {'i', "10.0.0.1"}}},
                      Case{{"-pi10.0.0.1"}, {{'p', ""}, {'i', "10.0.0.1"}}},
                      Case{{"-pnE", "-a"}, {{'p', ""}, {'n', ""}, {'E', ""}, {'a', ""}}},
                      Case{{"-i", "-m"}, {{'i', "-m"}}}, Case{{"-i"}, {{'?', ""}}},
                      Case{{"-p", "-R"}, {{'p', ""}, {'?', ""}}}, Case{{"-x"}, {{'?', ""}}},
                      Case{{"-px", "-n"}, {{'p', ""}, {'?', ""}}}, Case{{"-:"}, {{'?', ""}}},
                      Case{{"-?"}, {{'?', ""}}}, Case{{"-V"}, {{'V', ""}}}, Case{{"/"}, {{0, ""}}},
                      Case{{"-p", "/", "-n"}, {{'p', ""}, {0, ""}}},
                      Case{{"-t", "a b.txt", "-f", ""}, {{'t', "a b.txt"}, {'f', ""}}},
                      Case{{"-R", "-5"}, {{'R', "-5"}}}),
    named_by([](const Case& c) {
        // The test name is the words joined by spaces.
        std::string words;
        for (const auto& word : c.words) {
            words += word + " ";
        }
        return words;
    }));

TEST(GetOption, DoubleDashEndsTheScanAndIsConsumed) {
    const Scan result = scan({"--", "-i", "1.2.3.4"});
    EXPECT_TRUE(result.answers.empty());
    // "--" sits at index 1 after "tool", so stopping at 2 means it was consumed and "-i" is left.
    EXPECT_EQ(result.end_index, 2);
}

TEST(GetOption, SingleDashEndsTheScanAndIsConsumed) {
    const Scan result = scan({"-p", "-", "-n"});
    ASSERT_EQ(result.answers.size(), 1u);
    // "-p" is index 1 and "-" index 2; stopping at 3 means the dash was consumed.
    EXPECT_EQ(result.end_index, 3);
}

TEST(GetOption, WordThatIsNoOptionIsLeftUnconsumed) {
    const Scan result = scan({"foo", "-i", "1.2.3.4"});
    EXPECT_TRUE(result.answers.empty());
    // Index 1 is "foo" itself, left for the tool to read.
    EXPECT_EQ(result.end_index, 1);
    const Scan later = scan({"-p", "foo"});
    EXPECT_EQ(later.answers.size(), 1u);
    EXPECT_EQ(later.end_index, 2);
}

TEST(GetOption, ArgumentPointsIntoTheWordItself) {
    std::string word = "-t/tmp/x";
    const char* argv[] = {"tool", word.c_str()};
    OptionScanner scanner;
    EXPECT_EQ(get_option(scanner, 2, argv, kHushmeterOptions), 't');
    // A pointer comparison: the argument is the word's own characters two past "-t", not a copy.
    EXPECT_EQ(scanner.option_argument, word.c_str() + 2);
}

TEST(GetOption, SnoopctlOptionString) {
    const Scan result =
        scan({"-m", "00:11:22", "-a01:00:5e:00:00:01", "-g", "30", "-h"}, "i:m:a:d:g:?h");
    ASSERT_EQ(result.answers.size(), 4u);
    EXPECT_EQ(result.answers[0].option, 'm');
    EXPECT_EQ(result.answers[1].argument, "01:00:5e:00:00:01");
    EXPECT_EQ(result.answers[2].argument, "30");
    EXPECT_EQ(result.answers[3].option, 'h');
}

}  // namespace

// take_long_option: the word "--version" in its place among the options,
// never inside a group of flags or as an option's argument.
TEST(TakeLongOption, OnlyAWordOfItsOwnWhereTheScanStands) {
    struct Case {
        std::vector<std::string> words;
        int taken_after;  // options answered before it was taken; -1: never taken
    };
    const std::vector<Case> cases = {
        {{"--version"}, 0},
        {{"-p", "--version", "-h"}, 1},
        {{"-pn", "--version"}, 2},          // after the group is used up
        {{"-t", "--version"}, -1},          // the argument of -t
        {{"--versions"}, -1},               // another word
        {{"-p", "file", "--version"}, -1},  // the options ended before it
        {{"--", "--version"}, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "tool");
        std::vector<const char*> argv;
        for (const auto& word : words) {
            argv.push_back(word.c_str());
        }
        const int argc = static_cast<int>(argv.size());
        OptionScanner scanner;
        int answered = 0;
        int taken_after = -1;
        for (int guard = 0; guard < 20; ++guard) {
            // Tried before each get_option call, so it only sees the scan standing at the start of
            // a new word.
            if (take_long_option(scanner, argc, argv.data(), "--version")) {
                taken_after = answered;
                break;
            }
            const int32_t option = get_option(scanner, argc, argv.data(), kHushmeterOptions);
            // The same ends as scan(): the end of options, an error '?' or a lone "/".
            if (option < 0 || option == '?' || option == 0) {
                break;
            }
            ++answered;
        }
        EXPECT_EQ(taken_after, c.taken_after) << c.words[0] << " (" << c.words.size() << " words)";
    }
}

// scan_options: the loop both tools run over get_option. What ends the scan
// is the same for every tool; the tool's own taker sees every other option
// in order and may end the scan itself.
TEST(ScanOptions, EndsWhereEveryToolEndsAndHandsOnTheRest) {
    struct Case {
        std::vector<std::string> words;
        ScanOutcome outcome;
        std::string taken;  // "<option><argument>;" for each option the taker saw
    };
    const std::vector<Case> cases = {
        {{}, ScanOutcome::kRun, ""},
        {{"-p", "-t", "x y", "-Rn"}, ScanOutcome::kRun, "p;tx y;Rn;"},
        {{"-pn", "file", "-g"}, ScanOutcome::kRun, "p;n;"},  // a plain word ends the options
        {{"-p", "--", "-g"}, ScanOutcome::kRun, "p;"},
        {{"--version", "-p"}, ScanOutcome::kVersion, ""},
        {{"-p", "--version", "-n"}, ScanOutcome::kVersion, "p;"},
        {{"-t", "--version"}, ScanOutcome::kRun, "t--version;"},  // an argument
        {{"-h", "-p"}, ScanOutcome::kUsage, ""},
        {{"-p", "-?"}, ScanOutcome::kUsage, "p;"},
        {{"-p", "-x", "-n"}, ScanOutcome::kUsage, "p;"},
        {{"-p", "-t"}, ScanOutcome::kUsage, "p;"},  // the argument is missing
        {{"-p", "/", "-n"}, ScanOutcome::kUnknownSwitch, "p;"},
        // the taker's own ends: a value it refuses, an option that asks for the version
        {{"-R", "0", "-p"}, ScanOutcome::kRefused, "R0;"},
        {{"-pV", "-n"}, ScanOutcome::kVersion, "p;V;"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "tool");
        std::vector<const char*> argv;
        for (const auto& word : words) {
            argv.push_back(word.c_str());
        }
        std::string taken;
        const ScanOutcome outcome =
            scan_options(static_cast<int>(argv.size()), argv.data(), kHushmeterOptions,
                         [&](char option, const char* argument) {
                             // Records each option the taker receives as its letter, its argument
                             // and ';'.
                             taken += option;
                             taken += argument != nullptr ? argument : "";
                             taken += ';';
                             // R always takes an argument here, so argument is not null when it is
                             // read as a string.
                             if (option == 'R' && std::string(argument) == "0") {
                                 return ScanOutcome::kRefused;
                             }
                             // Any outcome other than kRun from the taker ends the scan with that
                             // outcome.
                             return option == 'V' ? ScanOutcome::kVersion : ScanOutcome::kRun;
                         });
        std::string line;
        for (const auto& word : c.words) {
            line += word + " ";
        }
        EXPECT_EQ(outcome, c.outcome) << line;
        EXPECT_EQ(taken, c.taken) << line;
    }
}
