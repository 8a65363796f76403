// How names and texts stand in gnuplot scripts, and how a picture that
// gnuplot draws is made: gnuplot draws into a fresh directory that only
// this run can write, the picture is checked to be whole, and the tool puts
// it in place as it writes its other files (output_target.h), so that a
// picture's name never leads gnuplot through a link or into a file that is
// not to be written. Shared by the measurement, the replot and the report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Quoting

// The form of a file name that gnuplot opens as that same file: "./" before
// a name it would take as something else ("<..." a command to read from,
// "|..." one to write to, "$..." a datablock, "~/..." the home directory,
// "-" inline data, "+" and "++" pseudo-files, and a leading quote).
std::string gnuplot_file_name(const std::string& name);

// A file name as it stands inside single quotes in a script, in the form
// of gnuplot_file_name with its quotes doubled.
std::string gnuplot_quoted_name(const std::string& name);

// Whether a name can stand in a script at all (no line breaks or NULs).
bool usable_in_script(const std::string& name);

// Whether gnuplot reads the quoted form of a file name back as that name:
// it can stand in a script and holds no two single quotes in a row.
bool gnuplot_readable_name(const std::string& name);

// Text to stand between double quotes in a script: every character but
// letters, digits and a few plain signs is written as an octal escape, so
// no quote, backslash, backquote or line break reaches gnuplot as itself.
std::string gnuplot_double_quoted_text(std::string_view text);

// Whether gnuplot reads text back whole between single quotes with its
// quotes doubled: not when a quote stands first or next to another quote
// (gnuplot then ends the string early; it runs nothing, but the command
// fails).
bool gnuplot_single_quotable(std::string_view text);

// Text to stand between single quotes in a script (single quotes doubled);
// for text that gnuplot_single_quotable accepts.
std::string gnuplot_single_quoted_text(std::string_view text);

// ---------------------------------------------------------------------------
// Pictures

// A fresh directory of the run's own (mode 0700, in $TMPDIR or the
// system's temporary directory) where gnuplot draws and its scripts wait;
// removed with everything in it when the object goes. Its name can stand in
// a script (gnuplot_readable_name).
class PictureWorkspace {
public:
    PictureWorkspace() = default;
    ~PictureWorkspace();
    PictureWorkspace(const PictureWorkspace&) = delete;
    PictureWorkspace& operator=(const PictureWorkspace&) = delete;

    // Makes the directory (once); false with problem set when it cannot.
    bool create(std::string& problem);
    // A file of the workspace.
    std::string file(const std::string& name) const;
    // Writes a file of the workspace whole (a script); false when it cannot.
    bool write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

// Whether the file at path is a whole picture: a GIF ends with its trailer
// (0x3B), a PNG with its IEND chunk. A picture cut off by a full disk or a
// killed gnuplot is not.
bool whole_picture(const std::string& path);

enum class PicturePlacing { kPlaced, kNotWhole, kNotWritten };

// Puts the picture gnuplot drew at drawn in place as target, by the rules
// of the tools' output files (output_target.h): replaced in one step, a
// link followed only where the link rules allow it. kNotWhole: drawn is
// missing or cut off, nothing is written; kNotWritten: target could not be
// written and is as it was (problem says why).
PicturePlacing place_picture(const std::string& drawn, const std::string& target,
                             std::string& problem);

// How a failed placing is told after "picture <name> not made: ".
std::string picture_problem(PicturePlacing placing, const std::string& problem);
