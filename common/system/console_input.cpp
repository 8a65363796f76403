#include "console_input.h"

#include "interruption.h"

namespace {

bool is_blank(char c) {
    // the C locale's white space; a byte of 0x80 or more never is
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

}  // namespace

int32_t number_from_line(const char* line) {
    // strtoul with base 0 on a 32-bit unsigned long, done by hand so that
    // the result is the same whatever the width of long.
    const char* p = line;
    while (is_blank(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    bool overflow = false;
    const char* digits = p;
    while (digit_value(*p) < base) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit_value(*p));
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
        ++p;
    }
    if (p == digits) {
        p = line;  // no digits: the conversion stopped at the first character
        value = 0;
    }
    if (overflow) {
        return -1;
    }
    if (negative) {
        value = (0x100000000ull - value) & 0xFFFFFFFFull;
    }
    if (*p != '\0' && !is_blank(*p)) {
        return -1;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t read_number(std::FILE* in, bool* input_ended) {
    char line[64] = {};
    std::fflush(stdout);  // the prompt must be on the screen before we wait
    // a signal that came just before the read must not leave it waiting
    const bool got = wait_for_input(in) && std::fgets(line, sizeof line, in) != nullptr;
    if (input_ended != nullptr) {
        *input_ended = !got;
    }
    if (!got) {
        line[0] = '\0';
    }
    return number_from_line(line);
}
