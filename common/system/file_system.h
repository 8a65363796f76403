// The file operations the tools need that the standard library does not
// give alike on every system. One implementation per system
// (file_system_posix.cpp, file_system_windows.cpp).
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <span>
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
// A file that is closed when it goes.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;
// Reads a regular file, opened as above, from its start to its end in
// pieces, so that a file of any size takes no more memory than the place
// given: room() gives the place for the next bytes (never empty), take(n)
// gets how many went there, 0 at the end of the file, and answers false to
// stop reading. False when the file cannot be opened or a read fails.
bool read_regular_file(const std::string& path, const std::function<std::span<char>()>& room,
                       const std::function<bool(std::size_t)>& take);

// 0 when the user may make files in directory (an existing directory),
// else the errno that says why not (EACCES, EROFS...). Windows answers 0:
// there the write itself tells.
int directory_write_error(const std::string& directory);

// 0 when the user may write the existing file path (a file the user may
// not write is not written, neither in place nor replaced), else the errno
// that says why not (EROFS, EACCES...). A look before writing: the write
// itself may still fail for what only it finds out. Windows answers 0:
// there the write itself tells.
int file_write_error(const std::string& path);

// Makes a new directory that only this user may enter (mode 0700), named
// stem and some random letters, in the system's directory for temporary
// files ($TMPDIR where it is set to an absolute name, else /tmp); path
// receives its name. False (errno set) when none can be made.
bool make_private_directory(const std::string& stem, std::string& path);

// directory and name joined with the system's separator.
std::string join_path(const std::string& directory, const std::string& name);
