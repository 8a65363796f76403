// Synthesises a station's raw A/D words for one captured block.
#pragma once

#include <cstdint>
#include <span>

#include "network_model.h"

namespace linkapi_sim {

// Sampling rate of a chip's A/D converter: 80 MHz for chip id 2, else 64 MHz.
double sample_rate_hz(uint8_t chip_id);

// Fills words with block number block of the model: Gaussian noise plus
// the tones, bursts and combs present in that block, rounded to 12-bit two's
// complement (saturated or wrapped), with the model's upper bits. The same
// model, chip and block give the same words.
void synthesize_block(const NoiseModel& model, uint8_t chip_id, uint64_t block,
                      std::span<uint16_t> words);

}  // namespace linkapi_sim
