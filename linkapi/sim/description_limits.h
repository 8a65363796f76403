// The most a network description may ask for. Each limit bounds what one
// library call can cost, whatever the description says, so that a call
// never holds the tool for long and a signal is honoured within a second:
// the description is read once, at the first call; a captured block costs a
// cosine per sample for every tone and comb line; a scripted delay is
// waited through in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace linkapi_sim {

// Bytes of a description (read, parsed and checked at the first call).
inline constexpr std::size_t kLargestDescriptionBytes = std::size_t{1} << 20;
// Tones of one device.
inline constexpr uint32_t kMostTones = 1000;
// Lines of all combs of one device together (count added up).
inline constexpr uint32_t kMostCombLines = 1000;
// AM carriers of all broadcasts of one device together (count added up);
// each is three lines (the carrier and two sidebands).
inline constexpr uint32_t kMostBroadcastCarriers = 300;
// Channels one broadcast may span (its grid from from_mhz to to_mhz).
inline constexpr uint32_t kMostBroadcastChannels = 100000;
// Humps of one device; each is a line per 31 kHz of its width (at most the
// converter's band).
inline constexpr uint32_t kMostHumps = 4;
// Milliseconds one call may be delayed by scripted faults, all together.
inline constexpr uint32_t kLongestDelayMs = 1000;

// The description that costs the most the limits allow: one station (mac
// 00:0e:5c:00:00:10, chip id 2, which makes the largest blocks) with as
// many tones and comb lines as allowed, present in every block, and a burst
// whose list of blocks fills the description up to its largest size, so
// that every block looks through all of it. For the tests and benchmarks
// that show a signal is still honoured promptly.
std::string most_costly_description();

}  // namespace linkapi_sim
