// hushreport's records one at a time: the spool that sets text and records
// aside (in memory, then in a temporary file), the samples records waiting
// for their spectrum records, the reading that hands each record on as it
// ends, and the judgement of a record whose samples were not used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "measurement_records.h"
#include "record_analysis.h"
#include "report_spool.h"
#include "samples_pairing.h"

namespace {

namespace fs = std::filesystem;

std::string read_back(Spool& spool) {
    std::string text(static_cast<std::size_t>(spool.size()), '\0');
    EXPECT_TRUE(spool.read_at(0, {text.data(), text.size()}));
    return text;
}

std::string copied(Spool& spool, std::uint64_t from = 0) {
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    EXPECT_TRUE(spool.copy_to(out, from));
    std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    return text;
}

// The same bytes whether they stayed in memory or moved to the file, and
// whatever the order of appends, writes over and reads.
TEST(ReportSpool, MemoryAndFileHoldTheSame) {
    for (const std::size_t limit : {std::size_t{1} << 20, std::size_t{16}, std::size_t{0}}) {
        Spool spool(limit);
        std::string expected;
        for (int i = 0; i < 500; ++i) {
            const std::string line =
                "line " + std::to_string(i) + (i % 7 == 0 ? "" : " more") + "\n";
            ASSERT_TRUE(spool.append(line)) << spool.problem();
            expected += line;
            if (i % 50 == 10) {
                // a write over what stands, then a read, then appends again
                ASSERT_TRUE(spool.write_at(5, "X"));
                expected[5] = 'X';
                char two[2];
                ASSERT_TRUE(spool.read_at(expected.size() - 2, two));
                EXPECT_EQ(std::string(two, 2), expected.substr(expected.size() - 2));
            }
        }
        EXPECT_TRUE(spool.good());
        EXPECT_EQ(spool.size(), expected.size());
        EXPECT_EQ(read_back(spool), expected) << limit;
        EXPECT_EQ(copied(spool), expected) << limit;
        EXPECT_EQ(copied(spool, 100), expected.substr(100)) << limit;
        std::vector<std::string> lines;
        ASSERT_TRUE(spool.for_each_line([&](std::string_view line) { lines.emplace_back(line); }));
        ASSERT_EQ(lines.size(), 500u);
        EXPECT_EQ(lines[499], "line 499 more");
        // outside what it holds nothing is read or written
        char byte;
        EXPECT_FALSE(spool.read_at(spool.size(), {&byte, 1}));
        EXPECT_FALSE(spool.write_at(spool.size(), "y"));
    }
    Spool tail(4);
    ASSERT_TRUE(tail.append("a\nlast line without its newline"));
    std::vector<std::string> lines;
    tail.for_each_line([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "last line without its newline"}));
}

// Where no temporary file can be made (/proc takes none, not even root's),
// the spool says so and keeps nothing it cannot give back.
TEST(ReportSpool, NoTemporaryFileIsAProblemToTell) {
#ifdef _WIN32
    GTEST_SKIP() << "no /proc to point TMPDIR at";
#else
    const char* saved = std::getenv("TMPDIR");
    const std::string before = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/proc", 1);
    Spool spool(8);
    EXPECT_TRUE(spool.append("12345678"));
    EXPECT_FALSE(spool.append("9"));
    if (saved != nullptr) {
        setenv("TMPDIR", before.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_FALSE(spool.good());
    EXPECT_THAT(spool.problem(), ::testing::HasSubstr("no temporary file could be made in /proc"));
    EXPECT_FALSE(spool.append("more"));
#endif
}

SamplesRecord samples_of(const std::string& file, const std::string& mac, int number) {
    SamplesRecord record;
    record.file = file;
    record.number = number;
    record.header.mac = mac;
    record.header.chip_id = 1;
    record.header.samples = true;
    record.lines = 2048u * static_cast<unsigned>(number);
    record.clipped = number % 2 == 0;
    record.blocks.blocks = number;
    record.blocks.max_db = {1.5F, 2.5F};
    record.blocks.present_blocks = {3, 4};
    record.blocks.band_db = {-1.0F};
    record.blocks.fault = number == 3 ? "samples line 7 is not a sample of 12 bits" : "";
    return record;
}

// The n-th spectrum record of a station goes with the n-th samples record
// of the same MAC text in the same directory, whatever comes between them,
// and a samples record comes back whole.
TEST(ReportSamplesQueue, NthGoesWithNthOfTheSameStationAndDirectory) {
    for (const std::size_t limit : {kSpoolMemoryBytes, std::size_t{64}}) {
        SamplesQueue queue(limit);
        const std::vector<SamplesRecord> records = {
            samples_of("v/samples_a", "a", 1), samples_of("v/samples_b", "b", 2),
            samples_of("w/samples_a", "a", 3), samples_of("v/samples_a", "a", 4),
            samples_of("v/samples_b", "b", 5), samples_of("v/samples_a", "a", 6)};
        for (const SamplesRecord& record : records) {
            queue_samples(queue, record.file, record.header.mac, samples_entry(record));
        }
        std::string entry;
        SamplesRecord got;
        const auto next = [&](const std::string& file, const std::string& mac) {
            if (!next_samples(queue, file, mac, entry)) {
                return -1;
            }
            EXPECT_TRUE(samples_from_entry(entry, got));
            return got.number;
        };
        // the spectrum file's own name does not matter, its directory does
        EXPECT_EQ(next("v/spectrum_a", "a"), 1);
        EXPECT_EQ(got.lines, 2048u);
        EXPECT_EQ(got.blocks.max_db, (std::vector<float>{1.5F, 2.5F}));
        EXPECT_EQ(got.blocks.present_blocks, (std::vector<uint32_t>{3, 4}));
        EXPECT_EQ(next("v/spectrum_a", "a"), 4);
        EXPECT_TRUE(got.clipped);
        EXPECT_EQ(next("w/spectrum_a", "a"), 3);
        EXPECT_EQ(got.blocks.fault, "samples line 7 is not a sample of 12 bits");
        EXPECT_EQ(next("v/spectrum_b", "b"), 2);
        EXPECT_EQ(next("v/spectrum_a", "a"), 6);
        EXPECT_EQ(next("v/spectrum_a", "a"), -1);  // none is lent beyond them
        EXPECT_EQ(next("w/spectrum_a", "a"), -1);
        EXPECT_EQ(next("v/spectrum_b", "b"), 5);
        EXPECT_EQ(next("v/spectrum_c", "c"), -1);
        EXPECT_TRUE(queue.spool.good());
        // records taken without theirs: only a samples record of that
        // station coming afterwards makes the pairing wrong
        EXPECT_FALSE(queue.came_late);
        queue_samples(queue, "v/samples_d", "d", samples_entry(samples_of("v/samples_d", "d", 7)));
        EXPECT_FALSE(queue.came_late);
        queue_samples(queue, "v/samples_c", "c", samples_entry(samples_of("v/samples_c", "c", 8)));
        EXPECT_TRUE(queue.came_late);
    }
    SamplesRecord record;
    const std::string entry = samples_entry(samples_of("f", "m", 1));
    EXPECT_FALSE(samples_from_entry(entry.substr(0, entry.size() - 1), record));
    EXPECT_FALSE(samples_from_entry(entry + "x", record));
}

// The reading hands each record on once it has ended, in file order, and
// reuses it: nothing of a file stays with the reader. Samples records not
// looked at are passed over, the file's faults found alike.
TEST(ReportReading, RecordsComeOneAtATime) {
    const fs::path dir = fs::temp_directory_path() / ("report-reading-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string spectrum_header =
        "# type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, version=1.2.3, mac=m\n";
    const std::string samples_header =
        "# type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=1,version=1.2.3, mac=m\n";
    std::string text;
    for (int i = 0; i < 5; ++i) {
        text += spectrum_header + "-150.000000\t8.000000\n-150.000000\t8.062500\n";
        text += samples_header + "0.0000001\n0.9995121\n";
    }
    text += "# type=spectrum, colour=blue\n";
    std::ofstream(dir / "mixed", std::ios::binary) << text;
    for (const bool samples : {true, false}) {
        std::vector<std::string> order;
        const SpectrumRecord* first_record = nullptr;
        MeasurementSink sink;
        sink.spectrum = [&](SpectrumRecord& record) {
            order.push_back("spectrum " + std::to_string(record.number));
            EXPECT_EQ(record.points.size(), 2u);
            // one record, reused
            first_record = first_record == nullptr ? &record : first_record;
            EXPECT_EQ(&record, first_record);
        };
        sink.samples = [&](SamplesRecord& record) {
            order.push_back("samples " + std::to_string(record.number));
            EXPECT_EQ(record.lines, 2u);
            EXPECT_TRUE(record.clipped);
        };
        FileOutcome outcome;
        sink.file_done = [&](const FileOutcome& done) { outcome = done; };
        read_measurement_file_list({(dir / "mixed").string()}, {samples, {false, 6}, true}, sink);
        std::vector<std::string> expected;
        for (int i = 0; i < 5; ++i) {
            expected.push_back("spectrum " + std::to_string(2 * i + 1));
            if (samples) {
                expected.push_back("samples " + std::to_string(2 * i + 2));
            }
        }
        EXPECT_EQ(order, expected);
        EXPECT_EQ(outcome.spectrum_records, 5);
        EXPECT_EQ(outcome.samples_records, 5);
        EXPECT_EQ(outcome.fault, "record 11: a \"# type\" header line does not parse");
    }
    // asked to stop: nothing more is read
    MeasurementSink stopped;
    int records = 0;
    stopped.spectrum = [&](SpectrumRecord&) { ++records; };
    stopped.go_on = [] { return false; };
    bool told = false;
    stopped.file_done = [&](const FileOutcome&) { told = true; };
    read_measurement_files({dir.string()}, {}, stopped);
    EXPECT_EQ(records, 0);
    EXPECT_FALSE(told);
    fs::remove_all(dir);
}

// hw_cfg 674 without calibration: band 0-40 MHz, mask -155 dBm/Hz, noise
// at -160 with one line 2 dB over the mask.
SpectrumRecord record_over_the_mask() {
    SpectrumRecord record;
    record.file = "d/spectrum";
    record.header.hw_cfg = 674;
    record.header.chip_id = 1;
    record.header.mac = "m";
    for (int j = 0; j < 1024; ++j) {
        record.points.push_back({j == 200 ? -153.0 : -160.0, 8 + j * 0.0625});
    }
    return record;
}

// A record whose samples were read and not used has no block count to
// trust: no allowance is made for chance, so a line over the mask fails
// (with 1 block it would be within chance; with 32 it fails all the same).
TEST(ReportAnalysis, RejectedSamplesLeaveNoAllowanceForChance) {
    const SpectrumRecord record = record_over_the_mask();
    const RecordReport one_block = analyse_record(record, {}, 1);
    EXPECT_EQ(one_block.verdict, Verdict::kMarginal);
    EXPECT_EQ(analyse_record(record, {}, 32).verdict, Verdict::kFail);
    const RecordReport rejected = analyse_record(record, {}, 0, true);
    EXPECT_EQ(rejected.verdict, Verdict::kFail);
    EXPECT_EQ(rejected.averages_from, AveragesFrom::kUnknown);
    EXPECT_EQ(rejected.blocks, 0);
    EXPECT_EQ(rejected.chance_over_mask_db, 0);
    EXPECT_TRUE(std::isnan(rejected.floor_uncertainty_db));
    EXPECT_TRUE(std::isinf(rejected.dof));
    // under the mask it is judged by its margin as ever
    SpectrumRecord quiet = record;
    quiet.points[200].level = -157;
    EXPECT_EQ(analyse_record(quiet, {}, 0, true).verdict, Verdict::kMarginal);
    quiet.points[200].level = -159;
    EXPECT_EQ(analyse_record(quiet, {}, 0, true).verdict, Verdict::kPass);

    // paired: samples whose blocks could not be looked at are rejected;
    // without the look at the blocks their lines give the count
    SamplesRecord samples;
    samples.file = "d/samples";
    samples.header.mac = "m";
    samples.header.chip_id = 1;
    samples.lines = 2048;
    samples.blocks.fault = "samples line 1 is not a sample of 12 bits";
    const RecordReport paired = analyse_paired(record, &samples, {});
    EXPECT_EQ(paired.verdict, Verdict::kFail);
    EXPECT_EQ(paired.averages_from, AveragesFrom::kUnknown);
    EXPECT_EQ(paired.block_findings.not_used, "samples line 1 is not a sample of 12 bits");
    AnalysisSettings averages_only;
    averages_only.block_analysis = false;
    const RecordReport counted = analyse_paired(record, &samples, averages_only);
    EXPECT_EQ(counted.averages_from, AveragesFrom::kBlocks);
    EXPECT_EQ(counted.blocks, 1);
    EXPECT_EQ(counted.verdict, Verdict::kMarginal);
    // no samples record at all: the scatter of the levels
    EXPECT_EQ(analyse_paired(record, nullptr, {}).averages_from, AveragesFrom::kScatter);
}

}  // namespace
