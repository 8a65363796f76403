// The samples records of a reading, kept aside until their spectrum
// records come: the n-th spectrum record of a station (its MAC text) goes
// with the n-th samples record of the same station in the same directory,
// and with no other. The records wait in a spool, linked station by
// station, so that memory holds one entry per station and directory
// whatever the number of records.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "measurement_records.h"
#include "report_spool.h"

struct SamplesQueue {
    explicit SamplesQueue(std::size_t memory_limit = kSpoolMemoryBytes) : spool(memory_limit) {}

    struct Links {
        std::uint64_t first = 0;  // the next entry to be taken
        std::uint64_t last = 0;   // the entry added last
        bool empty = true;
    };
    Spool spool;
    std::map<std::pair<std::string, std::string>, Links> stations;  // by directory and MAC text
    // The stations (by a hash) of which a spectrum record found no samples
    // record: one that comes later came late (or shares the hash).
    std::vector<bool> found_none = std::vector<bool>(std::size_t{1} << 16);
    // A samples record came after a spectrum record of its station had been
    // taken without one: the records read so far may have been paired
    // wrongly.
    bool came_late = false;
};

// Adds an entry for the samples record of file (its directory) and mac.
void queue_samples(SamplesQueue& queue, const std::string& file, const std::string& mac,
                   std::string_view entry);
// Takes the entry that goes with the next spectrum record of the station
// mac in file's directory into entry; false when there is none (so far:
// see came_late), or the spool failed (queue.spool.good()).
bool next_samples(SamplesQueue& queue, const std::string& file, const std::string& mac,
                  std::string& entry);

// A samples record as an entry, and back; false for an entry that is not
// one.
std::string samples_entry(const SamplesRecord& record);
bool samples_from_entry(std::string_view entry, SamplesRecord& record);
