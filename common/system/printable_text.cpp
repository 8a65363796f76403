/*
 * Escapes bytes for display in one pass: escaped_text copies printable ASCII, asks utf8_length
 * whether a UTF-8 sequence starts at each byte from 0x80 up, and writes the rest as \xHH through
 * append_escaped. The two public functions differ only in the strict flag, which sets both how
 * closely sequences are checked and whether a stray byte above 0x9F is kept.
 */
#include "printable_text.h"

#include <cstdio>

namespace {

void append_escaped(std::string& out, unsigned char byte) {
    // Five bytes hold the four characters of \xHH and the null that snprintf adds.
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(byte));
    out += code;
}

// Length of the UTF-8 sequence that starts text[at], 0 if none; strict:
// well-formed only (no overlong forms, no surrogates, nothing past U+10FFFF).
std::size_t utf8_length(std::string_view text, std::size_t at, bool strict) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as none.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    if (strict) {
        const auto second = static_cast<unsigned char>(text[at + 1]);
        // The second byte's range rules out, for example, E0 80 80 (an overlong form of U+0000)
        // and ED A0 80 (a surrogate).
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return 0;
        }
    }
    return length;
}

std::string escaped_text(std::string_view text, bool strict) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) {
            append_escaped(out, byte);
            ++at;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else if (const std::size_t length = utf8_length(text, at, strict); length != 0) {
            // length is at least 2 here, so text[at + 1] is always in range.
            const auto second = static_cast<unsigned char>(text[at + 1]);
            if (byte == 0xC2 && second <= 0x9F) {  // U+0080..U+009F, the C1 controls
                append_escaped(out, byte);
                append_escaped(out, second);
            } else {
                out.append(text.substr(at, length));
            }
            at += length;
        } else {
            // not UTF-8: a single byte of another encoding; in 0x80-0x9F it
            // is a C1 control for an 8-bit terminal
            if (strict || byte <= 0x9F) {
                append_escaped(out, byte);
            } else {
                // For example, a Latin-1 0xE9 followed by a plain letter fails the continuation
                // check and is kept as it is.
                out += static_cast<char>(byte);
            }
            ++at;
        }
    }
    return out;
}

}  // namespace

std::string printable_text(std::string_view text) {
    return escaped_text(text, false);
}

std::string utf8_printable_text(std::string_view text) {
    return escaped_text(text, true);
}
