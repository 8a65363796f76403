/*
 * Provides what the tools share for driving gnuplot: file names and texts put in a form that can
 * stand in scripts, a private workspace directory where scripts are written and gnuplot draws, and
 * the step that checks a drawn picture and copies it to its target. A picture is first read into
 * memory and checked to end with a GIF trailer or the PNG end chunk. Only then is it written
 * through the output rules (open_output, then complete_output or discard_output), waiting when
 * another run holds the target.
 */
#include "gnuplot_picture.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "file_system.h"
#include "output_target.h"
#include "text_format.h"

std::string gnuplot_file_name(const std::string& name) {
    const bool taken_otherwise =
        name == "-" || name == "+" || name == "++" ||
        (!name.empty() && std::string("<|$~'").find(name.front()) != std::string::npos);
    return taken_otherwise ? "./" + name : name;
}

std::string gnuplot_quoted_name(const std::string& name) {
    return gnuplot_single_quoted_text(gnuplot_file_name(name));
}

bool usable_in_script(const std::string& name) {
    // The length argument keeps the NUL, where a plain literal would end the set before it.
    return name.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

bool gnuplot_readable_name(const std::string& name) {
    return usable_in_script(name) && gnuplot_single_quotable(gnuplot_file_name(name));
}

std::string gnuplot_double_quoted_text(std::string_view text) {
    static constexpr std::string_view kPlain = " .-_:+,/()#=";
    std::string quoted;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above are escaped even where the locale counts them as letters.
        if ((byte < 0x80 && std::isalnum(byte) != 0) || kPlain.find(c) != std::string_view::npos) {
            quoted += c;
        } else {
            // Each escaped byte becomes a backslash and three octal digits, e.g. a double quote
            // (34) becomes \042.
            quoted += format_text("\\%03o", static_cast<unsigned>(byte));
        }
    }
    return quoted;
}

bool gnuplot_single_quotable(std::string_view text) {
    // e.g. "a'b" passes, while "'a" and "a''b" do not.
    return !text.starts_with('\'') && text.find("''") == std::string_view::npos;
}

std::string gnuplot_single_quoted_text(std::string_view text) {
    std::string quoted;
    for (char c : text) {
        quoted += c;
        if (c == '\'') {
            // A quote is written twice, e.g. it's becomes it''s.
            quoted += '\'';
        }
    }
    return quoted;
}

namespace {

// Whether an output is open, once another run that was writing the same
// file (and holds its lock) has put its own in place.
bool opened(OutputOpening opening, OutputTarget& output) {
    // kBusy means another run holds the file's lock; the output counts as open only when
    // wait_for_output then succeeds.
    return opening == OutputOpening::kOpened ||
           (opening == OutputOpening::kBusy && wait_for_output(output));
}

}  // namespace

PictureWorkspace::~PictureWorkspace() {
    if (!path_.empty()) {
        std::error_code ignored;  // a directory of the run's own: no link in it is followed
        std::filesystem::remove_all(path_, ignored);
    }
}

bool PictureWorkspace::create(std::string& problem) {
    // A later call keeps the directory that the first call made.
    if (!path_.empty()) {
        return true;
    }
    if (!make_private_directory("hushpicture", path_)) {
        problem = std::strerror(errno);
        // Cleared so that a failed create leaves nothing for the destructor to remove.
        path_.clear();
        return false;
    }
    if (!gnuplot_readable_name(path_)) {
        std::error_code ignored;
        // Removed at once while still empty; clearing path_ keeps the destructor away from it.
        std::filesystem::remove(path_, ignored);
        path_.clear();
        problem = "the temporary directory's name cannot stand in a gnuplot script";
        return false;
    }
    return true;
}

std::string PictureWorkspace::file(const std::string& name) const {
    return join_path(path_, name);
}

bool PictureWorkspace::write(const std::string& name, const std::string& text) const {
    OutputTarget output;
    // Fails until create has succeeded, since path_ is empty before then; a workspace file is
    // written by the same output rules as any other output.
    if (path_.empty() || !opened(open_output(file(name), false, output), output)) {
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), output.stream) != text.size()) {
        // After a short write the partial file is discarded, not put in place.
        discard_output(output);
        return false;
    }
    return complete_output(output);
}

namespace {

bool whole_picture_bytes(const std::string& bytes) {
    static const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
    // the last chunk: no data, "IEND" and its fixed checksum
    static const std::string kPngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) {
        // A GIF must hold more than its six-byte header and end with the trailer byte.
        return bytes.size() > 6 && bytes.back() == '\x3b';
    }
    // A PNG must be at least as long as signature and end chunk together, so the two cannot
    // overlap.
    return bytes.size() >= kPngSignature.size() + kPngEnd.size() &&
           bytes.starts_with(kPngSignature) && bytes.ends_with(kPngEnd);
}

bool read_picture(const std::string& path, std::string& bytes) {
    // pictures are small (some 30 kB); a file far beyond any is no picture
    constexpr std::size_t kLargest = std::size_t{64} << 20;
    // One 64 KiB buffer is reused for every read; take appends each piece to bytes.
    std::vector<char> piece(1 << 16);
    return read_regular_file(
        path, [&] { return std::span<char>(piece); },
        [&](std::size_t n) {
            bytes.append(piece.data(), n);
            // Past 64 MiB, answering false stops the reading, and the bytes read so far are left
            // for whole_picture_bytes to judge.
            return bytes.size() <= kLargest;
        });
}

}  // namespace

bool whole_picture(const std::string& path) {
    std::string bytes;
    return read_picture(path, bytes) && whole_picture_bytes(bytes);
}

PicturePlacing place_picture(const std::string& drawn, const std::string& target,
                             std::string& problem) {
    std::string bytes;
    if (!read_picture(drawn, bytes) || !whole_picture_bytes(bytes)) {
        return PicturePlacing::kNotWhole;
    }
    OutputTarget output;
    // Cleared so that a failure which sets no errno gets the fixed message, not a stale one.
    errno = 0;
    if (!opened(open_output(target, false, output), output)) {
        problem = errno != 0 ? std::strerror(errno) : "it could not be opened";
        return PicturePlacing::kNotWritten;
    }
    errno = 0;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), output.stream) == bytes.size() &&
        complete_output(output);
    if (!written) {
        problem = errno != 0 ? std::strerror(errno) : "it could not be written";
        // Discarding leaves the target as it was.
        discard_output(output);
        return PicturePlacing::kNotWritten;
    }
    return PicturePlacing::kPlaced;
}

std::string picture_problem(PicturePlacing placing, const std::string& problem) {
    switch (placing) {
        case PicturePlacing::kPlaced:
            return "";
        case PicturePlacing::kNotWhole:
            return "gnuplot drew no whole picture";
        case PicturePlacing::kNotWritten:
            return "it could not be written (" + problem + ")";
    }
    // Reached only for a value outside the enum.
    return "";
}
