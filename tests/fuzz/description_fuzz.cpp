// The simulator's description reader over arbitrary texts: a description is
// read or refused with a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "description_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = linkapi_sim::read_description(text, "fuzz.json");
    if (!result.network && result.error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
