/*
 * Measures one station's noise floor: connects, reads its profile, puts it into noise-measurement
 * mode, captures config.repetitions sample blocks, and writes the spectrum and samples files. Each
 * block is drained, polled, captured, decoded from little-endian 12-bit words, fed to the spectrum
 * estimator and appended to a spool file, so memory holds one block. The helpers retry their
 * device calls with short sleeps and check for an interruption before each attempt, so a signal
 * ends the measurement with its status. One OutputGroup holds both files' locks from before noise
 * mode until both are written and counted.
 */
#include "noise_capture.h"

#include <array>
#include <cstdio>
#include <new>
#include <vector>

#include "hw_profile_reader.h"
#include "interruption.h"
#include "measurement_files.h"
#include "output_file.h"
#include "record_count.h"
#include "sample_spool.h"
#include "sleep.h"
#include "spectrum.h"
#include "station_table.h"
#include "wall_clock.h"

namespace {

// Read by both the registration check (four bytes, byte 2) and the per-block poll (one byte,
// status only).
constexpr uint32_t kRegistrationWordAddress = 0x800020B8;
constexpr int kEnableTries = 5;
constexpr int kCaptureTries = 5;
constexpr int kPollTries = 3;
constexpr uint32_t kRetryWaitMs = 300;
constexpr uint32_t kPollWaitMs = 1000;
// Chip 2 reads a fixed 6144-byte buffer and its samples start 500 words in; other chips read
// exactly two bytes per sample.
constexpr uint32_t kChip2BufferBytes = 6144;
constexpr std::size_t kChip2SampleOffset = 500;
// A receive queue that never empties must not hold the capture forever.
constexpr int kMaxDrainedFrames = 65536;

Status enable_noise_measurement(linkapi_handle connection) {
    Status status = kStatusOk;
    // Up to five tries 300 ms apart; the last status is returned if all of them fail. The progress
    // line starts with a carriage return, so each retry overwrites the last.
    for (int attempt = 1; attempt <= kEnableTries; ++attempt) {
        if (const Status interrupted = interruption_status(); interrupted != kStatusOk) {
            return interrupted;
        }
        status = CERT_enable_noise_measure(connection, LINKAPI_TIMEOUT);
        if (status == kStatusOk) {
            return kStatusOk;
        }
        std::printf("\rfailed to to enable noise measurement ,  trying again (try #%d)...",
                    attempt);
        std::fflush(stdout);
        sleep_ms(kRetryWaitMs);
    }
    std::fprintf(stderr, "(!) failed to enable noise measurement mode (stat=%lu)%15s\n",
                 status_text(status), "");
    return status;
}

// Up to three reads of the registration word; byte 2 set means registered.
Status check_registration(linkapi_handle connection, const StationJob& job) {
    Status status = kStatusOk;
    for (int attempt = 0; attempt < kPollTries; ++attempt) {
        if (const Status interrupted = interruption_status(); interrupted != kStatusOk) {
            return interrupted;
        }
        std::array<uint8_t, 4> word{};
        status = IO_read_mem(connection, kRegistrationWordAddress, word.data(), word.size());
        // A good read with byte 2 at zero is retried like a failed one.
        if (status == kStatusOk && word[2] != 0) {
            return kStatusOk;
        }
        sleep_ms(kPollWaitMs);
    }
    // Only the last attempt's status counts: if it failed, the server is reported unreachable even
    // when an earlier read worked.
    if (status != kStatusOk) {
        std::fprintf(stderr, "\r(!) failed to communicate with the server (stat=%lu)%9s\n",
                     status_text(status), "");
        return status;
    }
    // An unregistered station is an error only when the server is a different station from the
    // local device.
    if (job.server != job.local_device) {
        std::fprintf(stderr, "(!) error: the server did not register with a master.");
        return kStatusFailure;
    }
    return kStatusOk;  // the local device measuring itself needs no master
}

// A check before each block that the station answers: any successful one-byte read passes,
// whatever its value.
Status poll_station(linkapi_handle connection) {
    Status status = kStatusOk;
    for (int attempt = 0; attempt < kPollTries; ++attempt) {
        if (const Status interrupted = interruption_status(); interrupted != kStatusOk) {
            return interrupted;
        }
        uint8_t byte = 0;
        status = IO_read_mem(connection, kRegistrationWordAddress, &byte, 1);
        if (status == kStatusOk) {
            return kStatusOk;
        }
        sleep_ms(kPollWaitMs);
    }
    std::fprintf(stderr, "(!) failed to communicate with the server (stat=%lu)\n",
                 status_text(status));
    return status;
}

// One block into buffer, with up to five attempts.
Status capture_block(linkapi_handle connection, int32_t repetition, int32_t reps,
                     uint32_t buffer_bytes, std::vector<uint8_t>& buffer) {
    const unsigned long total = static_cast<uint32_t>(reps);
    Status status = kStatusOk;
    for (unsigned attempt = 1; attempt <= kCaptureTries; ++attempt) {
        if (const Status interrupted = interruption_status(); interrupted != kStatusOk) {
            return interrupted;
        }
        // A failed start is reported and waited out, but the read below is still tried in the same
        // attempt.
        const Status started = CERT_start_noise_sampling(connection, LINKAPI_TIMEOUT);
        if (started != kStatusOk) {
            std::fprintf(stderr, "(!) failed to start noise sampling (stat=%lu)\n",
                         status_text(started));
            sleep_ms(kRetryWaitMs);
        }
        std::printf("\rgetting sample #%d out of %lu...%44s", repetition, total, "");
        std::fflush(stdout);
        // Zeroed on each attempt, so nothing from an earlier attempt or block is left in it.
        std::fill(buffer.begin(), buffer.end(), 0);
        uint32_t size = buffer_bytes;
        status = CERT_get_noise_sampling(connection, buffer.data(), &size);
        if (status == kStatusOk) {
            return kStatusOk;
        }
        std::printf("\rfailed during getting sample #%d out of %lu , trying again (try #%u)...",
                    repetition, total, attempt);
        std::fflush(stdout);
        sleep_ms(kRetryWaitMs);
    }
    std::fprintf(stderr, "\r(!) failed to get noise samples (stat=%lu)%31s\n", status_text(status),
                 "");
    return status;
}

}  // namespace

// Keeps asking for a received frame's size with a 100 ms wait; it stops at the first answer other
// than 53, or after 65536 answers.
void drain_receive_queue(linkapi_handle connection) {
    for (int frame = 0; frame < kMaxDrainedFrames; ++frame) {
        uint32_t length = 0;
        if (ETH_rx(connection, nullptr, &length, 100) != kStatusSizeAnswer) {
            return;
        }
    }
}

// Samples are 12-bit two's complement in 16-bit words: bit 11 set fills the top four bits, so
// 0x0800 becomes -2048 and 0x07FF stays 2047. A word with upper bits set but bit 11 clear, such as
// 0x1000 (4096), stays above 2047 and marks the block clipped.
bool sign_extend_block(std::span<int16_t> block) {
    bool clipped = false;
    for (int16_t& sample : block) {
        auto word = static_cast<uint16_t>(sample);
        if ((word & 0x0800u) != 0) {
            word |= 0xF000u;
        }
        sample = static_cast<int16_t>(word);
        if (sample > 2047) {
            clipped = true;
        }
    }
    return clipped;
}

Status measure_station(const RunConfig& config, const StationJob& job, MeasurementState& state,
                       SpectrumEstimator& estimator, ServerSession& server, StationResult& result) {
    // Cleared first, so a failure returns a result holding only what this call set.
    result = StationResult{};
    result.started_ms = wall_clock_ms();
    // The wall time stamps the start; the elapsed clock, which never goes back, measures the block
    // offsets.
    const int64_t started = elapsed_clock_ms();
    Status status = server.connection().open(job.interface_address, job.server.data());
    if (status != kStatusOk) {
        std::fprintf(stderr, "(!) failed to connect to server (stat=%lu)\n", status_text(status));
        // No explanation of the unreached station when a signal ended the open.
        if (interruption_signal() == 0) {
            explain_unreached_station(job.interface_address, job.local_device, job.server);
        }
        return status;
    }
    const linkapi_handle connection = server.connection().handle();
    const MacAddress& m = job.server;
    std::printf("Measuring noise floor on %02x:%02x:%02x:%02x:%02x:%02x\n", m[0], m[1], m[2], m[3],
                m[4], m[5]);

    // A profile that cannot be read leaves chip id 0 and hw_cfg 0 in place.
    status = read_hw_profile(connection, state, result.profile);
    result.profile_read = status == kStatusOk;
    result.calibrated = state.calibration.valid;
    if (status != kStatusOk) {
        std::fprintf(stderr,
                     "(!) unrecognized HW init! results won't be correctly scaled (stat=%lu)\n",
                     status_text(status));
        // A scale of 1 lets the measurement go on with unscaled results.
        result.profile.scale = 1.0;
    }
    const int32_t n = state.sample_count;
    const uint8_t chip_id = result.profile.version.chip_id;

    status = prepare_spectrum(estimator, n);
    if (status != kStatusOk) {
        return status;
    }

    // another run writing the same files is waited for before the station
    // is put into noise-measurement mode, not while it is in it
    OutputGroup station_files;
    if (!wait_for_other_writers(job.spectrum_file, station_files) ||
        !wait_for_other_writers(job.samples_file, station_files)) {
        // A failed wait is reported with the interruption's status when a signal is noted, and
        // with 50 otherwise.
        return interruption_signal() != 0 ? interruption_status() : kStatusFailure;
    }
    status = enable_noise_measurement(connection);
    if (status != kStatusOk) {
        return status;
    }

    // The blocks go to disk as they come, so memory does not grow with -R.
    const std::size_t block_samples = static_cast<std::size_t>(n);
    SampleSpool spool;
    // The spool is opened with the samples file's name and holds every block until the samples
    // file is written.
    if (!spool.open(job.samples_file)) {
        std::fprintf(stderr, "(!) the captured samples cannot be stored: no temporary file\n");
        return kStatusFailure;
    }
    result.mac_text = mac_text(job.server);

    status = check_registration(connection, job);
    if (status != kStatusOk) {
        return status;
    }

    result.clipped = false;
    // For chip 2, 500 words are skipped, so sample k comes from bytes 1000+2k and 1001+2k of the
    // 6144 read.
    const uint32_t buffer_bytes = chip_id == 2 ? kChip2BufferBytes : static_cast<uint32_t>(n) * 2;
    const std::size_t offset = chip_id == 2 ? kChip2SampleOffset : 0;
    std::vector<uint8_t> buffer(LINKAPI_NOISE_BUFFER_WORDS * 2);
    std::vector<int16_t> samples(block_samples);
    // Repetitions count from 1 for the progress text; zero or negative repetitions capture
    // nothing.
    for (int32_t repetition = 1; repetition <= config.repetitions; ++repetition) {
        // For each block: drain queued frames, confirm the station answers, then capture.
        drain_receive_queue(connection);
        status = poll_station(connection);
        if (status != kStatusOk) {
            return status;
        }
        status = capture_block(connection, repetition, config.repetitions, buffer_bytes, buffer);
        if (status != kStatusOk) {
            return status;
        }
        // Milliseconds from this call's start to the arrival of this block.
        result.block_offsets_ms.push_back(elapsed_clock_ms() - started);
        const std::span<int16_t> block(samples);
        for (std::size_t k = 0; k < block_samples; ++k) {
            const std::size_t byte = 2 * (offset + k);  // little-endian words
            // Low byte first: bytes 0x34, 0x12 give 0x1234.
            block[k] = static_cast<int16_t>(buffer[byte] | (buffer[byte + 1] << 8));
        }
        if (sign_extend_block(block)) {
            result.clipped = true;
        }
        status = accumulate_block(estimator, block);
        if (status != kStatusOk) {
            return status;
        }
        // The block goes to the spool after the estimator has taken it; a failed append ends the
        // run with 50.
        if (!spool.append(block)) {
            std::fprintf(stderr, "(!) the captured samples cannot be stored (is the disk full?)\n");
            return kStatusFailure;
        }
    }

    // Checked once more here, so no file is written after a signal.
    status = interruption_status();
    if (status != kStatusOk) {
        return status;
    }
    std::vector<SpectrumLine> lines;
    status = finish_spectrum(estimator, config.repetitions, chip_id, result.profile.scale,
                             state.freq_offset, state.calibration, lines);
    if (status != kStatusOk) {
        return status;
    }

    const MeasurementHeader header{result.profile.hw_cfg, hw_name_of(result.profile.hw_cfg),
                                   result.profile.version, result.mac_text};
    // The calibration header line is written only for a station with a valid calibration.
    const CalibrationRecord* calibration =
        state.calibration.valid ? &state.calibration.record : nullptr;
    // both files under their locks, which no other run takes in between
    status = write_spectrum_file(job.spectrum_file, config.append, header, calibration, lines,
                                 station_files);
    if (status != kStatusOk) {
        return status;
    }
    status = write_samples_file(job.samples_file, config.append, header, spool, n,
                                config.repetitions, station_files);
    if (status != kStatusOk) {
        return status;
    }
    // counted while the files are still held: no other run's record comes between
    result.spectrum_record = count_records(job.spectrum_file);
    result.samples_record = count_records(job.samples_file);
    // The locks are freed only after both files are written and counted.
    station_files.release();
    result.files_written = true;

    // In network mode, the server session is ended here and its status is the result.
    if (config.network_mode) {
        return server.end();
    }
    return kStatusOk;
}
