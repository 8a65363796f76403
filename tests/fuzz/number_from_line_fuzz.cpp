// The console number reader over arbitrary lines: never reads past the line,
// and its answer agrees with a plain 64-bit conversion where one applies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size < 63 ? size : 63);
    const int32_t value = number_from_line(line.c_str());
    // a line of plain decimal digits (no leading 0) that fits in 31 bits reads as itself
    if (!line.empty() && line.size() <= 9 && line[0] != '0' &&
        line.find_first_not_of("0123456789") == std::string::npos) {
        if (value != std::stoi(line)) {
            __builtin_trap();
        }
    }
    return 0;
}
