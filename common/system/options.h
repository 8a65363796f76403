// The command-line option scanner both tools use.
//
// Options begin with '-' or '/'; several flags may share one word ("-pn"),
// and the last of a group may take its argument from the rest of the word
// or from the next word. The scan ends at the first word that is not an
// option, or after "-" or "--".
#pragma once

#include <cstdint>
#include <functional>
#include <span>

struct OptionScanner {
    int32_t option_index = 1;               // next word to examine; word 0 is the program
    const char* option_argument = nullptr;  // argument of the option returned last
    const char* group = nullptr;            // position inside a word of grouped flags
};

// What get_option answers for a word that is '/' alone, which the tools
// name as an unknown switch.
constexpr char kLoneSlashOption = 0;

// The next option character; '?' for a letter not in options, a missing
// argument or ':'; kLoneSlashOption for a word that is '/' alone; -1 when
// the options end.
// In options, a letter followed by ':' takes an argument.
int32_t get_option(OptionScanner& scanner, int argc, const char* const argv[], const char* options);

// True, with the word consumed, when the next word the scan would examine
// is exactly name (such as "--version"): the one long option the tools
// take, checked before each get_option so that it keeps its place in the
// order of the options.
bool take_long_option(OptionScanner& scanner, int argc, const char* const argv[], const char* name);

// Where the scan of a tool's command line ends.
enum class ScanOutcome {
    kRun,            // every option was taken: the run goes on
    kUsage,          // -h, -?, a letter the tool does not take, a missing argument
    kVersion,        // --version, or an option of the tool's own that asks for it
    kUnknownSwitch,  // a word that is '/' alone (kLoneSlashOption)
    kRefused,        // a value the tool refuses (the tool keeps what it says of it)
};

// Takes one option, with its argument (nullptr for a flag): kRun to go on
// with the next one, any other outcome to end the scan with it.
using OptionTaker = std::function<ScanOutcome(char option, const char* argument)>;

// A long option of a tool's own: the word name, handed to the taker as
// option (a character that no letter of the tool uses) with no argument;
// with takes_argument, with the text after "name=" in the same word or the
// next word (none: the scan ends with kUsage, as a letter's missing
// argument does).
struct LongOption {
    const char* name;
    char option;
    bool takes_argument = false;
};

// Scans a tool's options in order, as get_option finds them in options:
// "--version" and the tool's long options in their place among them
// (take_long_option), -h and -? (and whatever get_option answers '?') and a
// lone '/' end the scan the same way for every tool; every other letter
// goes to take.
ScanOutcome scan_options(int argc, const char* const argv[], const char* options,
                         const OptionTaker& take, std::span<const LongOption> long_options = {});
