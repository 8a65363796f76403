// The command-line option scanner both tools use.
//
// Options begin with '-' or '/'; several flags may share one word ("-pn"),
// and the last of a group may take its argument from the rest of the word
// or from the next word. The scan ends at the first word that is not an
// option, or after "-" or "--".
#pragma once

#include <cstdint>

struct OptionScanner {
    int32_t option_index = 1;               // next word to examine; word 0 is the program
    const char* option_argument = nullptr;  // argument of the option returned last
    const char* group = nullptr;            // position inside a word of grouped flags
};

// The next option character; '?' for a letter not in options, a missing
// argument or ':'; 0 for a word that is '/' alone; -1 when the options end.
// In options, a letter followed by ':' takes an argument.
int32_t get_option(OptionScanner& scanner, int argc, const char* const argv[], const char* options);

// True, with the word consumed, when the next word the scan would examine
// is exactly name (such as "--version"): the one long option the tools
// take, checked before each get_option so that it keeps its place in the
// order of the options.
bool take_long_option(OptionScanner& scanner, int argc, const char* const argv[], const char* name);
