#include "candidate_blocks.h"

#include <cstdint>

// The AVX2 and AVX-512 finders, chosen at run time: on 64-bit x86 outside
// Windows. There the compiler does not keep the stack aligned for 32- and
// 64-byte values spilled from a function of its own target (it would move
// them with aligned stores to a place that may not be aligned), so the
// Windows builds, like the 32-bit ones, keep to the portable finder.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define HPNA_X86_FINDERS 1
#endif

namespace {

// Portable: 16 bytes at a time, which every vector unit has.
std::size_t next_candidate_block_portable(std::string_view lines, std::size_t at,
                                          const BlockPattern& pattern, std::uint64_t& newlines) {
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    const Bytes keep_marks = pattern.marks ? ~Bytes{} : Bytes{};
    const unsigned char* h = pattern.high;
    const unsigned char* l = pattern.low;
    // each lane counts the newlines it saw (a compare gives -1 where it
    // matches), four a block at most: added up every 60 blocks
    Bytes counted{};
    int blocks = 0;
    const auto add_up = [&] {
        for (std::size_t lane = 0; lane < sizeof(Bytes); ++lane) {
            newlines += counted[lane];
        }
        counted = Bytes{};
        blocks = 0;
    };
    for (; at + kCandidateBlock + 2 <= lines.size(); at += kCandidateBlock) {
        if (++blocks == 60) {
            add_up();
        }
        Bytes hit{};
        Bytes block_newlines{};
        for (std::size_t part = 0; part < kCandidateBlock; part += 16) {
            Bytes b0;
            Bytes b1;
            Bytes b2;
            __builtin_memcpy(&b0, lines.data() + at + part, 16);
            __builtin_memcpy(&b1, lines.data() + at + part + 1, 16);
            __builtin_memcpy(&b2, lines.data() + at + part + 2, 16);
            // compared lanes are all ones or all zeros
            const Bytes newline = reinterpret_cast<Bytes>(b0 == '\n');
            block_newlines -= newline;
            const Bytes header = newline & reinterpret_cast<Bytes>(b1 == '#');
            const Bytes high = reinterpret_cast<Bytes>(b0 == h[0]) &
                               reinterpret_cast<Bytes>(b1 == h[1]) &
                               reinterpret_cast<Bytes>(b2 == h[2]);
            const Bytes low = reinterpret_cast<Bytes>(b0 == l[0]) &
                              reinterpret_cast<Bytes>(b1 == l[1]) &
                              reinterpret_cast<Bytes>(b2 == l[2]);
            hit |= header | (keep_marks & (high | low));
        }
        std::uint64_t halves[2];
        __builtin_memcpy(halves, &hit, sizeof halves);
        if ((halves[0] | halves[1]) != 0) {
            break;  // its newlines are the caller's to count
        }
        counted += block_newlines;
    }
    add_up();
    return at;
}

#ifdef HPNA_X86_FINDERS
__attribute__((target("avx2,popcnt"))) std::size_t next_candidate_block_avx2(
    std::string_view lines, std::size_t at, const BlockPattern& pattern, std::uint64_t& newlines) {
    const __m256i newline = _mm256_set1_epi8(static_cast<char>('\n'));
    const __m256i hash = _mm256_set1_epi8(static_cast<char>('#'));
    const __m256i h0 = _mm256_set1_epi8(static_cast<char>(pattern.high[0])),
                  h1 = _mm256_set1_epi8(static_cast<char>(pattern.high[1])),
                  h2 = _mm256_set1_epi8(static_cast<char>(pattern.high[2]));
    const __m256i l0 = _mm256_set1_epi8(static_cast<char>(pattern.low[0])),
                  l1 = _mm256_set1_epi8(static_cast<char>(pattern.low[1])),
                  l2 = _mm256_set1_epi8(static_cast<char>(pattern.low[2]));
    const __m256i none = _mm256_set1_epi8(pattern.marks ? -1 : 0);
    for (; at + kCandidateBlock + 2 <= lines.size(); at += kCandidateBlock) {
        __m256i hit = _mm256_setzero_si256();
        std::uint64_t block_newlines = 0;
        for (std::size_t part = 0; part < kCandidateBlock; part += 32) {
            const char* p = lines.data() + at + part;
            const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
            const __m256i is_newline = _mm256_cmpeq_epi8(b0, newline);
            block_newlines += static_cast<std::uint64_t>(
                __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(is_newline))));
            const __m256i header = _mm256_and_si256(is_newline, _mm256_cmpeq_epi8(b1, hash));
            const __m256i high = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(b0, h0), _mm256_cmpeq_epi8(b1, h1)),
                _mm256_cmpeq_epi8(b2, h2));
            const __m256i low = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(b0, l0), _mm256_cmpeq_epi8(b1, l1)),
                _mm256_cmpeq_epi8(b2, l2));
            hit = _mm256_or_si256(
                hit, _mm256_or_si256(header, _mm256_and_si256(none, _mm256_or_si256(high, low))));
        }
        if (!_mm256_testz_si256(hit, hit)) {
            return at;  // its newlines are the caller's to count
        }
        newlines += block_newlines;
    }
    return at;
}

// AVX-512 with byte permutes: each byte's low six bits index a table of 64
// bytes that says which pattern characters it may be (a bit per pattern),
// for the first, second and third place; the three answers together leave
// a bit set where all three places fit. Other characters that share the
// low six bits give a block the line-by-line look finds nothing in.
__attribute__((target("avx512bw,avx512vbmi,popcnt"))) std::size_t next_candidate_block_avx512(
    std::string_view lines, std::size_t at, const BlockPattern& pattern, std::uint64_t& newlines) {
    alignas(64) unsigned char places[3][64] = {};
    const auto mark = [&](int place, unsigned char c, unsigned char bit) {
        places[place][c & 63] |= bit;
    };
    if (pattern.marks) {
        for (int place = 0; place < 3; ++place) {
            mark(place, pattern.high[place], 1);
            mark(place, pattern.low[place], 2);
        }
    }
    // a header: "#" in the first place, anything after it
    mark(0, '#', 4);
    for (unsigned char& bits : places[1]) {
        bits |= 4;
    }
    for (unsigned char& bits : places[2]) {
        bits |= 4;
    }
    // every lane (the unmasked form leaves GCC 12 warning inside its header)
    const __mmask64 all_lanes = ~__mmask64{0};
    const __m512i first = _mm512_load_si512(places[0]);
    const __m512i second = _mm512_load_si512(places[1]);
    const __m512i third = _mm512_load_si512(places[2]);
    const __m512i newline = _mm512_set1_epi8(static_cast<char>('\n'));
    for (; at + kCandidateBlock + 2 <= lines.size(); at += kCandidateBlock) {
        const char* p = lines.data() + at;
        const __m512i bytes = _mm512_loadu_si512(p);
        const __m512i fit = _mm512_ternarylogic_epi32(
            _mm512_maskz_permutexvar_epi8(all_lanes, bytes, first),
            _mm512_maskz_permutexvar_epi8(all_lanes, _mm512_loadu_si512(p + 1), second),
            _mm512_maskz_permutexvar_epi8(all_lanes, _mm512_loadu_si512(p + 2), third), 0x80);
        if (_mm512_test_epi8_mask(fit, fit) != 0) {
            return at;  // its newlines are the caller's to count
        }
        newlines += static_cast<std::uint64_t>(
            __builtin_popcountll(_mm512_cmpeq_epi8_mask(bytes, newline)));
    }
    return at;
}
#endif

}  // namespace

std::vector<BlockFinder> block_finders_here() {
    std::vector<BlockFinder> finders{BlockFinder::kPortable};
#ifdef HPNA_X86_FINDERS
    if (__builtin_cpu_supports("avx2")) {
        finders.push_back(BlockFinder::kAvx2);
    }
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
        finders.push_back(BlockFinder::kAvx512);
    }
#endif
    return finders;
}

BlockFinder widest_block_finder() {
    static const BlockFinder widest = block_finders_here().back();
    return widest;
}

std::size_t next_candidate_block(std::string_view lines, std::size_t at,
                                 const BlockPattern& pattern, BlockFinder finder,
                                 std::uint64_t& newlines) {
    switch (finder) {
#ifdef HPNA_X86_FINDERS
        case BlockFinder::kAvx512:
            return next_candidate_block_avx512(lines, at, pattern, newlines);
        case BlockFinder::kAvx2:
            return next_candidate_block_avx2(lines, at, pattern, newlines);
#endif
        default:
            return next_candidate_block_portable(lines, at, pattern, newlines);
    }
}
