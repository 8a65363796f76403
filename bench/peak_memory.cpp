// Peak memory (maximum resident set) of hushmeter measuring one simulated
// station with few and with very many blocks, in one run, and their ratio.
// Usage: peak_memory <hushmeter> [blocks...]   (default 32 20000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

long peak_kib(const std::string& hushmeter, const std::string& directory, int blocks) {
    const std::string count = std::to_string(blocks);
    std::vector<std::string> args{hushmeter, "-p", "-s", "00:0e:5c:00:00:10", "-R", count};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, hushmeter.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "hushmeter -R %d failed\n", blocks);
        std::exit(1);
    }
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <hushmeter> [blocks...]\n", argv[0]);
        return 2;
    }
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {32, 20000};
    }
    const auto directory =
        std::filesystem::temp_directory_path() / ("peak-memory." + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    // the simulator's built-in network; its MASTER has chip id 1 (2048 samples)
    setenv("LINKAPI_SIM_NETWORK", "", 1);
    // the program is started in that directory: a path relative to here
    // would not be found there
    const std::string hushmeter = std::filesystem::absolute(argv[1]).string();
    long first = 0;
    for (int blocks : counts) {
        const long kib = peak_kib(hushmeter, directory.string(), blocks);
        if (first == 0) {
            first = kib;
        }
        std::printf("-R %-6d  peak %6ld KiB  (%.3f of -R %d)\n", blocks, kib,
                    static_cast<double>(kib) / static_cast<double>(first), counts.front());
    }
    std::filesystem::remove_all(directory);
    return 0;
}
