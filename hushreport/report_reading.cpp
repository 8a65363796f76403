#include "report_reading.h"

#include "interruption.h"
#include "network_interferers.h"
#include "record_analysis.h"
#include "samples_pairing.h"

namespace {

bool interrupted() {
    return interruption_signal() != 0;
}

// What is done with each report: counted, taken, kept for its station.
void deliver(const RecordReport& report, const AnalysisSettings& settings, SideReading& side,
             const ReportTaking& taking) {
    ++side.reports;
    if (taking.take) {
        taking.take(report);
    }
    if (taking.pictures != nullptr) {
        taking.pictures->add_record(report);
    }
    if (taking.every_record_stands ? report.record != nullptr : speaks_for_station(report)) {
        keep_station_record(side.stations, report, side.reports);
    }
    if (!speaks_for_station(report)) {
        count_for_exit(side.exit, report, settings);
    }
    // a judged record of a station counts once its station's newest is known
}

// A station's history does not count: its newest judged record does.
void count_stations(const AnalysisSettings& settings, SideReading& side) {
    for (const auto& station : side.stations.stations) {
        if (station->judged_verdict) {
            RecordReport newest;
            newest.verdict = *station->judged_verdict;
            count_for_exit(side.exit, newest, settings);
        }
    }
}

// The report of a spectrum record with the samples record that goes with
// it, if one waits in queue.
RecordReport paired_report(SpectrumRecord& record, SamplesQueue& queue, SamplesRecord& samples,
                           std::string& entry, const AnalysisSettings& settings) {
    const bool paired = next_samples(queue, record.file, record.header.mac, entry) &&
                        samples_from_entry(entry, samples);
    return analyse_paired(record, paired ? &samples : nullptr, settings);
}

enum class Reading { kDone, kStartOver, kInterrupted };

// One reading of every file, each spectrum record judged as it comes with
// the samples records read before it: right where every samples record
// comes before its spectrum record (samples_<MAC> before spectrum_<MAC>,
// samples.txt before spectrum.txt), which the queue tells (came_late).
Reading read_once(const std::vector<std::string>& paths, const AnalysisSettings& settings,
                  SideReading& side, const ReportTaking& taking) {
    SamplesQueue queue;
    SamplesRecord samples;
    std::string entry;
    MeasurementSink sink;
    sink.samples = [&](SamplesRecord& record) {
        queue_samples(queue, record.file, record.header.mac, samples_entry(record));
    };
    sink.spectrum = [&](SpectrumRecord& record) {
        deliver(paired_report(record, queue, samples, entry, settings), settings, side, taking);
    };
    sink.file_done = [&](const FileOutcome& outcome) {
        if (!outcome.skipped.empty()) {
            side.skipped.push_back({outcome.file, outcome.skipped, false});
        } else if (!outcome.fault.empty()) {
            side.unjudged.push_back({outcome.file, outcome.fault, outcome.unreadable});
        }
        if (taking.pictures != nullptr) {
            taking.pictures->end_file();
        }
    };
    sink.go_on = [&] { return !interrupted() && !queue.came_late; };
    read_measurement_files(paths, {true, block_reading_for(settings), true}, sink);
    if (interrupted()) {
        return Reading::kInterrupted;
    }
    if (queue.came_late) {
        return Reading::kStartOver;
    }
    for (const SkippedFile& file : side.unjudged) {
        deliver(file_report(file), settings, side, taking);
    }
    side.problem = queue.spool.problem();
    return Reading::kDone;
}

// Two readings: the first sets every samples record aside (and passes over
// the spectrum lines), the second reads again the files that hold spectrum
// records and judges each as it comes.
Reading read_twice(const std::vector<std::string>& paths, const AnalysisSettings& settings,
                   SideReading& side, const ReportTaking& taking) {
    // The files with a fault or spectrum records, in reading order: the
    // first reading tells the faults of files without spectrum records, the
    // second (which reads their lines) those of the others.
    struct FileNote {
        SkippedFile fault;  // its reason empty: none
        bool spectra = false;
    };
    std::vector<FileNote> notes;
    SamplesQueue queue;
    MeasurementSink first;
    first.samples = [&](SamplesRecord& record) {
        queue_samples(queue, record.file, record.header.mac, samples_entry(record));
    };
    first.file_done = [&](const FileOutcome& outcome) {
        if (!outcome.skipped.empty()) {
            side.skipped.push_back({outcome.file, outcome.skipped, false});
        } else if (!outcome.fault.empty() || outcome.spectrum_records > 0) {
            notes.push_back(
                {{outcome.file, outcome.fault, outcome.unreadable}, outcome.spectrum_records > 0});
        }
    };
    first.go_on = [] { return !interrupted(); };
    read_measurement_files(paths, {true, block_reading_for(settings), false}, first);
    if (interrupted()) {
        return Reading::kInterrupted;
    }

    SamplesRecord samples;
    std::string entry;
    std::vector<FileNote*> read_again;
    std::vector<std::string> files;
    for (FileNote& file : notes) {
        if (file.spectra) {
            read_again.push_back(&file);
            files.push_back(file.fault.file);
        }
    }
    std::size_t done = 0;
    MeasurementSink second;
    second.spectrum = [&](SpectrumRecord& record) {
        deliver(paired_report(record, queue, samples, entry, settings), settings, side, taking);
    };
    second.file_done = [&](const FileOutcome& outcome) {
        FileNote& note = *read_again[done++];
        note.fault = {outcome.file, outcome.fault, outcome.unreadable};
        if (!outcome.skipped.empty()) {
            note.fault = {outcome.file, "it changed while the report read it", true};
        }
        if (taking.pictures != nullptr) {
            taking.pictures->end_file();
        }
    };
    second.go_on = first.go_on;
    read_measurement_file_list(files, {false, {false, 0}, true}, second);
    if (interrupted()) {
        return Reading::kInterrupted;
    }
    for (const FileNote& file : notes) {
        if (!file.fault.reason.empty()) {
            side.unjudged.push_back(file.fault);
            deliver(file_report(file.fault), settings, side, taking);
        }
    }
    side.problem = queue.spool.problem();
    return Reading::kDone;
}

}  // namespace

bool read_side(const std::vector<std::string>& paths, const AnalysisSettings& settings,
               SideReading& side, const ReportTaking& taking) {
    Reading reading = read_once(paths, settings, side, taking);
    if (reading == Reading::kStartOver) {
        // a spectrum record came before its samples record: what was taken
        // is dropped and the files are read again, the samples first
        side = SideReading{};
        if (taking.start_over) {
            taking.start_over();
        }
        reading = read_twice(paths, settings, side, taking);
    }
    if (reading != Reading::kDone) {
        return false;
    }
    count_stations(settings, side);
    return true;
}
