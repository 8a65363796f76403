// How many records a measurement file holds: each record begins with its
// "# type" header lines, so a run of lines that begin with "#" after a line
// that does not (or at the start of the file) begins one.
#pragma once

#include <string>

// The records of the regular file path; 0 when it is none or cannot be
// read (a device, a FIFO: nothing is opened but a regular file).
int count_records(const std::string& path);
