// Text read from files (names, header lines) as it may be shown on a
// console: control characters cannot reach the terminal as themselves.
#pragma once

#include <string>
#include <string_view>

// text with every control character written as \xHH: the C0 controls
// (0x00-0x1F), DEL, the C1 controls in their UTF-8 form (C2 80 - C2 9F,
// both bytes escaped) and bytes that cannot start or continue UTF-8 text
// where a terminal might take them for C1 controls (0x80-0x9F standing
// alone). Every other byte, backslashes included, stays as it is.
std::string printable_text(std::string_view text);

// As printable_text, and every byte that is not part of well-formed UTF-8
// written as \xHH too: text that every UTF-8 reader (JSON, CSV) takes
// whole, and that still names a file whose name is in another encoding.
std::string utf8_printable_text(std::string_view text);
