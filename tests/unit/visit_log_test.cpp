// The pieces of the visit log: SHA-256 against the standard's test vectors,
// the UTC time text, the count of a file's records, the long options that
// take a value, and the lines themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_system.h"
#include "record_count.h"
#include "sha256.h"
#include "visit_log.h"
#include "visit_log_file.h"
#include "wall_clock.h"

namespace {

namespace fs = std::filesystem;

// Checks the visit log's building blocks: SHA-256 digests, UTC time text, record counts, long
// command-line options, where visit logs go, and the JSON lines a visit writes. sha256_of hashes
// text with one Sha256, either in a single update when piece is zero or in slices of piece bytes
// with a shorter last slice (64 bytes in pieces of 63 become updates of 63 and 1), then
// hex-encodes finish(). The tests that touch files write under the system's temporary directory
// and remove what they wrote, then check what happens once the file is gone.
std::string sha256_of(const std::string& text, std::size_t piece = 0) {
    Sha256 hash;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (piece == 0) {
        hash.update({bytes, text.size()});
    } else {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            hash.update({bytes + at, std::min(piece, text.size() - at)});
        }
    }
    return hex_digest(hash.finish());
}

TEST(Sha256, StandardTestVectors) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
         "klmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256_of(c.message), c.digest) << c.message.substr(0, 20);
        // the same in pieces of every awkward size
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            // The million-byte message would take a million updates in pieces of 1 and about
            // 333,334 in pieces of 3, so it is only sliced into 63, 64 and 65 bytes.
            if (c.message.size() > 100000 && piece < 63) {
                continue;
            }
            EXPECT_EQ(sha256_of(c.message, piece), c.digest) << piece;
        }
    }
    // the padding's edges (55, 56, 64 bytes and more), as sha256sum gives them
    const struct {
        std::size_t length;
        const char* digest;
    } edges[] = {
        {55, "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {56, "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {63, "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {64, "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {119, "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
        {120, "13f05a0b594787f5ecd315edc96141bd3243203d1b7d4f0836f37308b276ba98"},
    };
    // SHA-256 padding adds at least 9 bytes (0x80 and a 64-bit length), so 55 bytes still fit one
    // 64-byte block while 56 need two; 119 and 120 cross the same edge at the second block.
    for (const auto& edge : edges) {
        EXPECT_EQ(sha256_of(std::string(edge.length, 'x')), edge.digest) << edge.length;
    }
}

TEST(Sha256, AFileAsAWholeAndNothingForWhatIsNoRegularFile) {
    const fs::path path = fs::temp_directory_path() / "sha256_test_file";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before file_sha256 reads it.
    std::ofstream(path, std::ios::binary) << "abc";
    EXPECT_EQ(file_sha256(path.string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    fs::remove(path);
    // A file that no longer exists gives empty text, the same as the directory on the next line.
    EXPECT_EQ(file_sha256(path.string()), "");
    EXPECT_EQ(file_sha256(fs::temp_directory_path().string()), "");
}

TEST(WallClock, UtcTextWithItsOffset) {
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000+00:00"},
        {1773480413042, "2026-03-14T09:26:53.042+00:00"},
        {951782400000, "2000-02-29T00:00:00.000+00:00"},   // a leap day of a 400th year
        {4107542399999, "2100-02-28T23:59:59.999+00:00"},  // 2100 has no leap day
        {-1, "1969-12-31T23:59:59.999+00:00"},
    };
    for (const auto& c : cases) {
        // The -1 case expects the last millisecond of 1969, so times before the epoch must round
        // down rather than toward zero.
        EXPECT_EQ(iso8601_utc(c.ms), c.text) << c.ms;
    }
}

TEST(RecordCount, EachRunOfHeaderLinesBeginsARecord) {
    const fs::path path = fs::temp_directory_path() / "record_count_test_file";
    const struct {
        std::string text;
        int records;
    } cases[] = {
        {"", 0},
        {"no header\n", 0},
        {"# type=spectrum,a=1\n# type=spectrum, calibration_factor=1\n-80\t1.0\n", 1},
        {"# type=samples\n0.1\n0.2\n# type=samples\n0.3\n", 2},
        {"# type=samples\n0.1\n# type=samples\n0.3\n# type=samples\n", 3},
        {"# type=samples\n0.1\n\n# type=samples\n0.3", 2},
        {"0.1 # not at a line's start\n", 0},
    };
    for (const auto& c : cases) {
        // Each case truncates and rewrites the same file; the cases expect consecutive header
        // lines to count as one record, and a header with no data after it still to count.
        std::ofstream(path, std::ios::binary) << c.text;
        EXPECT_EQ(count_records(path.string()), c.records) << c.text;
    }
    fs::remove(path);
    // Once the file is removed, a missing file counts as zero records.
    EXPECT_EQ(count_records(path.string()), 0);
}

// The name is prepended as argv[0]; the pointers point into words, so they stay valid only while
// this call runs.
CommandLine scan(std::vector<std::string> words) {
    words.insert(words.begin(), "hushmeter");
    std::vector<const char*> argv;
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    return scan_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(VisitOptions, SiteAndTechnicianTakeTheirTextEitherWay) {
    const CommandLine both = scan({"-p", "--site=Main St 5", "--technician", "Ann", "-R", "4"});
    ASSERT_EQ(both.outcome, ScanOutcome::kRun);
    EXPECT_EQ(both.config.site, "Main St 5");
    EXPECT_EQ(both.config.technician, "Ann");
    EXPECT_EQ(both.config.repetitions, 4);
    // An empty value after '=' still sets the site, to empty text, while leaving the option out
    // (next line) leaves it unset.
    EXPECT_EQ(scan({"--site="}).config.site, "");
    EXPECT_FALSE(scan({"-p"}).config.site.has_value());
    // no text: the usage, as a letter without its argument
    EXPECT_EQ(scan({"-p", "--site"}).outcome, ScanOutcome::kUsage);
    // another word that only begins alike is no such option
    EXPECT_EQ(scan({"--sites=x"}).outcome, ScanOutcome::kUsage);
    // --list-stations keeps its two words
    EXPECT_EQ(scan({"--list-stations=json"}).config.listing, StationListing::kJson);
}

// One log per directory that receives data, whatever the spelling; none
// beside a device.
TEST(VisitLogPaths, OnePerDirectoryOfTheData) {
    const fs::path base = fs::temp_directory_path() / "visit_log_paths_test";
    // Leftovers from an earlier run are cleared first, so the directories start empty.
    fs::remove_all(base);
    fs::create_directories(base / "a");
    fs::create_directories(base / "b");
    const std::string a = (base / "a").string();
    const std::string b = (base / "b").string();
    const std::string log_a = join_path(a, "hushmeter-visits.jsonl");
    const std::string log_b = join_path(b, "hushmeter-visits.jsonl");
    struct Case {
        std::string samples;
        std::string spectrum;
        std::vector<std::string> logs;
    };
    std::vector<Case> cases = {
        {a + "/s.txt", a + "/f.txt", {log_a}},
        {a + "/s.txt", b + "/../a/f.txt", {log_a}},
        {a + "/s.txt", b + "/f.txt", {log_a, log_b}},
        {"s.txt", "f.txt", {"hushmeter-visits.jsonl"}},
    };
#ifndef _WIN32
    // a device is no directory of a visit (Windows names its devices apart)
    const std::string device = "/dev/null";
    // With the samples on a device, only the spectrum's directory gets a log.
    cases.push_back({device, b + "/f.txt", {log_b}});
    // With both files on a device no log is planned at all.
    cases.push_back({device, device, {}});
#endif
    for (const auto& c : cases) {
        OutputPlan plan;
        plan.samples_file = c.samples;
        plan.spectrum_file = c.spectrum;
        EXPECT_EQ(visit_log_paths(plan), c.logs) << c.samples << " " << c.spectrum;
        // a network run's files, by station
        plan.stations = {{MacAddress{}, c.samples, c.spectrum}};
        // Listing the same two files under a station must give the same logs as the plan's own
        // files.
        EXPECT_EQ(visit_log_paths(plan), c.logs) << c.samples << " " << c.spectrum;
    }
    fs::remove_all(base);
}

TEST(VisitLines, TextFromOutsideStaysOneWholeJsonLine) {
    VisitStart start;
    start.run = "host 1";
    start.time_ms = 1773480413042;
    // The site carries a line break, quotes and the bytes 0xFF 0xFE, which are not valid UTF-8.
    start.site = std::string("line\nbreak \"quoted\" \xff\xfe");
    start.library.path = "/lib/liblinkapi.so";
    start.library_sha256 = "ab";
    start.planned.push_back({MacAddress{0, 0x0e, 0x5c, 0, 0, 0x10}, "s", "f"});
    const std::string line = visit_start_line(start);
    ASSERT_FALSE(line.empty());
    // The only newline must be the last character, so embedded breaks must not split the record.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto json = nlohmann::json::parse(line);
    // The line break and the invalid bytes come back as literal \xNN text, while the quotes
    // survive as ordinary JSON escapes.
    EXPECT_EQ(json.at("site"), "line\\x0Abreak \"quoted\" \\xFF\\xFE");
    EXPECT_EQ(json.at("technician"), nullptr);
    EXPECT_EQ(json.at("device_library").at("sha256"), "ab");
    EXPECT_EQ(json.at("time"), "2026-03-14T09:26:53.042+00:00");

    VisitEnd end;
    end.run = "host 1";
    StationOutcome never;
    never.mac = MacAddress{0, 0x0e, 0x5c, 0, 0, 0x10};
    end.stations = {never};
    end.failure = "the visit log could not be written";
    const auto ended = nlohmann::json::parse(visit_end_line(end));
    // A station with nothing recorded gets the visit's failure prefixed with "not started: ", and
    // its status, start and chip stay null.
    EXPECT_EQ(ended.at("stations")[0].at("why"), "not started: the visit log could not be written");
    EXPECT_EQ(ended.at("stations")[0].at("status"), nullptr);
    EXPECT_EQ(ended.at("stations")[0].at("started"), nullptr);
    EXPECT_EQ(ended.at("stations")[0].at("chip"), nullptr);
}

}  // namespace
