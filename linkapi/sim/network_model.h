// The simulated HPNA network as a description defines it: adapters of the
// PC, HPNA devices with their station data, memory, noise and IGMP tables,
// and scripted faults. Filled once by the description reader, then only
// read; what changes at run time lives in simulator_state.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace linkapi_sim {

using Mac = std::array<uint8_t, 6>;

// In which captured blocks an interferer is there. Blocks are counted from 0
// per device within one process. Neither set: in every block.
struct Presence {
    double duty = 1.0;                            // share of blocks, chosen from the seed
    std::optional<std::vector<uint64_t>> blocks;  // when set: these blocks only

    bool operator==(const Presence&) const = default;
};

struct Tone {
    double mhz = 0.0;
    double amplitude = 0.0;  // peak, in A/D units
    Presence presence{};
    // Slow fading: the level falls and rises again by up to fade_db over a
    // period of fade_blocks blocks (0: steady).
    double fade_db = 0.0;
    double fade_blocks = 0.0;
    // Slow drift: the frequency moves this much from one block to the next.
    double drift_hz_per_block = 0.0;

    bool operator==(const Tone&) const = default;
};

// Broadband Gaussian noise added over whole blocks, on top of the floor.
struct Burst {
    double sigma = 0.0;  // standard deviation, A/D units
    Presence presence{};

    bool operator==(const Burst&) const = default;
};

// Lines at k * fundamental for k = first .. first + count - 1, as a switching
// power supply makes them: the first with the peak amplitude, each next one
// slope_db dB different.
struct Comb {
    double fundamental_mhz = 0.0;
    uint32_t first = 1;
    uint32_t count = 1;
    double amplitude = 0.0;  // peak of the first line, A/D units
    double slope_db = 0.0;
    Presence presence{};
    // Where the harmonics lie: the line k sits at k * fundamental_mhz -
    // shift_mhz at the converter (0: the harmonics of the converter's 0 Hz;
    // the band plan's offset: the harmonics of the cable's 0 Hz). Lines
    // below the converter's 0 Hz are left out.
    double shift_mhz = 0.0;

    bool operator==(const Comb&) const = default;
};

// A floor that is not white: a slope over the band and the receiver's
// roll-off at its edges. Frequencies on the cable (the files' axis).
struct FloorShape {
    double slope_db_per_10mhz = 0.0;         // from the band's start (offset_mhz)
    std::optional<double> rolloff_low_mhz;   // -3 dB here, 12 dB per octave below
    std::optional<double> rolloff_high_mhz;  // -3 dB here, 12 dB per octave above

    bool operator==(const FloorShape&) const = default;
};

// A broadcast band: count AM carriers on the channel grid from_mhz,
// from_mhz + spacing, ... up to to_mhz (which channels is chosen from the
// seed), each modulated by an audio-like tone that changes every block.
// Frequencies on the cable.
struct Broadcast {
    double from_mhz = 0.0;
    double to_mhz = 0.0;
    double spacing_khz = 9.0;
    uint32_t count = 1;
    double amplitude = 0.0;  // peak of the strongest carrier, A/D units
    double spread_db = 0.0;  // the carriers lie from amplitude down to spread_db weaker
    double depth = 0.3;      // modulation depth, 0 to 1
    Presence presence{};

    bool operator==(const Broadcast&) const = default;
};

// A band of raised noise: from_mhz to to_mhz on the cable, level_db over the
// white floor of sigma.
struct Hump {
    double from_mhz = 0.0;
    double to_mhz = 0.0;
    double level_db = 0.0;
    Presence presence{};

    bool operator==(const Hump&) const = default;
};

// How a station's A/D words are made for one captured block.
struct NoiseModel {
    uint64_t seed = 1;
    double sigma = 0.0;  // standard deviation of the Gaussian noise, A/D units
    double dc = 0.0;
    std::vector<Tone> tones;
    std::vector<Burst> bursts;
    std::vector<Comb> combs;
    // The band plan's offset: a frequency on the cable (the files' axis)
    // less this is the frequency at the converter. Used by floor,
    // broadcasts and humps, which are placed on the cable.
    double offset_mhz = 0.0;
    std::optional<FloorShape> floor;
    std::vector<Broadcast> broadcasts;
    std::vector<Hump> humps;
    bool clip = true;             // saturate at -2048..2047; otherwise wrap to 12 bits
    uint16_t upper_bits = 0;      // ORed into bits 12..15 of every word
    bool sign_extend = false;     // bits 12..15 copy bit 11 (before upper_bits)
    std::vector<uint16_t> words;  // when given: the raw words, repeated to fill a block

    bool operator==(const NoiseModel&) const = default;
};

struct IgmpEntry {
    Mac mac{};
    uint8_t age = 0;

    bool operator==(const IgmpEntry&) const = default;
};

struct StationRecord {
    Mac mac{};
    Mac second_mac{};
    uint8_t role_byte = 0;

    bool operator==(const StationRecord&) const = default;
};

struct Device {
    Mac mac{};
    bool local = false;                 // answers discovery on the PC's side
    std::optional<uint32_t> interface;  // adapter that reaches it; none: every non-loopback one
    bool in_table = true;               // listed in the derived station tables
    Mac second_mac{};
    uint8_t role_byte = 0;                               // station record, 1 = MASTER
    std::optional<std::vector<StationRecord>> stations;  // explicit table this device answers
    std::array<uint8_t, 4> version{2, 7, 6, 0};          // major, minor, build, chip id
    std::map<uint32_t, uint8_t> memory;                  // unlisted bytes read as 0
    NoiseModel noise;
    uint32_t rx_pending = 0;      // frames waiting when the run starts
    uint32_t rx_per_capture = 0;  // frames that arrive with every capture
    std::vector<IgmpEntry> igmp;
    uint32_t igmp_capacity = 32;

    bool operator==(const Device&) const = default;
};

// A scripted answer for some calls of one operation.
struct Fault {
    std::string op;
    std::optional<Mac> device;       // none: every device (and calls without one)
    uint32_t skip = 0;               // matching calls that pass untouched first
    std::vector<uint32_t> statuses;  // answers of the next calls; 0 = behave normally
    std::optional<uint32_t> always;  // answer of every call after the statuses
    bool answer_only = false;        // a 0 in statuses is answered without doing the operation
    uint32_t delay_ms = 0;           // each call this fault answers takes this long
    std::string action;              // "clear_igmp": the device's table empties

    bool operator==(const Fault&) const = default;
};

struct Network {
    std::string source;  // file name, or "built-in"
    std::vector<uint32_t> adapters;
    std::optional<uint32_t> adapters_status;  // NIC_get_adapters fails with it
    std::vector<Device> devices;
    std::vector<Fault> faults;

    bool operator==(const Network&) const = default;
};

// Simulator statuses. The tools rely only on 0 and 53; the others are
// documented for users of the simulator.
enum SimStatus : uint32_t {
    kOk = 0,
    kBadArgument = 2,
    kBadHandle = 3,
    kNoAnswer = 4,
    kDescriptionError = 5,
    kNotSupported = 6,
    kNotInNoiseMode = 9,
    kIgmpDuplicate = 11,
    kIgmpNotFound = 12,
    kIgmpFull = 13,
    kNoFrame = 14,
    kStateFileError = 15,
    kSizeAnswer = 53,
};

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in memory order

}  // namespace linkapi_sim
