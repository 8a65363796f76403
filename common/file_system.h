// The file operations the tools need that the standard library does not
// give alike on every system. One implementation per system
// (file_system_posix.cpp, file_system_windows.cpp).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

enum class FileKind { kMissing, kRegular, kDirectory, kOther };

// What path is, following symbolic links.
FileKind file_kind(const std::string& path);
// What the directory entry path itself is: a symbolic link is kOther.
FileKind entry_kind(const std::string& path);
// Whether both paths name the same existing file or directory.
bool same_file(const std::string& a, const std::string& b);

// A file for binary reading and writing that has no name left in the file
// system (or loses it when closed, whatever ends the process), created in
// directory ("" for the current one). Null when it cannot be created.
std::FILE* open_unnamed_file(const std::string& directory);
// Opens a regular file for reading bytes as they are (no line-end
// translation); null for anything else: a directory, a FIFO, a device, a
// missing or unreadable file. What path names is looked at before it is
// opened, so nothing but a regular file is ever opened (a device's open can
// act on it), and what was opened is checked to be that same file.
std::FILE* open_regular_file_for_reading(const std::string& path);
// Reads a regular file, opened as above, whole: room(n) gives the place for
// its n bytes (the size it has when opened; what it grows by later is not
// read, what it loses is missing from size). False when it cannot be opened
// or read.
bool read_regular_file(const std::string& path, const std::function<char*(std::size_t)>& room,
                       std::size_t& size);

// directory and name joined with the system's separator.
std::string join_path(const std::string& directory, const std::string& name);
