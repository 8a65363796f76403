// hushreport from its arguments to its exit code.
#pragma once

#include <string>
#include <vector>

constexpr int kReportAllPass = 0;
constexpr int kReportSomeFail = 1;
constexpr int kReportUnusable = 2;  // bad usage, or nothing could be read

int run_report(const std::vector<std::string>& args);
