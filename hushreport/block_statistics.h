// The blocks of a samples record one by one: each block's own spectrum,
// taken with the station's estimator as the samples lines are read, and
// what the report needs of them (max and min hold, how often each line
// stands out of its block's floor, each block's broadband power), kept
// in a size that does not grow with the number of blocks but for one
// value per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "header_reader.h"
#include "measurement_format.h"
#include "measurement_lines.h"

// A line stands out of noise in a block beyond all chance when it stands
// this far over the block's local floor: what noise alone (about 450
// lines by 32 blocks and more) does not reach.
constexpr double kStrongLineDb = 12;

// How the blocks are looked at.
struct BlockReading {
    bool analyse = true;  // false: the samples lines are only counted
    // a line is present in a block when it stands this far over the
    // block's local floor
    double presence_db = 6;
    // a line is strong in a block when it stands this far over the
    // block's local floor, so that a line the average hides can be named
    // from the blocks it is strong in
    double strong_db = kStrongLineDb;
};

// A line's blocks are listed while it is strong in no more than this many:
// a line the average hides is strong in few.
constexpr std::size_t kListedStrongBlocks = 16;

// Levels are the block's own density in dB before the station's scale or
// calibration (what the spectrum file shows less that shift).
struct BlockStatistics {
    int blocks = 0;              // whole blocks looked at
    std::string fault;           // why the blocks could not be looked at; empty when they were
    std::vector<float> max_db;   // per line: the highest of the blocks
    std::vector<float> min_db;   // the lowest
    std::vector<float> mean_db;  // the mean density of the blocks, in dB
    // blocks in which the line stood presence_db over its block's floor,
    // and the mean density over those blocks in dB
    std::vector<uint32_t> present_blocks;
    std::vector<float> present_db;
    // per line: the blocks in which it was strong (strong_db over its
    // block's floor)
    std::vector<uint32_t> strong_blocks;
    // the first kListedStrongBlocks strong blocks of each line, in the
    // order they came: the line, the block (from 0), the line's density
    // and its block's floor there, in dB
    std::vector<uint32_t> strong_line;
    std::vector<uint32_t> strong_block;
    std::vector<float> strong_db;
    std::vector<float> strong_floor_db;
    // per block: the broadband density over the band plan's band, in dB:
    // the mean over the band's lines that stand less than kBroadbandTrimDb
    // over the block's median line, so that a few strong lines (a carrier,
    // a comb) neither lift a block nor hide a broadband rise
    std::vector<float> band_db;
};
constexpr double kBroadbandTrimDb = 6;

// The work of looking at blocks: one estimator and the sums of the record
// being read. Reused from record to record.
struct BlockAnalyser;
struct BlockAnalyserDeleter {
    void operator()(BlockAnalyser* analyser) const;
};
using BlockAnalyserPointer = std::unique_ptr<BlockAnalyser, BlockAnalyserDeleter>;

BlockAnalyserPointer make_block_analyser(const BlockReading& reading);

// A samples record begins: its header tells the sample count and the band.
void begin_blocks(BlockAnalyser& analyser, const HeaderValues& header);

// Whether the record's samples are still wanted: they are looked at, and
// no line so far was other than a sample.
bool wants_samples(const BlockAnalyser& analyser);

// The next samples of the record, in their order (the reader parses each
// samples line once, with parse_sample_line).
void take_samples(BlockAnalyser& analyser, std::span<const int16_t> samples);

// Samples line number line (from 1) of the record is no sample of 12 bits:
// the blocks cannot be looked at, and the rest of the record is not wanted.
void refuse_samples_line(BlockAnalyser& analyser, std::uint64_t line);

// The record has ended: what its whole blocks showed (a block cut short is
// left out).
void end_blocks(BlockAnalyser& analyser, BlockStatistics& statistics);
