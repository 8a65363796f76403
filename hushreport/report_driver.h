// hushreport from its arguments to its exit code (report_exit_code.h
// names the codes).
#pragma once

#include <string>
#include <vector>

#include "report_exit_code.h"

int run_report(const std::vector<std::string>& args);
