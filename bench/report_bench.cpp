// Times hushreport's work on a directory of 64 stations (a spectrum file
// and a samples file each, 32 blocks of 2048 samples: 128 files, about
// 48 MB) against reading the same files' bytes, and prints the ratio:
// once judging the averages only (--no-blocks), once with every block's
// own spectrum looked at (2,048 block spectra). The latter is also set
// against its floor, the least a report that looks at every block must do:
// the same bytes read, every samples line parsed to its integer (sign,
// digits, times the sample count), and the same block spectra computed
// with FFTW (the same chirp-z steps and count of transforms per block as
// the report's estimator, on FFTW's FFTs: the yardstick of the spectrum
// bench). The floor is left out where FFTW was not found at configuration.
// All are timed in the same run, alternately, and the best of several
// rounds of each is taken, so the files are in the page cache for all.
// The ratio is of the process's processor time (user and system), which
// other work on a shared machine disturbs less than the elapsed time; both
// are printed.
//
//   report_bench [--stations N] [--rounds N] [--directory DIR] [--no-goal]
//   report_bench --big-file HUSHREPORT [--records N] [--directory DIR]
//
// Goals: the report on the averages takes at most 2x the time of reading
// the bytes; with the blocks looked at, it takes under a second and at
// most 2x its floor. The exit status is 1 when one is missed (not with
// --no-goal, which the test suite uses to see that the benchmark works, on
// a few stations).
//
// --big-file: one station appended to N times (1000 by default), each run
// of 72 blocks: a samples file of about 1.5 GB and its spectrum file. The
// program HUSHREPORT reports on them, with --no-blocks and without; its
// peak memory (maximum resident set, goal: under 64 MB both ways) and
// processor time are printed beside the time of reading the same bytes
// (goal: at most 2x on the averages).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measurement_format.h"
#include "measurement_records.h"
#include "record_analysis.h"
#include "report_reading.h"
#include "spectrum.h"

#ifdef HPNA_BENCH_FFTW
#include "fftw_chirp_z.h"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSampleCount = kDefaultSampleCount;
constexpr int kBlocks = 32;
constexpr double kGoal = 2.0;
constexpr double kFloorGoal = 2.0;
constexpr double kBlocksGoalSeconds = 1.0;
// hw_cfg 674's scale, as the measurement applies it to an uncalibrated
// station
constexpr double kScale = 2.071763e-10;

// What the header lines say of a station (hw_cfg 674, chip id 1).
MeasurementHeader header_of(const std::string& mac) {
    return {674, "Coax 12-44  #1.0", {1, 2, 3, 1}, mac};
}

std::string mac_text(int station) {
    char text[32];
    std::snprintf(text, sizeof text, "00:0e:5c:00:%02x:%02x", station / 256, station % 256);
    return text;
}

// The spectrum of blocks, as the measurement writes it: the mean of the
// blocks' own densities is the estimator's average.
std::string spectrum_text(const std::string& mac, const std::vector<int16_t>& samples, int blocks) {
    std::string text = spectrum_header_line(header_of(mac));
    SpectrumEstimator estimator;
    prepare_spectrum(estimator, kSampleCount);
    std::vector<double> density(kSampleCount / 2);
    std::vector<double> sum(density.size(), 0.0);
    for (int b = 0; b < blocks; ++b) {
        block_density(estimator,
                      std::span<const int16_t>(samples).subspan(
                          static_cast<std::size_t>(b) * kSampleCount, kSampleCount),
                      1, density);
        for (std::size_t j = 0; j < sum.size(); ++j) {
            sum[j] += density[j];
        }
    }
    char line[kSpectrumLineRoom];
    for (std::size_t j = 0; j < sum.size(); ++j) {
        text.append(line, spectrum_line(10 * std::log10(sum[j] / blocks * kScale),
                                        static_cast<double>(j) * 0.0625 + 8, line));
    }
    return text;
}

// Noise with a tone (of amplitude 0: none).
std::vector<int16_t> noise_samples(unsigned seed, int blocks, double sigma, double amplitude,
                                   double tone_cycles) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<int16_t> samples(static_cast<std::size_t>(kSampleCount) * blocks);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double tone = amplitude * std::cos(2 * 3.14159265358979 * tone_cycles *
                                                 static_cast<double>(i) / kSampleCount);
        samples[i] =
            static_cast<int16_t>(std::clamp(std::lround(noise(generator) + tone), -2048L, 2047L));
    }
    return samples;
}

std::string samples_text(const std::string& mac, const std::vector<int16_t>& samples) {
    std::string text = samples_header_line(header_of(mac));
    for (const int16_t sample : samples) {
        text += sample_line(sample, kSampleCount);
    }
    return text;
}

// The samples of a station: noise with a tone for the report to find.
std::vector<int16_t> station_samples(int station) {
    return noise_samples(1000u + static_cast<unsigned>(station), kBlocks, 40.0, 60.0,
                         2 * (229 + station % 64));
}

// The files of one station as the measurement writes them.
void write_station(const fs::path& directory, int station) {
    const std::string mac = mac_text(station);
    const std::string name = "00-0E-5C-00-" + mac.substr(12, 2) + "-" + mac.substr(15, 2);
    const std::vector<int16_t> samples = station_samples(station);
    std::ofstream(directory / ("samples_" + name), std::ios::binary) << samples_text(mac, samples);
    std::ofstream(directory / ("spectrum_" + name), std::ios::binary)
        << spectrum_text(mac, samples, kBlocks);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double processor_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Reads a file's bytes into buffer, as a plain program would; the count.
std::size_t read_file(const std::string& file, std::vector<char>& buffer) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return 0;
    }
    buffer.resize(static_cast<std::size_t>(fs::file_size(file)));
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    std::fclose(in);
    return got;
}

// Reads every file's bytes; the byte count.
std::size_t read_bytes(const std::vector<std::string>& files) {
    std::size_t total = 0;
    std::vector<char> buffer;
    for (const std::string& file : files) {
        total += read_file(file, buffer);
    }
    return total;
}

// The least a parser of the samples lines must do: each line's digits to
// one integer (the sign, the whole part and the decimals, the point passed
// over; the last digit is the one the writer appends after six decimals),
// times the sample count and rounded in integers. Header lines are passed
// over. The samples are appended.
void lean_parse(std::string_view text, int sample_count, std::vector<int16_t>& samples) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        if (*p == '#') {
            const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            p = newline == nullptr ? end : static_cast<const char*>(newline) + 1;
            continue;
        }
        const bool negative = *p == '-';
        p += negative ? 1 : 0;
        std::int64_t digits = 0;
        for (; p < end && *p != '\n'; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - '0';
            digits = digit < 10 ? digits * 10 + digit : digits;
        }
        ++p;
        const std::int64_t sample = (digits / 10 * sample_count + 500000) / 1000000;
        samples.push_back(static_cast<int16_t>(negative ? -sample : sample));
    }
}

bool is_samples_file(const std::string& file) {
    return fs::path(file).filename().string().rfind("samples_", 0) == 0;
}

#ifdef HPNA_BENCH_FFTW
// The floor's parts, processor time of one round.
struct FloorTimes {
    double reading = 0;
    double parsing = 0;
    double spectra = 0;
    double total() const { return reading + parsing + spectra; }
};

// The floor of the report that looks at every block (see the top of this
// file): every file read, the samples files parsed, every block's spectrum
// on FFTW. Answers false when the files' bytes or samples are not all
// there; sum receives the sum of the densities, so that none is left out.
bool run_floor(const std::vector<std::string>& files, std::size_t bytes, FftwChirpZ& fftw,
               FloorTimes& times, double& sum) {
    std::vector<char> buffer;
    std::vector<int16_t> samples;
    std::vector<double> density(kSampleCount / 2);
    std::size_t total = 0;
    sum = 0;
    for (const std::string& file : files) {
        double cpu = processor_seconds();
        total += read_file(file, buffer);
        times.reading += processor_seconds() - cpu;
        if (!is_samples_file(file)) {
            continue;
        }
        cpu = processor_seconds();
        samples.clear();
        lean_parse({buffer.data(), buffer.size()}, kSampleCount, samples);
        times.parsing += processor_seconds() - cpu;
        if (samples.size() != static_cast<std::size_t>(kSampleCount) * kBlocks) {
            return false;
        }
        cpu = processor_seconds();
        for (int b = 0; b < kBlocks; ++b) {
            fftw.block_density(std::span<const int16_t>(samples).subspan(
                                   static_cast<std::size_t>(b) * kSampleCount, kSampleCount),
                               1, density);
            sum += density[7];
        }
        times.spectra += processor_seconds() - cpu;
    }
    return total == bytes;
}

// That the floor does the report's work: the samples of station 0 parsed
// back as written, and a block's density on FFTW as the estimator's
// within 1e-9 of the largest.
bool floor_matches(const fs::path& directory, FftwChirpZ& fftw) {
    const std::vector<int16_t> written = station_samples(0);
    std::vector<char> buffer;
    read_file((directory / "samples_00-0E-5C-00-00-00").string(), buffer);
    std::vector<int16_t> parsed;
    lean_parse({buffer.data(), buffer.size()}, kSampleCount, parsed);
    if (parsed != written) {
        return false;
    }
    const std::span<const int16_t> block = std::span<const int16_t>(written).first(kSampleCount);
    std::vector<double> theirs(kSampleCount / 2);
    std::vector<double> ours(theirs.size());
    fftw.block_density(block, 1, theirs);
    SpectrumEstimator estimator;
    prepare_spectrum(estimator, kSampleCount);
    if (block_density(estimator, block, 1, ours) != kStatusOk) {
        return false;
    }
    const double largest = *std::max_element(ours.begin(), ours.end());
    for (std::size_t j = 0; j < ours.size(); ++j) {
        if (std::abs(ours[j] - theirs[j]) > 1e-9 * largest) {
            return false;
        }
    }
    return true;
}
#endif

// The big-file measurement: see the top of this file.
int big_file(const std::string& hushreport, const fs::path& directory, int records) {
    constexpr int kBigBlocks = 72;
    fs::create_directories(directory);
    const std::string mac = mac_text(7);
    // noise that passes: the report's exit code 0 is part of the goal
    const std::vector<int16_t> block_samples = noise_samples(7, kBigBlocks, 4.0, 0.0, 0.0);
    const std::string samples = samples_text(mac, block_samples);
    const std::string spectrum = spectrum_text(mac, block_samples, kBigBlocks);
    {
        std::ofstream samples_file(directory / "samples.txt", std::ios::binary);
        std::ofstream spectrum_file(directory / "spectrum.txt", std::ios::binary);
        for (int r = 0; r < records; ++r) {
            samples_file << samples;
            spectrum_file << spectrum;
        }
        if (!samples_file || !spectrum_file) {
            std::fprintf(stderr, "report_bench: the big files could not be written\n");
            return 2;
        }
    }
    const std::vector<std::string> files{(directory / "samples.txt").string(),
                                         (directory / "spectrum.txt").string()};
    const std::size_t bytes =
        static_cast<std::size_t>(fs::file_size(files[0]) + fs::file_size(files[1]));
    // reading the bytes: in pieces, as the report reads them
    double read_cpu = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double cpu = processor_seconds();
        std::vector<char> buffer(std::size_t{256} << 10);
        std::size_t total = 0;
        for (const std::string& file : files) {
            std::FILE* in = std::fopen(file.c_str(), "rb");
            for (std::size_t got;
                 in != nullptr && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
                total += got;
            }
            if (in != nullptr) {
                std::fclose(in);
            }
        }
        read_cpu = std::min(read_cpu, processor_seconds() - cpu);
        if (total != bytes) {
            return 2;
        }
    }
    // the report on the averages, then with the blocks looked at
    struct Run {
        const char* how;
        double cpu = 1e9;
        long peak_kib = 0;
        int exit_code = -1;
    };
    Run runs[] = {{"--no-blocks"}, {"--json"}};
    for (Run& run : runs) {
        for (int round = 0; round < 3; ++round) {
            std::string program = hushreport;
            std::string json = "--json";
            std::string how = run.how;
            std::string path = directory.string();
            char* argv[] = {program.data(), json.data(), how.data(), path.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
                std::fprintf(stderr, "report_bench: %s could not be started\n", program.c_str());
                return 2;
            }
            posix_spawn_file_actions_destroy(&actions);
            int status = 0;
            rusage usage{};
            ::wait4(pid, &status, 0, &usage);
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.cpu = std::min(run.cpu, usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
                                            usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6);
            run.peak_kib = std::max(run.peak_kib, usage.ru_maxrss);
        }
    }
    fs::remove_all(directory);
    const Run& plain = runs[0];
    const Run& blocks = runs[1];
    std::printf(
        "%d records, %.2f GB: processor time: reading the bytes %.0f ms; the report on the "
        "averages %.0f ms: %.2fx (goal: at most %.1fx), peak memory %.1f MB; with the %d blocks "
        "looked at %.0f ms: %.2fx, peak memory %.1f MB (goal: under 64 MB); exit codes %d and "
        "%d\n",
        records, static_cast<double>(bytes) / 1e9, read_cpu * 1e3, plain.cpu * 1e3,
        plain.cpu / read_cpu, kGoal, static_cast<double>(plain.peak_kib) / 1024,
        records * kBigBlocks, blocks.cpu * 1e3, blocks.cpu / read_cpu,
        static_cast<double>(blocks.peak_kib) / 1024, plain.exit_code, blocks.exit_code);
    return plain.cpu / read_cpu <= kGoal && plain.peak_kib < 64 * 1024 &&
                   blocks.peak_kib < 64 * 1024 && plain.exit_code == 0 && blocks.exit_code == 0
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int stations = 64;
    int rounds = 15;
    fs::path directory;
    bool goal = true;
    std::string big_hushreport;
    int big_records = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--no-goal") {
            goal = false;
            continue;
        }
        if (i + 1 >= argc) {
            break;
        }
        if (option == "--stations") {
            stations = std::atoi(argv[i + 1]);
        } else if (option == "--rounds") {
            rounds = std::atoi(argv[i + 1]);
        } else if (option == "--directory") {
            directory = argv[i + 1];
        } else if (option == "--big-file") {
            big_hushreport = argv[i + 1];
        } else if (option == "--records") {
            big_records = std::atoi(argv[i + 1]);
        }
        ++i;
    }
    if (!big_hushreport.empty()) {
        return big_file(big_hushreport,
                        directory.empty() ? fs::temp_directory_path() /
                                                ("report_bench_big." + std::to_string(::getpid()))
                                          : directory,
                        big_records);
    }
    const bool own_directory = directory.empty();
    if (own_directory) {
        directory = fs::temp_directory_path() / ("report_bench." + std::to_string(::getpid()));
    }
    fs::create_directories(directory);
    for (int station = 0; station < stations; ++station) {
        write_station(directory, station);
    }
    std::vector<std::string> files;
    std::size_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        files.push_back(entry.path().string());
        bytes += static_cast<std::size_t>(entry.file_size());
    }

#ifdef HPNA_BENCH_FFTW
    // the yardstick's plans and tables made before any timing
    FftwChirpZ fftw(kSampleCount / 2);
    fftw.build_tables();
    if (stations > 0 && !floor_matches(directory, fftw)) {
        std::fprintf(stderr, "report_bench: the floor does not compute what the report does\n");
        return 2;
    }
    FloorTimes best_floor{1e9, 1e9, 1e9};
    double floor_sum = 0;
#endif
    double best_read = 1e9;
    double best_read_cpu = 1e9;
    // [0]: the averages only; [1]: the blocks looked at too
    double best_report[2] = {1e9, 1e9};
    double best_report_cpu[2] = {1e9, 1e9};
    std::size_t records = 0;
    std::size_t interferers = 0;
    std::size_t block_spectra = 0;
    for (int round = 0; round < std::max(rounds, 1); ++round) {
        Clock::time_point start = Clock::now();
        double cpu = processor_seconds();
        if (read_bytes(files) != bytes) {
            std::fprintf(stderr, "report_bench: the files could not be read back\n");
            return 2;
        }
        best_read_cpu = std::min(best_read_cpu, processor_seconds() - cpu);
        best_read = std::min(best_read, seconds_since(start));

        for (int with_blocks = 0; with_blocks < 2; ++with_blocks) {
            start = Clock::now();
            cpu = processor_seconds();
            AnalysisSettings settings;
            settings.block_analysis = with_blocks == 1;
            // as the program reads: two readings, each record taken as it comes
            records = 0;
            interferers = 0;
            block_spectra = 0;
            SideReading side;
            const ReportTaking taking{
                [&](const RecordReport& report) {
                    ++records;
                    interferers += report.interferers.size();
                    block_spectra += static_cast<std::size_t>(report.block_findings.blocks);
                },
                nullptr, false, nullptr};
            read_side({directory.string()}, settings, side, taking);
            best_report_cpu[with_blocks] =
                std::min(best_report_cpu[with_blocks], processor_seconds() - cpu);
            best_report[with_blocks] = std::min(best_report[with_blocks], seconds_since(start));
        }
#ifdef HPNA_BENCH_FFTW
        FloorTimes floor;
        if (!run_floor(files, bytes, fftw, floor, floor_sum)) {
            std::fprintf(stderr, "report_bench: the floor did not read every sample\n");
            return 2;
        }
        if (floor.total() < best_floor.total()) {
            best_floor = floor;
        }
#endif
    }
    if (own_directory) {
        fs::remove_all(directory);
    }
    const double ratio = best_report_cpu[0] / best_read_cpu;
    std::printf(
        "%d stations, %zu files, %.1f MB (%zu records, %zu interferers): processor time: "
        "reading the bytes %.1f ms; the report on the averages %.1f ms: %.2fx (goal: at most "
        "%.1fx); with the %zu block spectra looked at %.1f ms: %.2fx (goal: under %.0f s); "
        "elapsed: %.1f ms, %.1f ms and %.1f ms\n",
        stations, files.size(), static_cast<double>(bytes) / 1e6, records, interferers,
        best_read_cpu * 1e3, best_report_cpu[0] * 1e3, ratio, kGoal, block_spectra,
        best_report_cpu[1] * 1e3, best_report_cpu[1] / best_read_cpu, kBlocksGoalSeconds,
        best_read * 1e3, best_report[0] * 1e3, best_report[1] * 1e3);
    bool floor_kept = true;
#ifdef HPNA_BENCH_FFTW
    const double floor_ratio = best_report_cpu[1] / best_floor.total();
    floor_kept = floor_ratio <= kFloorGoal;
    std::printf(
        "with the blocks looked at against its floor: %.1f ms against %.1f ms (reading the bytes "
        "%.1f ms, a lean parse of the samples lines %.1f ms, the %zu block spectra on FFTW %.1f "
        "ms): %.2fx (goal: at most %.1fx)\n",
        best_report_cpu[1] * 1e3, best_floor.total() * 1e3, best_floor.reading * 1e3,
        best_floor.parsing * 1e3, block_spectra, best_floor.spectra * 1e3, floor_ratio, kFloorGoal);
    if (!std::isfinite(floor_sum)) {
        return 2;
    }
#else
    std::printf("with the blocks looked at against its floor: not measured (built without FFTW)\n");
#endif
    if (records != static_cast<std::size_t>(stations) ||
        block_spectra != static_cast<std::size_t>(stations) * kBlocks) {
        std::fprintf(stderr, "report_bench: %zu records and %zu block spectra, not %d and %d\n",
                     records, block_spectra, stations, stations * kBlocks);
        return 2;
    }
    return (ratio <= kGoal && best_report_cpu[1] < kBlocksGoalSeconds && floor_kept) || !goal ? 0
                                                                                              : 1;
}
