#include "measurement_lines.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "measurement_format.h"

namespace {

const char* skip_blanks(const char* at, const char* end) {
    while (at < end && (*at == ' ' || *at == '\t')) {
        ++at;
    }
    return at;
}

// The six digits from at (eight bytes must be there) as one number; false
// when they are not six digits. All six are looked at in one word.
[[gnu::always_inline]] inline bool six_decimals(const char* at, std::uint32_t& value) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native != std::endian::little) {
        word = __builtin_bswap64(word);
    }
    constexpr std::uint64_t kSix = 0x0000ffffffffffff;
    constexpr std::uint64_t kHigh = 0x0000f0f0f0f0f0f0;
    constexpr std::uint64_t kZeros = 0x0000303030303030;
    // each byte 0x30-0x39: its high half 3, and 6 more does not change it
    if ((word & kHigh) != kZeros || (((word & kSix) + 0x0000060606060606) & kHigh) != kZeros) {
        return false;
    }
    // the digits as "00dddddd", the first in the lowest byte: pairs, then
    // fours, then all eight
    std::uint64_t digits = ((word & kSix) - kZeros) << 16;
    digits = (digits * 10) + (digits >> 8);
    digits = (((digits & 0x000000ff000000ff) * (100 + (1000000ULL << 32))) +
              (((digits >> 16) & 0x000000ff000000ff) * (1 + (10000ULL << 32)))) >>
             32;
    value = static_cast<std::uint32_t>(digits);
    return true;
}

bool is_digit(char c) {
    return static_cast<unsigned>(c - '0') < 10;
}

// A number in the writer's own form ("%f": up to 8 digits, a point and six
// decimals, "-152.123456") from at on, with at least two bytes after it:
// its digits as one integer divided by a million, which rounds once, as
// from_chars does. Answers where the number ends, with value set; null,
// with value untouched, when the number is not in that form.
[[gnu::always_inline]] inline const char* writer_number(const char* at, const char* end,
                                                        double& value) {
    const char* p = at;
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    const char* q = p;
    std::uint64_t whole_part = 0;
    while (q < end && q - p < 8 && is_digit(*q)) {
        whole_part = whole_part * 10 + static_cast<std::uint64_t>(*q++ - '0');
    }
    std::uint32_t decimals = 0;
    if (q == p || end - q < 9 || *q != '.' || !six_decimals(q + 1, decimals) || is_digit(q[7]) ||
        q[7] == '.' || q[7] == 'e' || q[7] == 'E') {
        return nullptr;
    }
    const double magnitude = static_cast<double>(whole_part * 1000000 + decimals) / 1e6;
    value = negative ? -magnitude : magnitude;
    return q + 7;
}

// A number in any form from_chars reads. Plain decimals ("7", "-7.",
// "0.1234") are their digits divided by a power of ten, which rounds once,
// as from_chars does; the rest (exponents, "inf", long digit strings) go
// to from_chars.
std::from_chars_result read_number(const char* at, const char* end, double& value) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (const char* after = writer_number(at, end, value); after != nullptr) {
        return {after, std::errc{}};
    }
    const char* p = at;
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    const char* first_digit = p;
    while (p < end && is_digit(*p)) {
        digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
        ++count;
    }
    const bool whole = p > first_digit;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p)) {
            digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
            ++count;
            ++decimals;
        }
    }
    const bool plain = (whole || decimals > 0) && count <= 15 &&
                       (p == end || (*p != 'e' && *p != 'E' && *p != '.'));
    if (!plain) {
        return std::from_chars(at, end, value);
    }
    value = static_cast<double>(digits) / kPowers[decimals];
    value = negative ? -value : value;
    return {p, std::errc{}};
}

// parse_spectrum_line, put in place in the loop of read_spectrum_lines.
[[gnu::always_inline]] inline bool spectrum_line_at(const char* line, const char* end,
                                                    SpectrumPoint& point, const char*& stop) {
    // the writer's own line, "level\tfrequency\n", first
    const char* after = writer_number(line, end, point.level);
    if (after != nullptr && *after == '\t') {
        after = writer_number(after + 1, end, point.mhz);
        if (after != nullptr && *after == '\n') {
            stop = after + 1;
            return true;
        }
    }
    const char* at = skip_blanks(line, end);
    auto [after_level, level_error] = read_number(at, end, point.level);
    if (level_error != std::errc{} || after_level == end ||
        (*after_level != '\t' && *after_level != ' ')) {
        return false;
    }
    at = skip_blanks(after_level, end);
    auto [after_mhz, mhz_error] = read_number(at, end, point.mhz);
    if (mhz_error != std::errc{} || std::isnan(point.level) || std::isnan(point.mhz)) {
        return false;
    }
    at = skip_blanks(after_mhz, end);
    if (at < end && *at == '\r') {
        ++at;
    }
    if (at < end && *at != '\n') {
        return false;
    }
    stop = at < end ? at + 1 : at;
    return true;
}

}  // namespace

bool parse_spectrum_line(const char* line, const char* end, SpectrumPoint& point,
                         const char*& stop) {
    return spectrum_line_at(line, end, point, stop);
}

const char* read_spectrum_lines(const char* line, const char* end, std::size_t most,
                                std::vector<SpectrumPoint>& points) {
    while (line < end && *line != '#' && points.size() < most) {
        // read straight into its place: built on the stack first, a point
        // would wait for its two stores to forward into one load
        SpectrumPoint& point = points.emplace_back();
        const char* stop = line;
        if (!spectrum_line_at(line, end, point, stop)) {
            points.pop_back();
            break;
        }
        line = stop;
    }
    return line;
}

std::string_view samples_line_text(std::string_view line) {
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

namespace {

constexpr std::uint64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

}  // namespace

bool parse_sample_line(std::string_view line, int sample_count, int16_t& sample) {
    return parse_sample_text(line.substr(0, line.find('\n')), sample_count, sample);
}

bool parse_sample_text(std::string_view line, int sample_count, int16_t& sample) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::size_t i = 0;
    const bool negative = i < line.size() && line[i] == '-';
    i += negative ? 1 : 0;
    std::uint64_t whole = 0;
    std::size_t whole_digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && whole_digits < 9) {
        whole = whole * 10 + static_cast<std::uint64_t>(line[i] - '0');
        ++i;
        ++whole_digits;
    }
    if (whole_digits == 0) {
        return false;
    }
    std::uint64_t fraction = 0;
    double divisor = 1;
    std::size_t fraction_digits = 0;
    if (i < line.size() && line[i] == '.') {
        ++i;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && fraction_digits < 15;
             ++fraction_digits) {
            fraction = fraction * 10 + static_cast<std::uint64_t>(line[i] - '0');
            divisor *= 10;
            ++i;
        }
    }
    if (i != line.size()) {
        return false;
    }
    if (fraction_digits <= 9 && whole <= 4096 && sample_count > 0 && sample_count <= 65536 &&
        sample_count % 512 == 0) {
        // In integers: value * count is (whole * 10^d + fraction) * count / 10^d,
        // rounded half away from zero. With at most nine decimals and a
        // count that 512 divides (the blocks' 2048 and 2560) that quotient
        // is never a tie and lies more than 5e-10 away from one, where the
        // rounding in doubles below errs by less than 1e-12: both give the
        // same sample, this one without a division or a call of round.
        const std::uint64_t scale = kPowersOfTen[fraction_digits];
        const std::uint64_t product =
            (whole * scale + fraction) * static_cast<std::uint64_t>(sample_count);
        const std::uint64_t magnitude = (product + scale / 2) / scale;
        if (magnitude > static_cast<std::uint64_t>(negative ? -kLowestSample : kHighestSample)) {
            return false;
        }
        sample = static_cast<int16_t>(negative ? -static_cast<int>(magnitude)
                                               : static_cast<int>(magnitude));
        return true;
    }
    return sample_of_value(negative, whole, fraction, divisor, sample_count, sample);
}

bool sample_of_value(bool negative, std::uint64_t whole, std::uint64_t fraction, double divisor,
                     int sample_count, int16_t& sample) {
    double value = static_cast<double>(whole) + static_cast<double>(fraction) / divisor;
    value = negative ? -value : value;
    const double scaled = std::round(value * sample_count);
    if (!(scaled >= kLowestSample && scaled <= kHighestSample)) {
        return false;
    }
    sample = static_cast<int16_t>(scaled);
    return true;
}
