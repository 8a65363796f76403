// Peak memory (maximum resident set) of hushreport on files of 10^3 to
// 10^6 records, in one run, each against the smallest: memory must stay
// flat whatever the number of records. The records are one-line spectrum
// records (as a run cut short after its first line leaves them), in each
// output format.
// Usage: report_memory <hushreport> [records...]   (default 1000 10000 100000 1000000)
// Exit code 1 when a report takes more than 1.5 times the memory of the
// smallest (--no-goal: only the figures).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kFlatGoal = 1.5;

// count one-line records of one station into file.
void write_records(const fs::path& file, long count) {
    std::ofstream out(file, std::ios::binary);
    const std::string record =
        "# type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, version=1.2.3, "
        "mac=00:0e:5c:00:00:10\n-150.000000\t8.000000\n";
    std::string many;
    for (int i = 0; i < 1000; ++i) {
        many += record;
    }
    for (long i = 0; i < count / 1000; ++i) {
        out << many;
    }
    for (long i = 0; i < count % 1000; ++i) {
        out << record;
    }
}

// The peak resident set of hushreport with args, in KiB; its exit code into code.
long peak_kib(const std::string& hushreport, std::vector<std::string> args, int& code) {
    args.insert(args.begin(), hushreport);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, hushreport.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("spawn");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <hushreport> [--no-goal] [records...]\n", argv[0]);
        return 2;
    }
    bool goal = true;
    std::vector<long> counts;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-goal") == 0) {
            goal = false;
        } else {
            counts.push_back(std::atol(argv[i]));
        }
    }
    if (counts.empty()) {
        counts = {1000, 10000, 100000, 1000000};
    }
    const fs::path directory =
        fs::temp_directory_path() / ("report-memory." + std::to_string(getpid()));
    fs::create_directories(directory);
    const std::vector<std::vector<std::string>> formats = {{}, {"--json"}, {"--csv"}};
    std::vector<long> first(formats.size(), 0);
    bool flat = true;
    for (const long count : counts) {
        const fs::path file = directory / "spectrum_cut";
        write_records(file, count);
        for (std::size_t f = 0; f < formats.size(); ++f) {
            std::vector<std::string> args = formats[f];
            args.push_back(file.string());
            int code = 0;
            const long kib = peak_kib(argv[1], args, code);
            if (code != 2) {  // every record is INCOMPLETE: nothing judged
                std::fprintf(stderr, "hushreport %s ended with %d\n",
                             f == 0 ? "" : formats[f][0].c_str(), code);
                fs::remove_all(directory);
                return 2;
            }
            first[f] = first[f] == 0 ? kib : first[f];
            const double ratio = static_cast<double>(kib) / static_cast<double>(first[f]);
            flat = flat && ratio <= kFlatGoal;
            std::printf("%8ld records (%6.1f MB) %-7s peak %7ld KiB  (%.3f of %ld records)\n",
                        count, static_cast<double>(fs::file_size(file)) / 1e6,
                        f == 0 ? "table" : formats[f][0].c_str() + 2, kib, ratio, counts.front());
            std::fflush(stdout);
        }
    }
    fs::remove_all(directory);
    if (goal && !flat) {
        std::printf("goal missed: more than %.1f times the memory of %ld records\n", kFlatGoal,
                    counts.front());
        return 1;
    }
    return 0;
}
