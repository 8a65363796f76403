/*
 * Turns a network description (JSON text with // comments, taken from a file, a string or the
 * built-in network) into a Network of adapters, devices and scripted faults, or else into one
 * error message that names where the text went wrong. Reading runs top-down: read_network calls
 * read_device and read_fault, and read_device calls read_noise, read_calibration and the smaller
 * readers, each handing on a path such as devices[2].noise.tones[0] for its messages. Every reader
 * checks its object's keys against a fixed list and each value's type and range, and throws
 * DescriptionError at the first problem; read_description catches it and puts the source name in
 * front. Friendly device keys (hw_cfg, role, registered, calibration) are written into the
 * device's memory map before the "memory" object, so that object can override any of their bytes.
 * The limits from description_limits.h bound the text's size and the counts of tones, comb lines,
 * carriers and humps.
 */
#include "description_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "builtin_network.h"
#include "description_limits.h"

namespace linkapi_sim {
namespace {

using nlohmann::json;

// Thrown inside the reader only; read_description turns it into a message.
struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Always throws, so a caller that ends on fail needs no return after it; role_byte_of relies on
// this.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw DescriptionError(where + ": " + what);
}

// Refuses a non-object and any key missing from allowed, so a misspelt key fails instead of being
// silently ignored. It never requires a key to be present; each reader checks its required keys
// itself.
void check_keys(const json& object, const std::string& where,
                std::initializer_list<const char*> allowed) {
    if (!object.is_object()) {
        fail(where, "must be an object");
    }
    for (const auto& item : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), std::string_view(item.key())) ==
            allowed.end()) {
            fail(where, "unknown key \"" + item.key() + "\"");
        }
    }
}

// Accepts a JSON unsigned number, a non-negative signed one or a numeric text. Reals, booleans and
// negative numbers fail. max is inclusive.
uint64_t unsigned_value(const json& value, const std::string& where, uint64_t max) {
    uint64_t result = 0;
    if (value.is_number_unsigned()) {
        result = value.get<uint64_t>();
    } else if (value.is_number_integer() && value.get<int64_t>() >= 0) {
        result = static_cast<uint64_t>(value.get<int64_t>());
    } else if (value.is_string()) {
        // hex text such as "0xE04808" is easier to read for addresses and words
        const std::string text = value.get<std::string>();
        std::size_t used = 0;
        try {
            // Base 0 lets the text choose its base: "0x10" gives 16, "010" gives 8 (octal) and
            // "10" gives 10.
            result = std::stoull(text, &used, 0);
        } catch (const std::exception&) {
            fail(where, "\"" + text + "\" is not a number");
        }
        // used != text.size() refuses trailing text such as "12ab". The '-' test refuses text like
        // "-1", which stoull would otherwise wrap to a huge value.
        if (used != text.size() || text.empty() || text[0] == '-') {
            fail(where, "\"" + text + "\" is not a number");
        }
    } else {
        fail(where, "must be a non-negative whole number");
    }
    // The range is checked after parsing, so "0x100" against max 0xFF fails with "must not exceed
    // 255".
    if (result > max) {
        fail(where, "must not exceed " + std::to_string(max));
    }
    return result;
}

// An entry of a list that may be long: a plain whole number in range is
// taken without making the entry's name, which only a message needs.
template <class Name>
uint64_t entry_value(const json& value, uint64_t max, Name&& where) {
    // A plain unsigned value in range returns at once. Anything else (a text, a signed value, an
    // out-of-range value) goes through unsigned_value, and only then is where() called to build
    // the name.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= max) {
        return value.get<uint64_t>();
    }
    return unsigned_value(value, where(), max);
}

// Integers pass too, since is_number covers them, and they are returned converted to double.
double real_value(const json& value, const std::string& where) {
    if (!value.is_number()) {
        fail(where, "must be a number");
    }
    return value.get<double>();
}

bool bool_value(const json& value, const std::string& where) {
    if (!value.is_boolean()) {
        fail(where, "must be true or false");
    }
    return value.get<bool>();
}

std::string string_value(const json& value, const std::string& where) {
    if (!value.is_string()) {
        fail(where, "must be a text");
    }
    return value.get<std::string>();
}

const json& array_value(const json& value, const std::string& where) {
    if (!value.is_array()) {
        fail(where, "must be a list");
    }
    return value;
}

// Format checking is left to mac_from_text; this only turns its empty result into a message that
// shows the offending text.
Mac mac_value(const json& value, const std::string& where) {
    const std::string text = string_value(value, where);
    auto mac = mac_from_text(text);
    if (!mac) {
        fail(where, "\"" + text + "\" is not a MAC address like 00:1a:2b:3c:4d:5e");
    }
    return *mac;
}

uint32_t ipv4_value(const json& value, const std::string& where) {
    const std::string text = string_value(value, where);
    auto ip = ipv4_from_text(text);
    if (!ip) {
        fail(where, "\"" + text + "\" is not an IPv4 address like 192.168.1.2");
    }
    return *ip;
}

// MASTER maps to 1 and EP to 0. No other text is accepted, and case matters.
uint8_t role_byte_of(const json& value, const std::string& where) {
    const std::string role = string_value(value, where);
    if (role == "MASTER") {
        return 1;
    }
    if (role == "EP") {
        return 0;
    }
    fail(where, "must be \"MASTER\" or \"EP\"");
}

// A text is split on whitespace and each token is read as hex by prefixing "0x": "25 2A" gives
// {0x25, 0x2A}. A token already written as 0x25 becomes "0x0x25" and fails. A list takes numbers
// or numeric texts, each up to 0xFF. An empty text or list fails.
std::vector<uint8_t> bytes_value(const json& value, const std::string& where) {
    std::vector<uint8_t> bytes;
    if (value.is_string()) {
        std::istringstream in(value.get<std::string>());
        std::string token;
        while (in >> token) {
            bytes.push_back(static_cast<uint8_t>(unsigned_value("0x" + token, where, 0xFF)));
        }
    } else if (value.is_array()) {
        for (const auto& item : value) {
            bytes.push_back(static_cast<uint8_t>(unsigned_value(item, where, 0xFF)));
        }
    } else {
        fail(where, "must be hex bytes like \"25 2A\" or a list of numbers");
    }
    if (bytes.empty()) {
        fail(where, "holds no bytes");
    }
    return bytes;
}

// insert_or_assign overwrites a byte that is already present, so a later put_bytes at the same
// address wins. read_device relies on this to let "memory" override its friendly keys. Callers
// keep address + i within 32 bits.
void put_bytes(Device& device, uint32_t address, const std::vector<uint8_t>& bytes) {
    auto at = device.memory.lower_bound(address);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // each byte right after the last: found or placed without a search
        at = device.memory.insert_or_assign(at, address + static_cast<uint32_t>(i), bytes[i]);
        ++at;
    }
}

// Device memory addresses the tools read.
constexpr uint32_t kHwWordChip0 = 0xE04A48;
// Used for every chip id other than 0.
constexpr uint32_t kHwWordChip12 = 0xE04808;
constexpr uint32_t kRoleWord = 0xE00280;
constexpr uint32_t kCalibrationMarker = 0x80002048;
constexpr uint32_t kCalibrationRecord = 0x800020BD;
constexpr uint32_t kRegistrationWord = 0x800020B8;

// "duty" or "blocks" of a tone, burst or comb; neither: every block.
Presence read_presence(const json& object, const std::string& where) {
    // A default Presence stands for every block; a reader changes it only when "duty" or "blocks"
    // is given.
    Presence presence;
    if (object.contains("duty") && object.contains("blocks")) {
        fail(where, "give \"duty\" or \"blocks\", not both");
    }
    if (object.contains("duty")) {
        presence.duty = real_value(object["duty"], where + ".duty");
        // duty is inclusive at both ends: 0 and 1 are accepted.
        if (!(presence.duty >= 0.0 && presence.duty <= 1.0)) {
            fail(where + ".duty", "must be from 0 to 1");
        }
    }
    if (object.contains("blocks")) {
        const json& list = array_value(object["blocks"], where + ".blocks");
        std::vector<uint64_t> blocks;
        // Any unsigned 64-bit block index is taken, and duplicates are kept. The lazy name matters
        // here: a list can fill most of a 1 MiB description, as most_costly_description's burst
        // does.
        for (std::size_t i = 0; i < list.size(); ++i) {
            blocks.push_back(entry_value(
                list[i], UINT64_MAX, [&] { return where + ".blocks[" + std::to_string(i) + "]"; }));
        }
        presence.blocks = std::move(blocks);
    }
    return presence;
}

double non_negative_value(const json& value, const std::string& where) {
    const double result = real_value(value, where);
    if (result < 0) {
        fail(where, "must not be negative");
    }
    return result;
}

// A number from low to high.
double bounded_value(const json& value, const std::string& where, double low, double high) {
    const double result = real_value(value, where);
    if (!(result >= low && result <= high)) {
        char range[96];
        std::snprintf(range, sizeof range, "must be from %g to %g", low, high);
        fail(where, range);
    }
    return result;
}

// A frequency on the cable: from 0 up to beyond any converter's band.
double cable_mhz_value(const json& value, const std::string& where) {
    // 0 to 1000 MHz inclusive.
    return bounded_value(value, where, 0.0, 1000.0);
}

// mhz and amplitude default to 0 when absent. Presence is read from this same object, so "duty" or
// "blocks" sit beside "mhz".
Tone read_tone(const json& object, const std::string& where) {
    check_keys(
        object, where,
        {"mhz", "amplitude", "duty", "blocks", "fade_db", "fade_blocks", "drift_hz_per_block"});
    Tone tone;
    tone.mhz = object.contains("mhz") ? real_value(object["mhz"], where + ".mhz") : 0.0;
    tone.amplitude =
        object.contains("amplitude") ? real_value(object["amplitude"], where + ".amplitude") : 0.0;
    tone.presence = read_presence(object, where);
    // Compares the two presence flags, so giving exactly one of the pair fails and giving neither
    // or both passes.
    if (object.contains("fade_db") != object.contains("fade_blocks")) {
        fail(where, "give \"fade_db\" and \"fade_blocks\" together");
    }
    if (object.contains("fade_db")) {
        tone.fade_db = bounded_value(object["fade_db"], where + ".fade_db", 0.0, 100.0);
        // fade_blocks has a floor of 1, so a fade never spans fewer than one block.
        tone.fade_blocks = bounded_value(object["fade_blocks"], where + ".fade_blocks", 1.0, 1e9);
    }
    if (object.contains("drift_hz_per_block")) {
        tone.drift_hz_per_block =
            bounded_value(object["drift_hz_per_block"], where + ".drift_hz_per_block", -1e6, 1e6);
    }
    return tone;
}

// Every field is optional. rolloff_high_mhz must exceed 0, and when both roll-offs are given low
// must lie strictly below high: 9 and 50 pass, 50 and 50 fail.
FloorShape read_floor(const json& object, const std::string& where) {
    check_keys(object, where, {"slope_db_per_10mhz", "rolloff_low_mhz", "rolloff_high_mhz"});
    FloorShape shape;
    if (object.contains("slope_db_per_10mhz")) {
        shape.slope_db_per_10mhz =
            bounded_value(object["slope_db_per_10mhz"], where + ".slope_db_per_10mhz", -20, 20);
    }
    if (object.contains("rolloff_low_mhz")) {
        shape.rolloff_low_mhz =
            cable_mhz_value(object["rolloff_low_mhz"], where + ".rolloff_low_mhz");
    }
    if (object.contains("rolloff_high_mhz")) {
        shape.rolloff_high_mhz =
            cable_mhz_value(object["rolloff_high_mhz"], where + ".rolloff_high_mhz");
        if (!(*shape.rolloff_high_mhz > 0)) {
            fail(where + ".rolloff_high_mhz", "must be greater than 0");
        }
    }
    if (shape.rolloff_low_mhz && shape.rolloff_high_mhz &&
        !(*shape.rolloff_low_mhz < *shape.rolloff_high_mhz)) {
        fail(where, "\"rolloff_low_mhz\" must lie below \"rolloff_high_mhz\"");
    }
    return shape;
}

// from_mhz and to_mhz of a broadcast or a hump, from below to.
std::pair<double, double> read_span(const json& object, const std::string& where) {
    // Both ends are required and may be equal, which makes a span of zero width.
    if (!object.contains("from_mhz") || !object.contains("to_mhz")) {
        fail(where, "needs \"from_mhz\" and \"to_mhz\"");
    }
    const double from = cable_mhz_value(object["from_mhz"], where + ".from_mhz");
    const double to = cable_mhz_value(object["to_mhz"], where + ".to_mhz");
    if (!(from <= to)) {
        fail(where, "\"from_mhz\" must not lie above \"to_mhz\"");
    }
    return {from, to};
}

Broadcast read_broadcast(const json& object, const std::string& where) {
    check_keys(object, where,
               {"from_mhz", "to_mhz", "spacing_khz", "count", "amplitude", "spread_db", "depth",
                "duty", "blocks"});
    Broadcast broadcast;
    std::tie(broadcast.from_mhz, broadcast.to_mhz) = read_span(object, where);
    if (object.contains("spacing_khz")) {
        broadcast.spacing_khz =
            bounded_value(object["spacing_khz"], where + ".spacing_khz", 1, 1e6);
    }
    // Channels count both ends of the grid: (to - from) in kHz divided by the spacing, floored,
    // plus one. For 9.4 to 9.9 MHz at 5 kHz that is 500 / 5 + 1 = 101. The 1e-9 keeps a width like
    // 9.9 - 9.4, which in double falls just below 0.5, from flooring to 99 and giving 100.
    const double channels =
        std::floor((broadcast.to_mhz - broadcast.from_mhz) * 1000 / broadcast.spacing_khz + 1e-9) +
        1;
    if (channels > kMostBroadcastChannels) {
        fail(where, "spans more than " + std::to_string(kMostBroadcastChannels) +
                        " channels (a wider spacing or a narrower span)");
    }
    // count is capped per broadcast at kMostBroadcastCarriers here; read_noise applies the same
    // cap again to all broadcasts added together.
    if (object.contains("count")) {
        broadcast.count = static_cast<uint32_t>(
            unsigned_value(object["count"], where + ".count", kMostBroadcastCarriers));
    }
    // A broadcast cannot hold more carriers than its grid has channels, e.g. at most 101 for 9.4
    // to 9.9 MHz at 5 kHz.
    if (broadcast.count > channels) {
        // channels is at most kMostBroadcastChannels at this point, so the int cast cannot
        // overflow.
        fail(where + ".count", "is more than the " + std::to_string(static_cast<int>(channels)) +
                                   " channels from \"from_mhz\" to \"to_mhz\"");
    }
    if (object.contains("amplitude")) {
        broadcast.amplitude = non_negative_value(object["amplitude"], where + ".amplitude");
    }
    if (object.contains("spread_db")) {
        broadcast.spread_db = bounded_value(object["spread_db"], where + ".spread_db", 0, 100);
    }
    if (object.contains("depth")) {
        broadcast.depth = bounded_value(object["depth"], where + ".depth", 0, 1);
    }
    broadcast.presence = read_presence(object, where);
    return broadcast;
}

// level_db is required and lies from 0 to 60. The span is read on the cable axis like a
// broadcast's.
Hump read_hump(const json& object, const std::string& where) {
    check_keys(object, where, {"from_mhz", "to_mhz", "level_db", "duty", "blocks"});
    Hump hump;
    std::tie(hump.from_mhz, hump.to_mhz) = read_span(object, where);
    if (!object.contains("level_db")) {
        fail(where, "needs \"level_db\"");
    }
    hump.level_db = bounded_value(object["level_db"], where + ".level_db", 0, 60);
    hump.presence = read_presence(object, where);
    return hump;
}

// sigma is required and may be 0; only "duty" or "blocks" decides the blocks in which the burst is
// present.
Burst read_burst(const json& object, const std::string& where) {
    check_keys(object, where, {"sigma", "duty", "blocks"});
    if (!object.contains("sigma")) {
        fail(where, "needs \"sigma\"");
    }
    Burst burst;
    burst.sigma = non_negative_value(object["sigma"], where + ".sigma");
    burst.presence = read_presence(object, where);
    return burst;
}

// The fundamental must be above 0. first runs from 1 to 1000000 and count from 1 to
// kMostCombLines. amplitude and slope_db take any real number, negatives included.
Comb read_comb(const json& object, const std::string& where) {
    check_keys(object, where,
               {"fundamental_mhz", "first", "count", "amplitude", "slope_db", "duty", "blocks"});
    if (!object.contains("fundamental_mhz")) {
        fail(where, "needs \"fundamental_mhz\"");
    }
    Comb comb;
    comb.fundamental_mhz = real_value(object["fundamental_mhz"], where + ".fundamental_mhz");
    if (!(comb.fundamental_mhz > 0)) {
        fail(where + ".fundamental_mhz", "must be greater than 0");
    }
    if (object.contains("first")) {
        comb.first =
            static_cast<uint32_t>(unsigned_value(object["first"], where + ".first", 1000000));
        if (comb.first == 0) {
            fail(where + ".first", "must be at least 1 (the fundamental itself)");
        }
    }
    if (object.contains("count")) {
        comb.count = static_cast<uint32_t>(
            unsigned_value(object["count"], where + ".count", kMostCombLines));
        if (comb.count == 0) {
            // The 1000 in this message matches kMostCombLines; the range it states holds only
            // while the two agree.
            fail(where + ".count", "must be from 1 to 1000");
        }
    }
    if (object.contains("amplitude")) {
        comb.amplitude = real_value(object["amplitude"], where + ".amplitude");
    }
    if (object.contains("slope_db")) {
        comb.slope_db = real_value(object["slope_db"], where + ".slope_db");
    }
    comb.presence = read_presence(object, where);
    return comb;
}

// "axis": "converter" (as ever: tones' "mhz" and combs' harmonics at the
// converter) or "cable" (on the cable, as the files and the report show
// them); true for "cable".
bool cable_axis(const json& value, const std::string& where) {
    if (!value.is_string() || (value != "cable" && value != "converter")) {
        fail(where, "must be \"cable\" or \"converter\"");
    }
    return value == "cable";
}

// Tones and combs given on the cable, moved to the converter: a tone below
// the band plan's offset never reaches the converter and is left out, as
// are the comb's lines there.
void place_on_cable(NoiseModel& noise) {
    std::vector<Tone> reaching;
    for (Tone& tone : noise.tones) {
        tone.mhz -= noise.offset_mhz;
        if (tone.mhz >= 0) {
            reaching.push_back(tone);
        }
    }
    noise.tones = std::move(reaching);
    for (Comb& comb : noise.combs) {
        comb.shift_mhz = noise.offset_mhz;
    }
}

// Reads every list first and the offset, then checks that cable-based parts have an offset, and
// only then moves tones and combs onto the converter axis. The remaining keys (clip, upper_bits,
// sign_extend, words) are independent of that step.
NoiseModel read_noise(const json& object, const std::string& where) {
    check_keys(object, where,
               {"seed", "sigma", "dc", "axis", "tones", "bursts", "combs", "offset_mhz", "floor",
                "broadcasts", "humps", "clip", "upper_bits", "sign_extend", "words"});
    NoiseModel noise;
    if (object.contains("seed")) {
        noise.seed = unsigned_value(object["seed"], where + ".seed", UINT64_MAX);
    }
    if (object.contains("sigma")) {
        noise.sigma = non_negative_value(object["sigma"], where + ".sigma");
    }
    if (object.contains("dc")) {
        noise.dc = real_value(object["dc"], where + ".dc");
    }
    if (object.contains("tones")) {
        const json& tones = array_value(object["tones"], where + ".tones");
        // every tone costs a cosine per sample of every block
        if (tones.size() > kMostTones) {
            fail(where + ".tones", "holds " + std::to_string(tones.size()) + " tones; at most " +
                                       std::to_string(kMostTones) +
                                       " are allowed (each costs a cosine per sample of every "
                                       "block)");
        }
        for (std::size_t i = 0; i < tones.size(); ++i) {
            noise.tones.push_back(read_tone(tones[i], where + ".tones[" + std::to_string(i) + "]"));
        }
    }
    if (object.contains("bursts")) {
        const json& bursts = array_value(object["bursts"], where + ".bursts");
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            noise.bursts.push_back(
                read_burst(bursts[i], where + ".bursts[" + std::to_string(i) + "]"));
        }
    }
    if (object.contains("combs")) {
        const json& combs = array_value(object["combs"], where + ".combs");
        // Each comb is validated on its own first, and the sum is checked only after all have been
        // read. Two combs of 600 lines each pass one by one but fail together at 1200.
        uint64_t lines = 0;
        for (std::size_t i = 0; i < combs.size(); ++i) {
            noise.combs.push_back(read_comb(combs[i], where + ".combs[" + std::to_string(i) + "]"));
            lines += noise.combs.back().count;
        }
        // every line costs a cosine per sample of every block
        if (lines > kMostCombLines) {
            fail(where + ".combs", "hold more than " + std::to_string(kMostCombLines) +
                                       " lines in all (count added up; each line costs a cosine "
                                       "per sample of every block)");
        }
    }
    if (object.contains("offset_mhz")) {
        noise.offset_mhz = cable_mhz_value(object["offset_mhz"], where + ".offset_mhz");
    }
    if (object.contains("floor")) {
        noise.floor = read_floor(object["floor"], where + ".floor");
    }
    if (object.contains("broadcasts")) {
        const json& broadcasts = array_value(object["broadcasts"], where + ".broadcasts");
        uint64_t carriers = 0;
        for (std::size_t i = 0; i < broadcasts.size(); ++i) {
            noise.broadcasts.push_back(
                read_broadcast(broadcasts[i], where + ".broadcasts[" + std::to_string(i) + "]"));
            carriers += noise.broadcasts.back().count;
        }
        // every carrier and its sidebands cost three rotations per sample
        if (carriers > kMostBroadcastCarriers) {
            fail(where + ".broadcasts",
                 "hold more than " + std::to_string(kMostBroadcastCarriers) +
                     " carriers in all (count added up; each costs three lines per sample of "
                     "every block)");
        }
    }
    if (object.contains("humps")) {
        const json& humps = array_value(object["humps"], where + ".humps");
        // Only the number of humps is limited here; their width is bounded by read_span's 0 to
        // 1000 MHz.
        if (humps.size() > kMostHumps) {
            fail(where + ".humps", "holds " + std::to_string(humps.size()) + " humps; at most " +
                                       std::to_string(kMostHumps) +
                                       " are allowed (each costs up to a line per 31 kHz per "
                                       "sample of every block)");
        }
        for (std::size_t i = 0; i < humps.size(); ++i) {
            noise.humps.push_back(read_hump(humps[i], where + ".humps[" + std::to_string(i) + "]"));
        }
    }
    // Short-circuit: cable_axis runs, and may fail, only when "axis" is present.
    const bool on_cable_axis =
        object.contains("axis") && cable_axis(object["axis"], where + ".axis");
    // A floor, broadcasts and humps always lie on the cable, so they need "offset_mhz" even
    // without "axis": "cable". Only the key's presence counts, so an offset of 0 satisfies it, as
    // the built-in phone-line device shows.
    const bool placed_on_cable = noise.floor || !noise.broadcasts.empty() || !noise.humps.empty();
    if ((placed_on_cable || on_cable_axis) && !object.contains("offset_mhz")) {
        fail(where,
             "needs \"offset_mhz\" (the band plan's frequency offset, 8 for hw_cfg 674) "
             "for \"floor\", \"broadcasts\", \"humps\" or \"axis\": \"cable\", which lie on "
             "the cable");
    }
    // Runs after all tones, combs and the offset are read. Moving it earlier would shift by the
    // default offset or miss entries read later.
    if (on_cable_axis) {
        place_on_cable(noise);
    }
    if (object.contains("clip")) {
        noise.clip = bool_value(object["clip"], where + ".clip");
    }
    if (object.contains("upper_bits")) {
        // Only bits 12 to 15 may be set: 0x3000 passes and 0x3001 fails.
        const auto bits = unsigned_value(object["upper_bits"], where + ".upper_bits", 0xFFFF);
        if ((bits & 0x0FFF) != 0) {
            fail(where + ".upper_bits", "may set bits 12..15 only (0x1000..0xF000)");
        }
        noise.upper_bits = static_cast<uint16_t>(bits);
    }
    if (object.contains("sign_extend")) {
        noise.sign_extend = bool_value(object["sign_extend"], where + ".sign_extend");
    }
    if (object.contains("words")) {
        const json& words = array_value(object["words"], where + ".words");
        for (const auto& word : words) {
            // Each word runs from 0 to 0xFFFF. Every message names the list rather than the index,
            // unlike the block lists.
            noise.words.push_back(
                static_cast<uint16_t>(entry_value(word, 0xFFFF, [&] { return where + ".words"; })));
        }
        if (noise.words.empty()) {
            fail(where + ".words", "holds no words");
        }
    }
    return noise;
}

// mac is required; age, when given, runs from 0 to 255.
IgmpEntry read_igmp_entry(const json& object, const std::string& where) {
    check_keys(object, where, {"mac", "age"});
    if (!object.contains("mac")) {
        fail(where, "needs \"mac\"");
    }
    IgmpEntry entry;
    entry.mac = mac_value(object["mac"], where + ".mac");
    if (object.contains("age")) {
        entry.age = static_cast<uint8_t>(unsigned_value(object["age"], where + ".age", 255));
    }
    return entry;
}

// second_mac defaults to mac. role_byte is applied after role, so {"role": "MASTER", "role_byte":
// 7} gives 7.
StationRecord read_station_record(const json& object, const std::string& where) {
    check_keys(object, where, {"mac", "second_mac", "role", "role_byte"});
    if (!object.contains("mac")) {
        fail(where, "needs \"mac\"");
    }
    StationRecord record;
    record.mac = mac_value(object["mac"], where + ".mac");
    record.second_mac = object.contains("second_mac")
                            ? mac_value(object["second_mac"], where + ".second_mac")
                            : record.mac;
    if (object.contains("role")) {
        record.role_byte = role_byte_of(object["role"], where + ".role");
    }
    if (object.contains("role_byte")) {
        record.role_byte =
            static_cast<uint8_t>(unsigned_value(object["role_byte"], where + ".role_byte", 255));
    }
    return record;
}

void read_version(Device& device, const json& value, const std::string& where) {
    const std::string text = string_value(value, where);
    std::size_t pos = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                fail(where, "\"" + text + "\" is not a version like 2.7.6");
            }
            ++pos;
        }
        unsigned number = 0;
        std::size_t digits = 0;
        // The 4-digit cap stops a long run early: in "1.2.12345" it reads 1234, which is over 255
        // and fails.
        while (pos < text.size() && digits < 4 &&
               std::isdigit(static_cast<unsigned char>(text[pos]))) {
            number = number * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || number > 255) {
            fail(where, "\"" + text + "\" is not a version like 2.7.6");
        }
        device.version[static_cast<std::size_t>(part)] = static_cast<uint8_t>(number);
    }
    if (pos != text.size()) {
        fail(where, "\"" + text + "\" is not a version like 2.7.6");
    }
}

// Missing fields are stored as 0, and marker defaults to 0xD0. The record is eight bytes in this
// order: fstart, fend, freq_offset, 0, factor high byte, factor low byte, mask, 0. Factor 6016
// (0x1780) is stored as 0x17 then 0x80.
void read_calibration(Device& device, const json& object, const std::string& where) {
    check_keys(object, where, {"fstart", "fend", "freq_offset", "factor", "mask", "marker"});
    auto field = [&](const char* key, uint64_t max) -> uint64_t {
        return object.contains(key) ? unsigned_value(object[key], where + "." + key, max) : 0;
    };
    const auto factor = static_cast<uint16_t>(field("factor", 0xFFFF));
    const uint8_t marker =
        object.contains("marker") ? static_cast<uint8_t>(field("marker", 0xFF)) : 0xD0;
    put_bytes(device, kCalibrationMarker, {marker});
    put_bytes(
        device, kCalibrationRecord,
        {static_cast<uint8_t>(field("fstart", 0xFF)), static_cast<uint8_t>(field("fend", 0xFF)),
         static_cast<uint8_t>(field("freq_offset", 0xFF)), 0, static_cast<uint8_t>(factor >> 8),
         static_cast<uint8_t>(factor & 0xFF), static_cast<uint8_t>(field("mask", 0xFF)), 0});
}

// mac is required and must be unique, which read_network checks. Memory is filled in a fixed order
// (hw_cfg, the role word, registration, calibration, then "memory"), so a later step overrides an
// earlier one at the same address.
Device read_device(const json& object, const std::string& where) {
    check_keys(object, where,
               {"mac", "local", "interface", "in_table", "second_mac", "role", "role_byte",
                "version", "chip_id", "hw_cfg", "registered", "calibration", "memory", "noise",
                "rx_pending", "rx_per_capture", "stations", "igmp", "igmp_capacity"});
    if (!object.contains("mac")) {
        fail(where, "needs \"mac\"");
    }
    Device device;
    device.mac = mac_value(object["mac"], where + ".mac");
    // second_mac defaults to mac unless it is given.
    device.second_mac = device.mac;
    if (object.contains("local")) {
        device.local = bool_value(object["local"], where + ".local");
    }
    if (object.contains("interface")) {
        device.interface = ipv4_value(object["interface"], where + ".interface");
    }
    if (object.contains("in_table")) {
        device.in_table = bool_value(object["in_table"], where + ".in_table");
    }
    if (object.contains("second_mac")) {
        device.second_mac = mac_value(object["second_mac"], where + ".second_mac");
    }
    // ep changes only through "role"; "role_byte" alone leaves the role word written as for an EP,
    // even for role_byte 1.
    bool ep = true;
    if (object.contains("role")) {
        device.role_byte = role_byte_of(object["role"], where + ".role");
        ep = device.role_byte != 1;
    }
    if (object.contains("role_byte")) {
        device.role_byte =
            static_cast<uint8_t>(unsigned_value(object["role_byte"], where + ".role_byte", 255));
    }
    if (object.contains("version")) {
        read_version(device, object["version"], where + ".version");
    }
    // chip_id must be read before hw_cfg, because hw_cfg chooses its address by version[3]; with
    // chip_id 0 the word goes to kHwWordChip0.
    if (object.contains("chip_id")) {
        device.version[3] =
            static_cast<uint8_t>(unsigned_value(object["chip_id"], where + ".chip_id", 255));
    }
    // Memory the tools read, from the friendly keys; "memory" can override any byte.
    if (object.contains("hw_cfg")) {
        const auto hw_cfg = unsigned_value(object["hw_cfg"], where + ".hw_cfg", 0xFFF);
        const uint32_t address = device.version[3] == 0 ? kHwWordChip0 : kHwWordChip12;
        // hw_cfg is at most 0xFFF, so shifting it left 4 bits still fits 16 bits: 674 (0x2A2)
        // becomes 0x2A20, stored low byte first as 0x20, 0x2A.
        const auto word = static_cast<uint16_t>(hw_cfg << 4);
        put_bytes(device, address,
                  {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
    }
    // Written for every device: 0x00 then 0x02 for an EP, or 0x00 then 0x00 for a MASTER.
    put_bytes(device, kRoleWord, {0x00, static_cast<uint8_t>(ep ? 0x02 : 0x00)});
    bool registered = true;
    if (object.contains("registered")) {
        registered = bool_value(object["registered"], where + ".registered");
    }
    // registered defaults to true, which gives the bytes 00 00 01 00.
    put_bytes(device, kRegistrationWord,
              {0x00, 0x00, static_cast<uint8_t>(registered ? 1 : 0), 0x00});
    if (object.contains("calibration")) {
        read_calibration(device, object["calibration"], where + ".calibration");
    }
    if (object.contains("memory")) {
        const json& memory = object["memory"];
        if (!memory.is_object()) {
            fail(where + ".memory", "must be an object of address: bytes");
        }
        for (const auto& item : memory.items()) {
            const std::string at = where + ".memory." + item.key();
            // Each key is read like any numeric text, so "0xE04808" and "14698504" name the same
            // address.
            const auto address = unsigned_value(json(item.key()), at, UINT32_MAX);
            const auto bytes = bytes_value(item.value(), at);
            // Done in 64 bits: address 0xFFFFFFFF with two bytes ends at 0x100000000, which is
            // past UINT32_MAX, and fails.
            if (address + bytes.size() - 1 > UINT32_MAX) {
                fail(at, "runs past the end of the address space");
            }
            put_bytes(device, static_cast<uint32_t>(address), bytes);
        }
    }
    if (object.contains("noise")) {
        device.noise = read_noise(object["noise"], where + ".noise");
    }
    if (object.contains("rx_pending")) {
        device.rx_pending = static_cast<uint32_t>(
            unsigned_value(object["rx_pending"], where + ".rx_pending", 1000000));
    }
    // rx_per_capture is the number of frames each noise capture adds to rx_pending, from 0 to
    // 1000.
    if (object.contains("rx_per_capture")) {
        device.rx_per_capture = static_cast<uint32_t>(
            unsigned_value(object["rx_per_capture"], where + ".rx_per_capture", 1000));
    }
    if (object.contains("stations")) {
        const json& stations = array_value(object["stations"], where + ".stations");
        std::vector<StationRecord> records;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            records.push_back(
                read_station_record(stations[i], where + ".stations[" + std::to_string(i) + "]"));
        }
        // An empty list is kept as given, and read_station_table then answers with an empty table
        // instead of scanning.
        device.stations = std::move(records);
    }
    if (object.contains("igmp_capacity")) {
        device.igmp_capacity = static_cast<uint32_t>(
            unsigned_value(object["igmp_capacity"], where + ".igmp_capacity", 4096));
    }
    if (object.contains("igmp")) {
        const json& igmp = array_value(object["igmp"], where + ".igmp");
        for (std::size_t i = 0; i < igmp.size(); ++i) {
            device.igmp.push_back(
                read_igmp_entry(igmp[i], where + ".igmp[" + std::to_string(i) + "]"));
        }
        // Compared after both keys are read, whatever order they take in the text.
        if (device.igmp.size() > device.igmp_capacity) {
            fail(where + ".igmp", "holds more entries than igmp_capacity");
        }
    }
    return device;
}

// Built once on first use. A fault's "op" must match one of these names exactly.
const std::set<std::string>& operation_names() {
    static const std::set<std::string> names = {"NIC_get_adapters",
                                                "CM_connect",
                                                "CM_disconnect",
                                                "MGMT_query_device_address_ex",
                                                "MGMT_get_stations",
                                                "MGMT_get_version_info",
                                                "IO_read_mem",
                                                "ETH_rx",
                                                "CERT_enable_noise_measure",
                                                "CERT_start_noise_sampling",
                                                "CERT_get_noise_sampling",
                                                "CERT_disable_cert",
                                                "MCAST_get_igmp",
                                                "MCAST_insert_item",
                                                "MCAST_delete_item"};
    return names;
}

// op is required and must be a known operation. A fault with no statuses, no nonzero "always", no
// nonzero delay and no action does nothing, so it is refused; "always": 0 counts as not given.
Fault read_fault(const json& object, const std::string& where) {
    check_keys(object, where,
               {"op", "device", "skip", "statuses", "always", "answer_only", "delay_ms", "action"});
    Fault fault;
    if (!object.contains("op")) {
        fail(where, "needs \"op\"");
    }
    fault.op = string_value(object["op"], where + ".op");
    if (operation_names().count(fault.op) == 0) {
        fail(where + ".op", "\"" + fault.op + "\" is not a linkapi operation");
    }
    if (object.contains("device")) {
        fault.device = mac_value(object["device"], where + ".device");
    }
    if (object.contains("skip")) {
        fault.skip =
            static_cast<uint32_t>(unsigned_value(object["skip"], where + ".skip", UINT32_MAX));
    }
    if (object.contains("statuses")) {
        for (const auto& status : array_value(object["statuses"], where + ".statuses")) {
            fault.statuses.push_back(static_cast<uint32_t>(
                entry_value(status, UINT32_MAX, [&] { return where + ".statuses"; })));
        }
    }
    if (object.contains("always")) {
        fault.always =
            static_cast<uint32_t>(unsigned_value(object["always"], where + ".always", UINT32_MAX));
    }
    if (object.contains("answer_only")) {
        fault.answer_only = bool_value(object["answer_only"], where + ".answer_only");
    }
    if (object.contains("delay_ms")) {
        // a call is never held longer than a signal may wait
        fault.delay_ms = static_cast<uint32_t>(
            unsigned_value(object["delay_ms"], where + ".delay_ms", kLongestDelayMs));
    }
    if (object.contains("action")) {
        fault.action = string_value(object["action"], where + ".action");
        if (fault.action != "clear_igmp") {
            fail(where + ".action", "the only action is \"clear_igmp\"");
        }
    }
    if (fault.statuses.empty() && !fault.always && fault.delay_ms == 0 && fault.action.empty()) {
        fail(where, "needs \"statuses\", \"always\", \"delay_ms\" or \"action\"");
    }
    return fault;
}

// Every top-level key is optional, so "{}" reads as a network with no adapters, devices or faults.
Network read_network(const json& root) {
    check_keys(root, "description", {"adapters", "adapters_status", "devices", "faults"});
    Network network;
    if (root.contains("adapters")) {
        const json& adapters = array_value(root["adapters"], "adapters");
        for (std::size_t i = 0; i < adapters.size(); ++i) {
            network.adapters.push_back(
                ipv4_value(adapters[i], "adapters[" + std::to_string(i) + "]"));
        }
    }
    if (root.contains("adapters_status")) {
        network.adapters_status = static_cast<uint32_t>(
            unsigned_value(root["adapters_status"], "adapters_status", UINT32_MAX));
    }
    if (root.contains("devices")) {
        const json& devices = array_value(root["devices"], "devices");
        // A duplicate is detected only after its device has been read in full, so an error inside
        // that device is reported first.
        std::set<Mac> seen;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const std::string at = "devices[" + std::to_string(i) + "]";
            Device device = read_device(devices[i], at);
            if (!seen.insert(device.mac).second) {
                fail(at + ".mac", "the MAC address " + mac_to_text(device.mac) + " is used twice");
            }
            network.devices.push_back(std::move(device));
        }
    }
    if (root.contains("faults")) {
        const json& faults = array_value(root["faults"], "faults");
        for (std::size_t i = 0; i < faults.size(); ++i) {
            network.faults.push_back(read_fault(faults[i], "faults[" + std::to_string(i) + "]"));
        }
    }
    return network;
}

// With the limit 1 << 20 the message reads "larger than 1048576 bytes (1 MiB)".
std::string too_large() {
    return "larger than " + std::to_string(kLargestDescriptionBytes) + " bytes (" +
           std::to_string(kLargestDescriptionBytes >> 20) +
           " MiB), the most a description may hold";
}

}  // namespace

// Six groups of 1 or 2 hex digits, each separated by ':' or '-', and the two may be mixed:
// "0:e:5c-0:0:1" is accepted. Upper and lower case are both taken, and nothing may follow the last
// group.
std::optional<Mac> mac_from_text(std::string_view text) {
    Mac mac{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0) {
            if (pos >= text.size() || (text[pos] != ':' && text[pos] != '-')) {
                return std::nullopt;
            }
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && digits < 2 &&
               std::isxdigit(static_cast<unsigned char>(text[pos]))) {
            const char c = text[pos];
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                           ? c - '0'
                                                           : (std::tolower(c) - 'a' + 10));
            ++pos;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        mac[i] = static_cast<uint8_t>(value);
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return mac;
}

std::optional<uint32_t> ipv4_from_text(std::string_view text) {
    uint32_t ip = 0;
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return std::nullopt;
            }
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && digits < 3 &&
               std::isdigit(static_cast<unsigned char>(text[pos]))) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || value > 255) {
            return std::nullopt;
        }
        ip |= value << (8 * i);  // first number in the first byte in memory
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return ip;
}

// Always lower case and colon-separated, so "00-0E-5C-00-00-01" comes back as "00:0e:5c:00:00:01".
std::string mac_to_text(const Mac& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string ipv4_to_text(uint32_t ip) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF,
                  ip >> 24);
    return text;
}

// The result holds either a network or an error message. The size is checked before parsing, so an
// oversized text is never parsed.
DescriptionResult read_description(std::string_view text, const std::string& source) {
    DescriptionResult result;
    if (text.size() > kLargestDescriptionBytes) {
        result.error = source + ": " + too_large();
        return result;
    }
    json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                            /*ignore_comments=*/true);
    if (root.is_discarded()) {
        // parse again with exceptions for the position of the error
        try {
            // This second parse exists only to get the library's message, which gives the position
            // of the error.
            const json again = json::parse(text.begin(), text.end(), nullptr, true, true);
        } catch (const json::exception& error) {
            result.error = source + ": not valid JSON: " + error.what();
            return result;
        }
        // Reached only if the second parse unexpectedly succeeds.
        result.error = source + ": not valid JSON";
        return result;
    }
    // Reader errors and any other std::exception raised while reading (such as a JSON type error)
    // both become a message prefixed with the source.
    try {
        Network network = read_network(root);
        network.source = source;
        result.network = std::move(network);
    } catch (const DescriptionError& error) {
        result.error = source + ": " + error.what();
    } catch (const std::exception& error) {
        result.error = source + ": " + error.what();
    }
    return result;
}

DescriptionResult read_description_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {std::nullopt, path + ": cannot be opened"};
    }
    // no more than one byte beyond the largest description is read
    std::string text(kLargestDescriptionBytes + 1, '\0');
    // Asks for one byte more than the limit, so a file that is too large reads as limit + 1 bytes
    // and read_description refuses it without reading the rest.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Only bad() counts: reaching end of file before filling the buffer sets eofbit and failbit,
    // which is the normal case.
    if (in.bad()) {
        return {std::nullopt, path + ": cannot be read"};
    }
    // gcount is the number of bytes actually read, so the text shrinks to the file's real length.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return read_description(text, path);
}

DescriptionResult read_builtin_description() {
    // "built-in" is the source name that appears in front of every message about this description.
    return read_description(builtin_network_json(), "built-in");
}

}  // namespace linkapi_sim
