/*
 * Checks that printable_text escapes control bytes as uppercase \xHH, including DEL, UTF-8-encoded
 * C1 codes and a lone 0x9B byte. Printable ASCII, quotes, backslashes, valid multi-byte UTF-8,
 * Latin-1 bytes and a cut-off trailing sequence stay as they are.
 */
#include "printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableText, ControlCharactersAreEscapedOtherTextStays) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // One case gives its string an explicit length of 7, so the embedded NUL is kept rather than
    // ending the literal.
    for (const Case& c : {
             Case{"00:0e:5c:00:00:10 Coax 12-44  #1.0", "00:0e:5c:00:00:10 Coax 12-44  #1.0"},
             Case{"a\\b 'q' \"d\" `c`", "a\\b 'q' \"d\" `c`"},
             Case{"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
             Case{std::string("a\0b\n\r\t\x7f", 7), "a\\x00b\\x0A\\x0D\\x09\\x7F"},
             Case{"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                  "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
             Case{"\xc2\x9b"
                  "2J \xc2\xa0",
                  "\\xC2\\x9B2J \xc2\xa0"},  // C1 CSI; no-break space stays
             Case{"\x9b"
                  "2J",
                  "\\x9B2J"},                 // an 8-bit terminal's CSI
             Case{"\xe9t\xe9", "\xe9t\xe9"},  // Latin-1 letters stay
             Case{"\xc3", "\xc3"},            // a cut-off sequence at the end
         }) {
        // On failure the raw input is streamed out, so its control bytes reach the terminal
        // unescaped.
        EXPECT_EQ(printable_text(c.text), c.shown) << c.text;
    }
}

}  // namespace
