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

#include "status.h"

// Lists directory into "_filelist.tmp", reads the header of every file of
// the listing, writes the time script and the frequency script with one
// curve per samples or spectrum file, and runs gnuplot on them. 0; -1 when
// the directory does not exist; 50 when it cannot be listed or the listing
// or a script cannot be written (gnuplot is not run then).
Status replot_directory(const std::string& directory);
