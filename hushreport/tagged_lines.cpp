/*
 * Leads every line of text with the record's sequence and a tab, and ends an unfinished last line
 * with a newline; empty text stays empty.
 */
#include "tagged_lines.h"

std::string tagged_lines(std::size_t sequence, std::string_view text) {
    const std::string tag = std::to_string(sequence) + '\t';
    std::string tagged;
    tagged.reserve(text.size() + tag.size() * 4);
    bool line_start = true;
    for (const char c : text) {
        if (line_start) {
            tagged += tag;
        }
        tagged += c;
        line_start = c == '\n';
    }
    if (!line_start) {
        tagged += '\n';
    }
    return tagged;
}
