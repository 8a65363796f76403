/*
 * Scans argv word by word, with all state kept in an OptionScanner: option_index names the next
 * word, and group points at the last flag returned inside a word such as "-pn", so the next
 * get_option call resumes at the letter after it. The long-option matchers only match a whole word
 * at option_index, never inside a group, and consume it. scan_options loops over these three,
 * trying "--version" and the tool's long options before each get_option, and hands every option to
 * the taker until one answers something other than kRun.
 */
#include "options.h"

#include <cstring>

int32_t get_option(OptionScanner& scanner, int argc, const char* const argv[],
                   const char* options) {
    const char* position = nullptr;
    // More letters remain after the flag returned last: "-pn" gives 'p' and then 'n' without a new
    // word.
    if (scanner.group != nullptr && scanner.group[1] != '\0') {
        position = scanner.group + 1;  // the next flag of the same word
    } else {
        if (scanner.option_index >= argc) {
            scanner.group = nullptr;
            return -1;
        }
        const char* word = argv[scanner.option_index++];
        if (word[0] != '-' && word[0] != '/') {
            --scanner.option_index;  // not an option: left for the caller
            scanner.option_argument = nullptr;
            scanner.group = nullptr;
            return -1;
        }
        // option_index has already passed this word, so "-" and "--" are consumed.
        if (std::strcmp(word, "-") == 0 || std::strcmp(word, "--") == 0) {
            scanner.option_argument = nullptr;
            scanner.group = nullptr;
            return -1;
        }
        position = word + 1;
    }

    const char c = *position;
    // Checked before strchr, which would find the ':' markers inside options.
    if (c == ':') {
        scanner.option_argument = nullptr;
        scanner.group = nullptr;
        return '?';
    }
    // Also needed because strchr finds the terminating zero of options.
    if (c == '\0') {  // '/' alone
        scanner.option_argument = nullptr;
        scanner.group = nullptr;
        return kLoneSlashOption;
    }
    const char* known = std::strchr(options, c);
    if (known == nullptr) {
        scanner.option_argument = nullptr;
        scanner.group = nullptr;  // the rest of the word is dropped
        return '?';
    }
    scanner.group = nullptr;
    // "-ofile" takes "file" from the same word; "-o file" takes the next word.
    if (known[1] == ':') {
        if (position[1] != '\0') {
            scanner.option_argument = position + 1;
        } else if (scanner.option_index < argc) {
            scanner.option_argument = argv[scanner.option_index++];
        } else {
            scanner.option_argument = nullptr;
            // Nothing more is consumed; the scan then ends with kUsage.
            return '?';  // argument missing
        }
        // Cast so that a byte above 127 is never negative and cannot be read as -1, the end of the
        // options.
        return static_cast<unsigned char>(c);
    }
    scanner.option_argument = nullptr;
    // Kept so that the next call continues after this letter.
    scanner.group = position;
    return static_cast<unsigned char>(c);
}

bool take_long_option(OptionScanner& scanner, int argc, const char* const argv[],
                      const char* name) {
    // A long option is recognised only as a whole word, never in the middle of a group.
    const bool inside_group = scanner.group != nullptr && scanner.group[1] != '\0';
    if (inside_group || scanner.option_index < 1 || scanner.option_index >= argc ||
        std::strcmp(argv[scanner.option_index], name) != 0) {
        return false;
    }
    ++scanner.option_index;
    scanner.group = nullptr;
    scanner.option_argument = nullptr;
    return true;
}

namespace {

// A long option with an argument at the word the scan stands at: "name=text"
// or "name" and the next word. Taken (false when it is not there); argument
// receives the text, or nullptr when the next word is missing.
bool take_long_option_with_argument(OptionScanner& scanner, int argc, const char* const argv[],
                                    const char* name, const char*& argument) {
    const bool inside_group = scanner.group != nullptr && scanner.group[1] != '\0';
    if (inside_group || scanner.option_index < 1 || scanner.option_index >= argc) {
        return false;
    }
    const char* word = argv[scanner.option_index];
    const std::size_t length = std::strlen(name);
    // The name must end at the end of the word or at '=': for "--out", the word "--out=a.txt"
    // gives "a.txt", and "--outer" does not match.
    if (std::strncmp(word, name, length) != 0 || (word[length] != '\0' && word[length] != '=')) {
        return false;
    }
    ++scanner.option_index;
    scanner.group = nullptr;
    if (word[length] == '=') {
        argument = word + length + 1;
    } else if (scanner.option_index < argc) {
        argument = argv[scanner.option_index++];
    } else {
        // No next word: scan_options ends with kUsage.
        argument = nullptr;
    }
    scanner.option_argument = argument;
    return true;
}

}  // namespace

ScanOutcome scan_options(int argc, const char* const argv[], const char* options,
                         const OptionTaker& take, std::span<const LongOption> long_options) {
    OptionScanner scanner;
    for (;;) {
        // Checked again at each word, so "--version" keeps its place: "-x --version" hands -x to
        // the taker first.
        if (take_long_option(scanner, argc, argv, "--version")) {
            return ScanOutcome::kVersion;
        }
        bool taken = false;
        // Tried in the order of the span; the first that matches the word wins.
        for (const LongOption& long_option : long_options) {
            const char* argument = nullptr;
            if (long_option.takes_argument &&
                take_long_option_with_argument(scanner, argc, argv, long_option.name, argument)) {
                if (argument == nullptr) {
                    return ScanOutcome::kUsage;
                }
                if (const ScanOutcome outcome = take(long_option.option, argument);
                    outcome != ScanOutcome::kRun) {
                    return outcome;
                }
                taken = true;
                break;
            }
            if (!long_option.takes_argument &&
                take_long_option(scanner, argc, argv, long_option.name)) {
                if (const ScanOutcome outcome = take(long_option.option, nullptr);
                    outcome != ScanOutcome::kRun) {
                    return outcome;
                }
                taken = true;
                break;
            }
        }
        if (taken) {
            // The loop restarts so that "--version" and the long options are checked again at the
            // next word.
            continue;
        }
        const int32_t option = get_option(scanner, argc, argv, options);
        if (option < 0) {
            return ScanOutcome::kRun;
        }
        // 'h' reaches this point only when options lists it; otherwise it comes back as '?' and
        // still ends with kUsage.
        if (option == 'h' || option == '?') {
            return ScanOutcome::kUsage;
        }
        if (option == kLoneSlashOption) {
            return ScanOutcome::kUnknownSwitch;
        }
        if (const ScanOutcome outcome = take(static_cast<char>(option), scanner.option_argument);
            outcome != ScanOutcome::kRun) {
            return outcome;
        }
    }
}
