// Text as it stands in an HTML page: whatever a file or the command line
// gave (a MAC, a file name, a site) reaches the page as text, never as
// markup.
#pragma once

#include <string>
#include <string_view>

// text with & < > " ' written as character references, control characters
// and bytes that are not well-formed UTF-8 as \xHH (as utf8_printable_text
// writes them): safe between tags and inside a quoted attribute.
std::string html_text(std::string_view text);

// bytes in base64 (RFC 4648, with padding), for a data: address.
std::string base64_text(std::string_view bytes);
