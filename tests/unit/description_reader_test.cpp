/*
 * Tests read_description, which turns a JSON network description and a source name into a
 * DescriptionResult holding either a network or an error message. A parameterized suite feeds
 * malformed texts and checks that each error names the source and the path of the bad value.
 * Further tests cover the size and cost limits from description_limits.h, how friendly device keys
 * fill device memory bytes, and how the noise sections become tones, bursts and combs with their
 * presence rules. The last tests check that the built-in network reads and equals its shipped JSON
 * copy.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "description_limits.h"
#include "description_reader.h"

namespace {

using ::testing::HasSubstr;
using namespace linkapi_sim;

// One malformed description and a substring its error must contain; named_by also turns the
// problem text into the test case's name.
struct BadCase {
    const char* text;
    const char* problem;
};

class BadDescription : public ::testing::TestWithParam<BadCase> {};

// Every failure must leave network empty and start the error with the source name and a colon. The
// text is streamed on failure to show which input was let through.
TEST_P(BadDescription, NamesTheSourceAndTheProblem) {
    const DescriptionResult result = read_description(GetParam().text, "net.json");
    EXPECT_FALSE(result.network);
    EXPECT_THAT(result.error, HasSubstr("net.json: "));
    EXPECT_THAT(result.error, HasSubstr(GetParam().problem)) << GetParam().text;
}

// The cases go through each nesting level: top-level shape, adapters, device fields, memory keys
// and values, tones, bursts, combs and faults. Paths use zero-based list indexes, so the second
// blocks entry is blocks[1]. Comb counts of 600 and 401 are each allowed alone, but together they
// make 1001 lines, one over the 1000-line total.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDescription,
    ::testing::Values(
        BadCase{"{", "not valid JSON"}, BadCase{"[]", "description: must be an object"},
        BadCase{R"({"adapter": []})", "unknown key \"adapter\""},
        BadCase{R"({"adapters": ["1.2.3"]})", "adapters[0]: \"1.2.3\" is not an IPv4 address"},
        BadCase{R"({"adapters": ["1.2.3.256"]})", "is not an IPv4 address"},
        BadCase{R"({"devices": [{"local": true}]})", "devices[0]: needs \"mac\""},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44"}]})", "is not a MAC address"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55"}, {"mac": "00:11:22:33:44:55"}]})",
                "is used twice"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "chip_id": -1}]})",
                "devices[0].chip_id: must be a non-negative whole number"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "chip_id": 256}]})",
                "must not exceed 255"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "version": "2.7"}]})",
                "is not a version like 2.7.6"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "version": "2.7.6.1"}]})",
                "is not a version like 2.7.6"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "role": "BOSS"}]})",
                "must be \"MASTER\" or \"EP\""},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "memory": {"0xZZ": "01"}}]})",
                "is not a number"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "memory": {"0x10": "1G"}}]})",
                "is not a number"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "noise": {"upper_bits": 1}}]})",
                "may set bits 12..15 only"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55", "noise": {"sigma": -1}}]})",
                "must not be negative"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"tones": [{"mhz": 1, "duty": 0.5, "blocks": [1]}]}}]})",
                "noise.tones[0]: give \"duty\" or \"blocks\", not both"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"tones": [{"mhz": 1, "duty": 1.5}]}}]})",
                "noise.tones[0].duty: must be from 0 to 1"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"tones": [{"mhz": 1, "duty": -0.1}]}}]})",
                "noise.tones[0].duty: must be from 0 to 1"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"tones": [{"mhz": 1, "duty": "0.3"}]}}]})",
                "noise.tones[0].duty: must be a number"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"tones": [{"mhz": 1, "blocks": [0, -5]}]}}]})",
                "noise.tones[0].blocks[1]: must be a non-negative whole number"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"tones": [{"mhz": 1, "blocks": [2.5]}]}}]})",
                "noise.tones[0].blocks[0]: must be a non-negative whole number"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"tones": [{"mhz": 1, "blocks": 3}]}}]})",
                "noise.tones[0].blocks: must be a list"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"tones": [{"mhz": 1, "dutty": 0.3}]}}]})",
                "noise.tones[0]: unknown key \"dutty\""},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"bursts": [{"blocks": [1]}]}}]})",
                "noise.bursts[0]: needs \"sigma\""},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"bursts": [{"sigma": -3}]}}]})",
                "noise.bursts[0].sigma: must not be negative"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"bursts": [{"sigma": 3, "amplitude": 4}]}}]})",
                "noise.bursts[0]: unknown key \"amplitude\""},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"bursts": {"sigma": 3}}}]})",
                "noise.bursts: must be a list"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"bursts": [{"sigma": 3, "duty": 2}]}}]})",
                "noise.bursts[0].duty: must be from 0 to 1"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"count": 3}]}}]})",
                "noise.combs[0]: needs \"fundamental_mhz\""},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"fundamental_mhz": 0}]}}]})",
                "noise.combs[0].fundamental_mhz: must be greater than 0"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"fundamental_mhz": -0.25}]}}]})",
                "noise.combs[0].fundamental_mhz: must be greater than 0"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"fundamental_mhz": 0.25, "count": 0}]}}]})",
                "noise.combs[0].count: must be from 1 to 1000"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"fundamental_mhz": 0.25, "count": 1001}]}}]})",
                "noise.combs[0].count: must not exceed 1000"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"fundamental_mhz": 0.25, "first": 0}]}}]})",
                "noise.combs[0].first: must be at least 1"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"fundamental_mhz": 0.25, "slope": -2}]}}]})",
                "noise.combs[0]: unknown key \"slope\""},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"fundamental_mhz": 0.25, "duty": 0.1, "blocks": []}]}}]})",
                "noise.combs[0]: give \"duty\" or \"blocks\", not both"},
        BadCase{R"({"devices": [{"mac": "00:11:22:33:44:55",
                    "noise": {"combs": [{"fundamental_mhz": 0.25, "count": 600},
                                        {"fundamental_mhz": 0.5, "count": 401}]}}]})",
                "noise.combs: hold more than 1000 lines in all"},
        BadCase{R"({"faults": [{"op": "CM_open", "always": 1}]})",
                "\"CM_open\" is not a linkapi operation"},
        BadCase{R"({"faults": [{"op": "CM_connect"}]})", "needs \"statuses\""},
        BadCase{R"({"faults": [{"op": "CM_connect", "delay_ms": 1001}]})",
                "faults[0].delay_ms: must not exceed 1000"},
        BadCase{R"({"faults": [{"op": "CM_connect", "action": "explode"}]})",
                "the only action is"}),
    named_by([](const BadCase& c) { return c.problem; }));

// A device with count tones: each as tone gives it.
std::string with_tones(std::size_t count, const std::string& tone) {
    // Builds one device whose noise.tones list holds count copies of tone. A count of 0 gives an
    // empty list.
    std::string text = R"({"devices": [{"mac": "00:11:22:33:44:55", "noise": {"tones": [)";
    for (std::size_t t = 0; t < count; ++t) {
        // The comma goes before every tone but the first, so the list never ends in a trailing
        // comma.
        text += (t > 0 ? "," : "") + tone;
    }
    // Closes, in order, the tones list, noise, the device, the devices list and the outer object.
    return text + "]}}]}";
}

// What one block or the reading may cost is bounded: every tone and comb
// line costs a cosine per sample, the reading goes over every byte.
TEST(Description, WhatADescriptionMayCostIsLimited) {
    struct Case {
        std::string text;
        // A nullptr problem means the text must read. Otherwise the error must contain this text.
        const char* problem;  // nullptr: read
    };
    // Serves as the accepted case at every limit and as the base for the case one byte too large.
    const std::string most_costly = most_costly_description();
    // Each "{}" tone costs 3 bytes with its comma, so 250000 of them stay under 1 MiB and are
    // stopped by the tone count, not the size. The last case pads with spaces to
    // kLargestDescriptionBytes + 1, so whitespace alone pushes a description over the byte limit.
    for (const Case& c : std::vector<Case>{
             {with_tones(kMostTones, R"({"mhz": 13.56, "amplitude": 40, "duty": 0.3})"), nullptr},
             {with_tones(kMostTones + 1, R"({"mhz": 13.56, "amplitude": 40, "duty": 0.3})"),
              "net.json: devices[0].noise.tones: holds 1001 tones; at most 1000 are allowed (each "
              "costs a cosine per sample of every block)"},
             // as tightly as tones can be written (every key has a default)
             {with_tones(250000, "{}"), "devices[0].noise.tones: holds 250000 tones; at most 1000"},
             {most_costly, nullptr},
             {most_costly + std::string(kLargestDescriptionBytes + 1 - most_costly.size(), ' '),
              "net.json: larger than 1048576 bytes (1 MiB), the most a description may hold"}}) {
        const DescriptionResult result = read_description(c.text, "net.json");
        if (c.problem == nullptr) {
            EXPECT_TRUE(result.network) << result.error;
        } else {
            EXPECT_FALSE(result.network);
            EXPECT_THAT(result.error, HasSubstr(c.problem));
        }
    }
    // the most costly description is as large as allowed and at every limit
    EXPECT_LE(most_costly.size(), kLargestDescriptionBytes);
    // Together with the check above, the size must fall in (limit - 16, limit], so the most costly
    // text uses nearly all of the allowed bytes.
    EXPECT_GT(most_costly.size(), kLargestDescriptionBytes - 16);
    const DescriptionResult result = read_description(most_costly, "net.json");
    ASSERT_TRUE(result.network);
    // The second device carries the noise at the limits. at() throws if there are fewer than two
    // devices.
    const NoiseModel& noise = result.network->devices.at(1).noise;
    EXPECT_EQ(noise.tones.size(), kMostTones);
    ASSERT_EQ(noise.combs.size(), 1u);
    EXPECT_EQ(noise.combs[0].count, kMostCombLines);
    EXPECT_EQ(result.network->devices.at(1).version[3], 2);
}

TEST(Description, FriendlyKeysFillTheDeviceMemory) {
    // The text holds a // comment and a MAC written with dashes, and both must be accepted.
    const auto result = read_description(R"({
        // comments are allowed
        "devices": [{"mac": "00-11-22-33-44-55", "version": "3.1.0", "chip_id": 0,
                     "hw_cfg": 674, "registered": false, "role": "MASTER",
                     "calibration": {"fstart": 12, "fend": 44, "freq_offset": 8,
                                     "factor": 6016, "mask": 150},
                     "memory": {"0x800020C4": [7]}}]})",
                                         "net.json");
    ASSERT_TRUE(result.network) << result.error;
    const Device& d = result.network->devices[0];
    // A three-part version leaves the fourth byte 0.
    EXPECT_EQ(d.version, (std::array<uint8_t, 4>{3, 1, 0, 0}));
    // hw_cfg 674 shifted left by 4 is 10784, which is 0x2A20. It is stored little-endian, so 0x20
    // is at the lower address and 0x2A is at the next one.
    EXPECT_EQ(d.memory.at(0xE04A48), 0x20);  // 674 << 4 = 0x2A20, little-endian
    EXPECT_EQ(d.memory.at(0xE04A49), 0x2A);
    EXPECT_EQ(d.memory.at(0x800020BA), 0);  // not registered
    EXPECT_EQ(d.memory.at(0xE00281), 0);    // MASTER: bit 9 clear
    EXPECT_EQ(d.role_byte, 1);
    EXPECT_EQ(d.memory.at(0x80002048), 0xD0);
    // fstart 12, fend 44 and freq_offset 8 come first. factor 6016 is 0x1780 and appears as 0x17,
    // 0x80 after a zero byte, and mask 150 ends the 7-byte record.
    const uint8_t record[] = {12, 44, 8, 0, 0x17, 0x80, 150};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(d.memory.at(0x800020BD + i), record[i]) << i;
    }
    // 0x800020C4 is 0x800020BD + 7, the byte just past the calibration record, and it holds the
    // value from the memory key.
    EXPECT_EQ(d.memory.at(0x800020C4), 7);  // memory is applied last
}

TEST(Description, NoiseKeysOfIntermittentImpulsiveAndCombInterferers) {
    const auto result = read_description(R"({"devices": [{"mac": "00:11:22:33:44:55",
        "noise": {"seed": 7, "sigma": 9,
                  "tones": [{"mhz": 1.5, "amplitude": 30},
                            {"mhz": 2.5, "amplitude": 20, "duty": 0.3},
                            {"mhz": 3.5, "amplitude": 10, "blocks": [0, 5, "0x9"]}],
                  "bursts": [{"blocks": [3, 17], "sigma": 400}, {"duty": 0.1, "sigma": 200}],
                  "combs": [{"fundamental_mhz": 0.25, "first": 49, "count": 5,
                             "amplitude": 40, "slope_db": -2, "duty": 0.5},
                            {"fundamental_mhz": 0.5}]}}]})",
                                         "net.json");
    ASSERT_TRUE(result.network) << result.error;
    const NoiseModel& noise = result.network->devices[0].noise;
    ASSERT_EQ(noise.tones.size(), 3u);
    // A tone that gives neither duty nor blocks gets a default-constructed Presence.
    EXPECT_EQ(noise.tones[0].presence, Presence{});
    EXPECT_EQ(noise.tones[1].presence.duty, 0.3);
    EXPECT_FALSE(noise.tones[1].presence.blocks);
    // Block numbers may be written as hex strings, so "0x9" becomes 9.
    EXPECT_EQ(noise.tones[2].presence.blocks, (std::vector<uint64_t>{0, 5, 9}));
    ASSERT_EQ(noise.bursts.size(), 2u);
    EXPECT_EQ(noise.bursts[0].sigma, 400);
    EXPECT_EQ(noise.bursts[0].presence.blocks, (std::vector<uint64_t>{3, 17}));
    EXPECT_EQ(noise.bursts[1].presence.duty, 0.1);
    ASSERT_EQ(noise.combs.size(), 2u);
    // The Comb fields in order are fundamental_mhz, first, count, amplitude, slope_db, then
    // presence as {duty, blocks}.
    EXPECT_EQ(noise.combs[0], (Comb{0.25, 49, 5, 40, -2, {0.5, std::nullopt}}));
    // With only fundamental_mhz given, the comb gets first 1, count 1, amplitude 0, slope 0 and an
    // empty presence.
    EXPECT_EQ(noise.combs[1], (Comb{0.5, 1, 1, 0, 0, {}}));  // the defaults
}

TEST(Description, BuiltInNetworkReads) {
    const auto result = read_builtin_description();
    ASSERT_TRUE(result.network) << result.error;
    EXPECT_EQ(result.network->adapters.size(), 2u);
    std::vector<std::string> macs;
    for (const Device& device : result.network->devices) {
        macs.push_back(mac_to_text(device.mac));
    }
    // the phone-line station measured second, so that the last one measured
    // (whose mask and band the network pictures draw) is a coax station
    EXPECT_THAT(
        macs, ::testing::ElementsAre("00:0e:5c:00:00:01", "00:0e:5c:00:00:25", "00:0e:5c:00:00:10",
                                     "00:0e:5c:00:00:21", "00:0e:5c:00:00:22", "00:0e:5c:00:00:23",
                                     "00:0e:5c:00:00:24"));
    // The first device in the list is the local one.
    EXPECT_TRUE(result.network->devices[0].local);
}

// docs/builtin-network.json is the built-in network for users to copy: the
// two must describe the same network, whichever of them is edited.
TEST(Description, ShippedCopyOfTheBuiltInNetworkIsTheSame) {
    const auto builtin = read_builtin_description();
    ASSERT_TRUE(builtin.network) << builtin.error;
    auto shipped = read_description_file(BUILTIN_NETWORK_COPY);
    ASSERT_TRUE(shipped.network) << shipped.error;
    // The two texts come from different sources, so source is copied over and only the network
    // contents are compared.
    shipped.network->source = builtin.network->source;
    EXPECT_TRUE(*shipped.network == *builtin.network)
        << BUILTIN_NETWORK_COPY << " and linkapi/sim/builtin_network.cpp differ";
    // and the comparison sees a change of one value deep inside
    shipped.network->devices.back().noise.bursts.at(0).presence.duty += 0.01;
    EXPECT_FALSE(*shipped.network == *builtin.network);
}

}  // namespace
