// Finding, in the text of a samples record, the blocks that may hold the
// start of the next header or a full-scale line, so that only those few
// blocks are looked at line by line. The rest of the text (nearly all of
// it) is passed over as fast as the processor's vector unit allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The blocks are this many bytes long.
constexpr std::size_t kCandidateBlock = 64;

// What a block is searched for: a newline followed by "#", and (with marks
// on) either of two three-character marks.
struct BlockPattern {
    unsigned char high[3] = {};
    unsigned char low[3] = {};
    bool marks = true;
};

// The ways to search: each finds the same blocks, the wider ones faster.
enum class BlockFinder { kPortable, kAvx2, kAvx512 };

// The finders this processor runs, the portable one first, the widest last.
std::vector<BlockFinder> block_finders_here();
BlockFinder widest_block_finder();

// The start of the first block from at on that holds a newline followed by
// "#" or a mark, or else of the tail (fewer than kCandidateBlock + 2 bytes
// left, which the caller looks at itself). The newlines of the blocks
// passed over (from at to the answer) are added to newlines. finder must be
// one of block_finders_here().
std::size_t next_candidate_block(std::string_view lines, std::size_t at,
                                 const BlockPattern& pattern, BlockFinder finder,
                                 std::uint64_t& newlines);
