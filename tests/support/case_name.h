// Readable names for the cases of parameterised tests, so that the test
// listings (and ctest) show what a case is about instead of its bytes.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace case_name_detail {

inline bool is_word_character(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && std::isalnum(u) != 0;
}

// A text of no letters or digits, character by character.
inline std::string spelled(std::string_view about) {
    std::string words;
    for (const char c : about) {
        switch (c) {
            case '-':
                words += "_dash";
                break;
            case '+':
                words += "_plus";
                break;
            case ' ':
                words += "_blank";
                break;
            case '\n':
                words += "_newline";
                break;
            case '\r':
                words += "_cr";
                break;
            case '\t':
                words += "_tab";
                break;
            case ':':
                words += "_colon";
                break;
            default:
                words += "_char" + std::to_string(static_cast<unsigned char>(c));
                break;
        }
    }
    return about.empty() ? "_empty" : words;
}

}  // namespace case_name_detail

// "<index>_<about>": letters and digits of about kept, a sign before a
// number written as "minus"/"plus", every other run of characters one '_';
// a text without letters or digits is spelled out. The index keeps the
// names unique (and never leaves a bare number, which ctest would replace).
inline std::string case_name(std::size_t index, std::string_view about) {
    using namespace case_name_detail;
    std::string name = std::to_string(index);
    bool gap = true;
    bool any_word = false;
    for (std::size_t i = 0; i < about.size() && name.size() < 48; ++i) {
        const char c = about[i];
        const bool sign = (c == '-' || c == '+') && gap && i + 1 < about.size() &&
                          std::isdigit(static_cast<unsigned char>(about[i + 1])) != 0;
        if (is_word_character(c) || sign) {
            if (gap) {
                name += '_';
            }
            name += sign ? (c == '-' ? "minus" : "plus") : std::string(1, c);
            gap = false;
            any_word = true;
        } else {
            gap = true;
        }
    }
    return any_word ? name : name + spelled(about.substr(0, 8));
}

// The name generator for cases named by a text of theirs:
// INSTANTIATE_TEST_SUITE_P(Cases, Suite, Values(...), named_by([](const Case& c) { ... }));
template <typename About>
auto named_by(About about) {
    return [about](const auto& info) { return case_name(info.index, about(info.param)); };
}
