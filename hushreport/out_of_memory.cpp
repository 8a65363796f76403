#include "out_of_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "report_exit_code.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

const char* const kOutOfMemoryMessage =
    "hushreport: out of memory: the report cannot be made within the memory this run may take\n";

namespace {

// Enough for the exception and for what the unwinding may ask for.
constexpr std::size_t kReserveBytes = std::size_t{256} << 10;

void* reserve = nullptr;

void out_of_memory() {
    if (reserve != nullptr) {
        std::free(reserve);
        reserve = nullptr;
        throw std::bad_alloc();
    }
    // out again while the first failure unwinds: said as it can be
    const std::size_t length = std::strlen(kOutOfMemoryMessage);
#ifdef _WIN32
    [[maybe_unused]] const int written =
        ::_write(2, kOutOfMemoryMessage, static_cast<unsigned>(length));
#else
    [[maybe_unused]] const ssize_t written = ::write(2, kOutOfMemoryMessage, length);
#endif
    std::_Exit(kReportUnusable);
}

}  // namespace

void install_out_of_memory_handler() {
    reserve = std::malloc(kReserveBytes);
    if (reserve != nullptr) {
        // touched, so that it is memory the process really has
        std::memset(reserve, 0, kReserveBytes);
    }
    std::set_new_handler(out_of_memory);
}
