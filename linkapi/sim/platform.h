// What the simulator needs from the system it runs on, one implementation
// per system (platform_posix.cpp, platform_windows.cpp): closing files,
// locks, whole-file reads and atomic replacement of its state file, and real
// waits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace linkapi_sim {

// Closes a file descriptor; answers whether the close went well (a failed
// close can lose data).
bool close_descriptor(int fd);

// An exclusive lock on a file, taken by take_file_lock and given back by
// release_file_lock (or when the process ends, however it ends).
struct FileLock {
    int fd = -1;
};

// Opens (creating) file and waits for its lock. Answers an empty text, or
// what failed ("cannot be opened: ...").
std::string take_file_lock(const std::filesystem::path& file, FileLock& lock);
void release_file_lock(FileLock& lock);

// Reads the whole of file into text. A file that does not exist sets
// missing and is no error. Answers an empty text, or what failed.
std::string read_file_text(const std::filesystem::path& file, std::string& text, bool& missing);

// Replaces file with text in one step: a temporary file beside it, written
// and flushed to the disk, then renamed over it. Answers an empty text, or
// what failed (the file is then as it was).
std::string replace_file_text(const std::filesystem::path& file, std::string_view text);

// Milliseconds of simulated work (a scripted delay): real time, which a
// test's virtual clock does not shorten and a signal does not cut short.
void simulate_delay(uint32_t ms);

}  // namespace linkapi_sim
