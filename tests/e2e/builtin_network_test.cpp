// The simulator's built-in network, measured with the real tools: every
// station shows what docs/simulator.md says it does, in hushreport's
// verdicts and interferers and, block by block, in the samples files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "tool_test.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr double kLine = 0.0625;        // spacing of the spectrum lines, MHz
constexpr double kBroadcaster = 21.56;  // 13 m broadcast band, on the plotted axis
constexpr double kAmateur = 28.4;       // 10 m amateur band
constexpr double kOffset = 8;           // hw_cfg 674

class BuiltInNetwork : public ToolTest, public ::testing::WithParamInterface<int> {
protected:
    // hushmeter -n over the built-in network (no description named), then
    // hushreport --json on what it wrote.
    json measure_and_report_document() {
        const ToolRun run = hushmeter({"-n", "-p", "-R", std::to_string(GetParam())});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const ToolRun report = ToolTest::run(HUSHREPORT_PATH, {"--json", "."});
        EXPECT_EQ(report.exit_code, 1) << report.err;  // stations fail
        return json::parse(report.out);
    }

    // The records of a report by MAC.
    static std::map<std::string, json> records_of(const json& doc) {
        std::map<std::string, json> records;
        for (const json& record : doc["records"]) {
            records[record["mac"].get<std::string>()] = record;
        }
        return records;
    }

    std::map<std::string, json> measure_and_report() {
        return records_of(measure_and_report_document());
    }

    // The samples of the file, one vector per block.
    std::vector<std::vector<double>> blocks_of(const std::string& name, std::size_t size) const {
        std::ifstream in(dir_ / name);
        std::string line;
        std::getline(in, line);  // header
        std::vector<std::vector<double>> blocks;
        std::vector<double> block;
        while (std::getline(in, line)) {
            block.push_back(std::stod(line));
            if (block.size() == size) {
                blocks.push_back(std::move(block));
                block.clear();
            }
        }
        EXPECT_TRUE(block.empty()) << name << " ends inside a block";
        return blocks;
    }
};

// MHz of a record's interferers.
std::vector<double> interferers_of(const json& record, bool above_mask_only = false) {
    std::vector<double> mhz;
    for (const json& interferer : record["interferers"]) {
        if (!above_mask_only || interferer["above_mask"].get<bool>()) {
            mhz.push_back(interferer["mhz"].get<double>());
        }
    }
    return mhz;
}

MATCHER_P(NearMhz, mhz, "") {
    return std::abs(arg - mhz) <= kLine;
}

TEST_P(BuiltInNetwork, EveryStationShowsItsKindOfNoise) {
    std::map<std::string, json> r = measure_and_report();
    ASSERT_EQ(r.size(), 7u);
    using ::testing::Contains;
    using ::testing::IsEmpty;
    using ::testing::Not;
    using ::testing::SizeIs;

    // marginal: the broadcaster, under the mask but within 3 dB of it
    const json& marginal = r["00:0e:5c:00:00:01"];
    EXPECT_EQ(marginal["verdict"], "MARGINAL");
    EXPECT_THAT(interferers_of(marginal), Contains(NearMhz(kBroadcaster)));
    EXPECT_THAT(interferers_of(marginal, true), IsEmpty());

    // ingress: the broadcaster far over the mask, and carriers of the 31 m
    // broadcast band (9.4-9.9 MHz)
    const json& ingress = r["00:0e:5c:00:00:10"];
    EXPECT_EQ(ingress["verdict"], "FAIL");
    const std::vector<double> ingress_lines = interferers_of(ingress, true);
    EXPECT_THAT(ingress_lines, Contains(NearMhz(kBroadcaster)));
    EXPECT_GE(ingress_lines.size(), 2u);
    for (const json& interferer : ingress["interferers"]) {
        const double mhz = interferer["mhz"];
        if (std::abs(mhz - kBroadcaster) > kLine) {
            EXPECT_TRUE(mhz >= 9.4 - kLine && mhz <= 9.9 + kLine) << mhz;
            EXPECT_EQ(interferer["radio_band"], "31 m broadcast") << mhz;
        }
    }
    EXPECT_LT(ingress["margin_db"].get<double>(), -20);

    // a local comb: five lines 0.5 MHz apart, all over the mask
    const json& comb = r["00:0e:5c:00:00:21"];
    EXPECT_EQ(comb["verdict"], "FAIL");
    const std::vector<double> lines = interferers_of(comb, true);
    EXPECT_THAT(lines, SizeIs(5));
    for (const double mhz : {22.5, 23.0, 23.5, 24.0, 24.5}) {
        EXPECT_THAT(lines, Contains(NearMhz(mhz)));
    }

    // clean
    const json& clean = r["00:0e:5c:00:00:22"];
    EXPECT_EQ(clean["verdict"], "PASS");
    EXPECT_THAT(clean["interferers"], IsEmpty());
    EXPECT_GE(clean["margin_db"].get<double>(), 3);

    // intermittent amateur over the mask, the broadcaster under it
    const json& amateur = r["00:0e:5c:00:00:23"];
    EXPECT_EQ(amateur["verdict"], "FAIL");
    EXPECT_THAT(interferers_of(amateur, true), ::testing::ElementsAre(NearMhz(kAmateur)));
    EXPECT_THAT(interferers_of(amateur), Contains(NearMhz(kBroadcaster)));

    // impulsive, but the average passes
    const json& impulsive = r["00:0e:5c:00:00:24"];
    EXPECT_EQ(impulsive["verdict"], "PASS");
    EXPECT_THAT(impulsive["interferers"], IsEmpty());

    // on the phone line: medium-wave broadcast over the mask, and a hump of
    // power-line or DSL noise over it at 4-7 MHz, a wideband region
    const json& phone = r["00:0e:5c:00:00:25"];
    EXPECT_EQ(phone["verdict"], "FAIL");
    EXPECT_EQ(phone["band_start_mhz"], 0);
    const std::vector<double> phone_lines = interferers_of(phone, true);
    EXPECT_THAT(phone_lines, Not(IsEmpty()));
    for (const json& interferer : phone["interferers"]) {
        if (interferer["above_mask"] == true) {
            EXPECT_EQ(interferer["radio_band"], "medium-wave broadcast") << interferer.dump();
        }
    }
    bool hump = false;
    for (const json& region : phone["wideband"]) {
        hump = hump || (std::abs(region["from_mhz"].get<double>() - 4) <= 0.25 &&
                        std::abs(region["to_mhz"].get<double>() - 7) <= 0.25);
    }
    EXPECT_TRUE(hump) << phone["wideband"].dump();

    // every converter has a small offset: never an interferer, never a note
    for (const auto& [mac, record] : r) {
        EXPECT_EQ(record["converter_offset"]["large"], false) << mac;
        EXPECT_GT(record["converter_offset"]["lsb"].get<double>(), 0.5) << mac;
        for (const json& interferer : record["interferers"]) {
            EXPECT_GT(interferer["mhz"].get<double>() - record["offset_mhz"].get<double>(),
                      2 * kLine)
                << mac;
        }
    }

    // the broadcaster is common to exactly three stations
    int with_broadcaster = 0;
    for (const auto& [mac, record] : r) {
        with_broadcaster +=
            ::testing::Matches(Contains(NearMhz(kBroadcaster)))(interferers_of(record)) ? 1 : 0;
    }
    EXPECT_EQ(with_broadcaster, 3);
}

// The interferer of a record near mhz (null when there is none).
json interferer_near(const json& record, double mhz) {
    for (const json& interferer : record["interferers"]) {
        if (std::abs(interferer["mhz"].get<double>() - mhz) <= kLine) {
            return interferer;
        }
    }
    return nullptr;
}

TEST_P(BuiltInNetwork, ReportClassesTheNoiseOfEveryStation) {
    const json doc = measure_and_report_document();
    std::map<std::string, json> r = records_of(doc);
    ASSERT_EQ(r.size(), 7u);
    const int blocks = GetParam();

    // steady broadcast ingress, in the 13 m band
    for (const char* mac : {"00:0e:5c:00:00:01", "00:0e:5c:00:00:10", "00:0e:5c:00:00:23"}) {
        const json broadcaster = interferer_near(r[mac], kBroadcaster);
        ASSERT_FALSE(broadcaster.is_null()) << mac;
        EXPECT_EQ(broadcaster["class"], "steady") << mac;
        EXPECT_EQ(broadcaster["radio_band"], "13 m broadcast") << mac;
    }
    // the comb, named as one
    bool comb = false;
    for (const json& hint : r["00:0e:5c:00:00:21"]["hints"]) {
        comb = comb || (hint["kind"] == "comb" && hint["fundamental_mhz"] == 0.5);
    }
    EXPECT_TRUE(comb) << r["00:0e:5c:00:00:21"]["hints"].dump();
    // the amateur comes and goes, in the 10 m band
    const json amateur = interferer_near(r["00:0e:5c:00:00:23"], kAmateur);
    ASSERT_FALSE(amateur.is_null());
    EXPECT_EQ(amateur["class"], "intermittent");
    EXPECT_EQ(amateur["radio_band"], "10 m amateur");
    // bursts at the impulsive station only, in a quarter of the blocks
    for (const auto& [mac, record] : r) {
        const std::size_t bursts = record["blocks_looked_at"]["bursts"]["blocks"].size();
        EXPECT_EQ(bursts, mac == "00:0e:5c:00:00:24" ? static_cast<std::size_t>(blocks / 4) : 0u)
            << mac;
    }
    // across the network: the broadcaster common to three, the comb local
    bool common = false;
    bool local = false;
    for (const json& interferer : doc["network"]["interferers"]) {
        const double mhz = interferer["mhz"];
        if (std::abs(mhz - kBroadcaster) <= kLine) {
            common = interferer["scope"] == "common" && interferer["stations"].size() == 3;
        }
        if (std::abs(mhz - 22.5) <= kLine) {
            local = interferer["scope"] == "local";
        }
    }
    EXPECT_TRUE(common);
    EXPECT_TRUE(local);
}

// Peak amplitude of the line at mhz (at the converter) in one block.
double amplitude_at(const std::vector<double>& samples, double rate_mhz, double mhz) {
    const double size = static_cast<double>(samples.size());
    std::complex<double> sum;
    double window_sum = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / size);
        sum += window * samples[n] *
               std::polar(1.0, -2 * std::numbers::pi * mhz / rate_mhz * static_cast<double>(n));
        window_sum += window;
    }
    return 2 * std::abs(sum) / window_sum;
}

TEST_P(BuiltInNetwork, SamplesShowTheBurstsAndTheIntermittentCarrierBlockByBlock) {
    measure_and_report();
    const int blocks = GetParam();

    // 00:0e:5c:00:00:24 (chip id 2, 2560 samples a block): a quarter of the
    // blocks stand 6 dB and more over the median block
    const auto impulsive = blocks_of("samples_00-0E-5C-00-00-24", 2560);
    ASSERT_EQ(impulsive.size(), static_cast<std::size_t>(blocks));
    std::vector<double> power;
    for (const auto& block : impulsive) {
        double sum = 0;
        for (const double s : block) {
            sum += s * s;
        }
        power.push_back(sum / static_cast<double>(block.size()));
    }
    std::vector<double> sorted = power;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto loud = std::count_if(power.begin(), power.end(),
                                    [&](double p) { return 10 * std::log10(p / median) >= 6; });
    EXPECT_EQ(loud, blocks / 4);

    // 00:0e:5c:00:00:23 (chip id 1, 2048 samples a block at 64 MHz): the
    // amateur in about 3 blocks of 10, the broadcaster in every block
    const auto intermittent = blocks_of("samples_00-0E-5C-00-00-23", 2048);
    ASSERT_EQ(intermittent.size(), static_cast<std::size_t>(blocks));
    std::vector<double> amateur;
    std::vector<double> broadcaster;
    for (const auto& block : intermittent) {
        amateur.push_back(amplitude_at(block, 64, kAmateur - kOffset));
        broadcaster.push_back(amplitude_at(block, 64, kBroadcaster - kOffset));
    }
    std::vector<double> steady = broadcaster;
    std::sort(steady.begin(), steady.end());
    const double typical = steady[steady.size() / 2];
    // the broadcaster alike in every block; the amateur, many times
    // stronger, there or not
    for (const double b : broadcaster) {
        EXPECT_NEAR(b, typical, typical / 2);
    }
    const double loudest = *std::max_element(amateur.begin(), amateur.end());
    EXPECT_GT(loudest, 4 * typical);
    const auto on_air =
        std::count_if(amateur.begin(), amateur.end(), [&](double a) { return a > loudest / 2; });
    const auto off_air =
        std::count_if(amateur.begin(), amateur.end(), [&](double a) { return a < loudest / 10; });
    EXPECT_EQ(on_air + off_air, blocks);
    EXPECT_EQ(on_air, blocks == 8 ? 3 : 10);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BuiltInNetwork, ::testing::Values(8, 32),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "R_" + std::to_string(info.param);
                         });

}  // namespace
