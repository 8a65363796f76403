// Drawing the graphs again from a directory of saved measurement files.
//
// The files may come from other machines: everything read from them is
// written into the gnuplot scripts inside quotes that gnuplot cannot be
// made to leave, and no entry of the directory is written to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "header_reader.h"
#include "hw_profile.h"
#include "status.h"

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

// Lists directory into "_filelist.tmp", reads the header of every file of
// the listing, writes the time script and the frequency script with one
// curve per samples or spectrum file, and runs gnuplot on them. 0; -1 when
// the directory does not exist; 50 when it cannot be listed or the listing
// or a script cannot be written (gnuplot is not run then).
Status replot_directory(const std::string& directory);
