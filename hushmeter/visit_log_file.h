// Where the visit log lies and how a line is added to it: in each
// directory that receives the run's measurement files, under the name
// kVisitLog, appended as every output file is (output_file.h): under the
// file's lock that -a takes too, whole or not at all, never through a link
// planted in a shared sticky directory. The log's own name is never a
// symbolic link, a FIFO or a device: such a log is refused, so a line never
// lands elsewhere and a run never hangs on a FIFO.
#pragma once

#include <string>
#include <vector>

#include "output_plan.h"

// The logs of a run: one per directory that its samples and spectrum files
// go to (one when they all lie in the same directory), in the order of the
// files. A file that is a device, a FIFO or the standard output
// (/dev/stdout, /dev/null) is written where it is, and its directory gets
// no log; a run whose files all go there has none.
std::vector<std::string> visit_log_paths(const OutputPlan& plan);

// Appends line (one whole line) to the log at path. "" when it is there;
// else why not, as a few words ("Permission denied", "it is a symbolic
// link").
std::string append_visit_line(const std::string& path, const std::string& line);
