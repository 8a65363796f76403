// One hushmeter run, from the command line to the exit status.
#pragma once

#include "status.h"

Status run_hushmeter(int argc, const char* const argv[]);
