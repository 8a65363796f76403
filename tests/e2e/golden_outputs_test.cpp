// Every output of the measuring and reporting tools on the simulator's
// built-in network, held against a manifest of sizes and hashes
// (tests/golden/builtin_network.txt): a change of any byte of a file, of a
// console text or of a picture's script shows here, by name. A change meant
// to alter an output is made known by writing the manifest afresh:
//   HPNA_GOLDEN_UPDATE=1 ctest -R Golden
// after looking at what changed in the test's work directory, which a
// failing test leaves in place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test.h"

namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits: enough to tell two texts apart, and the same everywhere.
std::string text_hash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    std::ostringstream out;
    out << std::hex;
    out.width(16);
    out.fill('0');
    out << hash;
    return out.str();
}

// name -> "<size> <hash>"
using Manifest = std::map<std::string, std::string>;

Manifest read_manifest(const fs::path& path) {
    Manifest manifest;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) {
            continue;
        }
        manifest[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return manifest;
}

class GoldenOutputs : public ToolTest {
protected:
    // A stand-in gnuplot that keeps every script it is given, whole, and
    // makes the picture the script names (gnuplot -c SCRIPT BASE ...: BASE.png).
    void SetUp() override {
        ToolTest::SetUp();
        std::ofstream(dir_ / ".bin" / "gnuplot")
            << "#!/bin/sh\n"
               "log='"
            << (dir_ / ".gnuplot.log").string()
            << "'\n"
               "if [ \"$1\" = -c ]; then script=$2; picture=\"$3.png\"; else script=$1;\n"
               "  picture=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\" \"$1\" | sed \"s/''/'/g\")\n"
               "fi\n"
               "echo \"== gnuplot $*\" >> \"$log\"\n"
               "cat \"$script\" >> \"$log\"\n"
               "if [ -n \"$picture\" ]; then printf 'GIF89a;' > \"$picture\" || exit 1; fi\n";
    }

    void note(const std::string& name, const std::string& text) {
        // the test's own directory differs from machine to machine
        std::string portable = text;
        const std::string dir = dir_.string();
        for (std::size_t at = portable.find(dir); at != std::string::npos;
             at = portable.find(dir, at)) {
            portable.replace(at, dir.size(), "<dir>");
        }
        outputs_[name] = std::to_string(portable.size()) + " " + text_hash(portable);
    }

    void note_run(const std::string& name, const ToolRun& run) {
        note(name + " (stdout)", run.out);
        note(name + " (stderr)", run.err);
        note(name + " (exit status)", std::to_string(run.exit_code));
        // the report's scripts are in a temporary directory of a new name each run
        static const std::regex temporary("[^ ']*/hushpicture[.][A-Za-z0-9]+");
        note(name + " (gnuplot runs and scripts)",
             std::regex_replace(read_text(dir_ / ".gnuplot.log"), temporary, "<tmp>"));
    }

    // Every file under sub (the tools' own dot files left out), by its path.
    // The visit log is left out: it holds times and the host (its own
    // tests check it line by line).
    void note_files(const fs::path& sub) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / sub)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name[0] != '.' && name != "hushmeter-visits.jsonl") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            note(fs::relative(file, dir_).generic_string(), read_text(file));
        }
    }

    // Moves what a run wrote in the test's directory into sub.
    void move_outputs_into(const fs::path& sub) {
        fs::create_directories(dir_ / sub);
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name[0] != '.') {
                fs::rename(entry.path(), dir_ / sub / name);
            }
        }
    }

    ToolRun hushreport(const std::vector<std::string>& args) { return run(HUSHREPORT_PATH, args); }

    Manifest outputs_;
};

TEST_F(GoldenOutputs, BuiltInNetworkOutputsAreAsRecorded) {
    // a visit drawn into GIF pictures, then drawn again from its files
    note_run("hushmeter -n -R 8 -g", hushmeter({"-n", "-R", "8", "-g"}));
    note_run("hushmeter -d . -g", hushmeter({"-d", ".", "-g"}));
    move_outputs_into("visit1");
    // a second, shorter visit with no pictures
    note_run("hushmeter -n -p -R 4", hushmeter({"-n", "-p", "-R", "4"}));
    move_outputs_into("visit2");

    const std::vector<std::vector<std::string>> reports = {
        {"visit1"},
        {"--json", "visit1"},
        {"--json", "--lines", "visit1"},
        {"--csv", "visit1"},
        {"--csv-interferers", "visit1"},
        {"--csv-lines", "visit1"},
        {"--csv-network", "visit1"},
        {"--no-blocks", "visit1"},
        {"--no-blocks", "--json", "visit1"},
        {"--strict", "--threshold", "6", "--warning-margin", "5", "visit1"},
        {"--plot", "pictures", "visit1"},
        {"--compare", "visit1", "visit2"},
        {"--compare", "--json", "visit1", "visit2"},
        {"--compare", "--csv", "visit1", "visit2"},
        {"--compare", "--plot", "compared", "visit1", "visit2"},
    };
    for (const std::vector<std::string>& args : reports) {
        std::string name = "hushreport";
        for (const std::string& arg : args) {
            name += " " + arg;
        }
        note_run(name, hushreport(args));
    }
    note_files("visit1");
    note_files("visit2");
    note_files("pictures");
    note_files("compared");

    const fs::path manifest_path = fs::path(GOLDEN_DIR) / "builtin_network.txt";
    const char* update = std::getenv("HPNA_GOLDEN_UPDATE");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream out(manifest_path);
        out << "# The outputs of tests/e2e/golden_outputs_test.cpp on the built-in network:\n"
               "# name, then size in bytes and FNV-1a 64-bit hash. Written by\n"
               "# HPNA_GOLDEN_UPDATE=1 ctest -R Golden; never edited by hand.\n";
        for (const auto& [name, value] : outputs_) {
            out << name << '\t' << value << '\n';
        }
        ASSERT_TRUE(out.flush()) << manifest_path;
        GTEST_SKIP() << "manifest written: " << manifest_path;
    }
    const Manifest recorded = read_manifest(manifest_path);
    ASSERT_FALSE(recorded.empty()) << "no manifest at " << manifest_path;
    std::vector<std::string> changed;
    for (const auto& [name, value] : outputs_) {
        const auto found = recorded.find(name);
        if (found == recorded.end()) {
            changed.push_back("new: " + name);
        } else if (found->second != value) {
            changed.push_back("changed: " + name);
        }
    }
    for (const auto& [name, value] : recorded) {
        if (outputs_.count(name) == 0) {
            changed.push_back("gone: " + name);
        }
    }
    EXPECT_THAT(changed, ::testing::IsEmpty()) << "the outputs are in " << dir_;
}

}  // namespace
