/*
 * Holds samples records aside until their spectrum records ask for them, one first-in-first-out
 * chain per directory and MAC text inside a spool. queue_samples appends each entry as a fixed
 * head (next offset, payload size) followed by its payload, then patches the previous entry's head
 * so that it leads to the new one. next_samples reads the entry at the front of the chain and
 * moves the front to its next. samples_entry and samples_from_entry turn a record into payload
 * bytes and back through one shared field list. A station that is asked for while its chain is
 * empty leaves a hashed mark, so an entry that arrives for it later sets came_late.
 */
#include "samples_pairing.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <type_traits>

namespace {

// All bits set: the next field of the head of a chain's last entry.
constexpr std::uint64_t kNone = ~std::uint64_t{0};

// Files in the same directory share a key: "v1/a.txt" and "v1/b.txt" both give "v1" with the MAC.
std::pair<std::string, std::string> station_key(const std::string& file, const std::string& mac) {
    return {std::filesystem::path(file).parent_path().string(), mac};
}

// An index into found_none; the '\n' keeps ("ab","c") apart from ("a","bc"), but different
// stations can still land on the same index.
std::size_t station_bit(const std::pair<std::string, std::string>& key, std::size_t bits) {
    return std::hash<std::string>{}(key.first + '\n' + key.second) % bits;
}

// An entry in the spool: where the station's next entry lies (kNone), the
// payload's size, the payload.
struct EntryHead {
    std::uint64_t next = kNone;
    std::uint64_t size = 0;
};

// Plain values and texts written one after the other.
struct EntryWriter {
    std::string bytes;

    template <typename Value>
    void value(const Value& v) {
        // Bytes are copied as they lie in memory, so an entry is only read back by code with the
        // same layout and byte order.
        static_assert(std::is_trivially_copyable_v<Value>);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // A 64-bit length followed by the characters, with no terminator.
    void text(const std::string& t) {
        value(static_cast<std::uint64_t>(t.size()));
        bytes.append(t);
    }
    template <typename Value>
    void list(const std::vector<Value>& values) {
        value(static_cast<std::uint64_t>(values.size()));
        if (!values.empty()) {
            bytes.append(reinterpret_cast<const char*>(values.data()),
                         values.size() * sizeof(Value));
        }
    }
};

struct EntryReader {
    std::string_view bytes;
    bool good = true;

    template <typename Value>
    void value(Value& v) {
        // Too few bytes: v is left as it was and good turns false; later reads go on, but
        // samples_from_entry rejects the entry at the end.
        if (bytes.size() < sizeof v) {
            good = false;
            return;
        }
        std::memcpy(&v, bytes.data(), sizeof v);
        bytes.remove_prefix(sizeof v);
    }
    // The count is checked against the bytes left divided by unit, so count times unit cannot
    // overflow; with 10 bytes left and unit 8, any count above 1 fails and 0 is returned, so
    // nothing gets consumed.
    std::uint64_t size_of(std::size_t unit) {
        std::uint64_t size = 0;
        value(size);
        if (!good || size > bytes.size() / unit) {
            good = false;
            return 0;
        }
        return size;
    }
    void text(std::string& t) {
        const std::uint64_t size = size_of(1);
        t.assign(bytes.data(), static_cast<std::size_t>(size));
        bytes.remove_prefix(static_cast<std::size_t>(size));
    }
    template <typename Value>
    void list(std::vector<Value>& values) {
        const std::uint64_t size = size_of(sizeof(Value));
        values.resize(static_cast<std::size_t>(size));
        if (!values.empty()) {
            std::memcpy(values.data(), bytes.data(), values.size() * sizeof(Value));
        }
        bytes.remove_prefix(values.size() * sizeof(Value));
    }
};

// The fields of an entry, in their order, for the writer (a const record)
// and the reader alike: one list, so that the two cannot drift apart.
template <typename Entry, typename Record>
void entry_fields(Entry& entry, Record& record) {
    entry.text(record.file);
    entry.value(record.number);
    entry.value(record.header.hw_cfg);
    entry.value(record.header.chip_id);
    entry.text(record.header.hw_str);
    entry.text(record.header.version);
    entry.text(record.header.mac);
    entry.value(record.header.samples);
    entry.value(record.clipped);
    entry.value(record.lines);
    entry.value(record.cut_off);
    // Binds as const or mutable, following Record.
    auto& blocks = record.blocks;
    entry.value(blocks.blocks);
    entry.text(blocks.fault);
    entry.list(blocks.max_db);
    entry.list(blocks.min_db);
    entry.list(blocks.mean_db);
    entry.list(blocks.present_blocks);
    entry.list(blocks.present_db);
    entry.list(blocks.strong_blocks);
    entry.list(blocks.strong_line);
    entry.list(blocks.strong_block);
    entry.list(blocks.strong_db);
    entry.list(blocks.strong_floor_db);
    entry.list(blocks.band_db);
}

}  // namespace

void queue_samples(SamplesQueue& queue, const std::string& file, const std::string& mac,
                   std::string_view entry) {
    const auto key = station_key(file, mac);
    // Checked before the append: if a spectrum record of this station (or of one sharing its hash)
    // already came up empty, this entry arrives late.
    queue.came_late =
        queue.came_late || queue.found_none[station_bit(key, queue.found_none.size())];
    // The first sight of a station creates its Links with empty set.
    SamplesQueue::Links& links = queue.stations[key];
    // The spool's size before the append is the offset of the new head.
    const std::uint64_t at = queue.spool.size();
    const EntryHead head{kNone, entry.size()};
    // If either append fails the entry is never linked, so it is never handed out.
    if (!queue.spool.append({reinterpret_cast<const char*>(&head), sizeof head}) ||
        !queue.spool.append(entry)) {
        return;
    }
    if (links.empty) {
        links.first = at;
        links.empty = false;
    } else {
        // the entry before it now leads to it
        queue.spool.write_at(links.last, {reinterpret_cast<const char*>(&at), sizeof at});
    }
    links.last = at;
}

// A missing or drained chain marks the station's bit; a failed read returns false without
// advancing the chain and without marking it.
bool next_samples(SamplesQueue& queue, const std::string& file, const std::string& mac,
                  std::string& entry) {
    const auto key = station_key(file, mac);
    const auto found = queue.stations.find(key);
    if (found == queue.stations.end() || found->second.empty) {
        queue.found_none[station_bit(key, queue.found_none.size())] = true;
        return false;
    }
    SamplesQueue::Links& links = found->second;
    EntryHead head;
    if (!queue.spool.read_at(links.first, {reinterpret_cast<char*>(&head), sizeof head})) {
        return false;
    }
    entry.resize(static_cast<std::size_t>(head.size));
    if (!queue.spool.read_at(links.first + sizeof head, {entry.data(), entry.size()})) {
        return false;
    }
    // Once the chain drains, first holds kNone, but it is not read again: the next queue_samples
    // sees empty and sets first anew.
    links.empty = head.next == kNone;
    links.first = head.next;
    return true;
}

std::string samples_entry(const SamplesRecord& record) {
    EntryWriter out;
    entry_fields(out, record);
    return std::move(out.bytes);
}

// Accepted only when every read succeeded and no bytes are left over.
bool samples_from_entry(std::string_view entry, SamplesRecord& record) {
    EntryReader in{entry};
    entry_fields(in, record);
    return in.good && in.bytes.empty();
}
