/*
 * Counts records in one pass over 64 KiB reads; line_start and in_header persist between reads, so
 * a line split across two reads still counts once.
 */
#include "record_count.h"

#include <span>
#include <vector>

#include "file_system.h"

int count_records(const std::string& path) {
    std::vector<char> buffer(1 << 16);
    int records = 0;
    bool line_start = true;
    bool in_header = false;
    const bool read = read_regular_file(
        path, [&] { return std::span<char>(buffer); },
        [&](std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                const char c = buffer[i];
                if (line_start) {
                    const bool header = c == '#';
                    // "#a\n#b\n1\n#c\n" gives 2: only a '#' line after a non-'#' line counts.
                    if (header && !in_header) {
                        ++records;
                    }
                    in_header = header;
                }
                line_start = c == '\n';
            }
            return true;
        });
    return read ? records : 0;
}
