// One snoopctl run, from the command line to the exit status.
#pragma once

#include "status.h"

Status run_snoopctl(int argc, const char* const argv[]);
