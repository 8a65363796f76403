// hushreport from its arguments to its exit code.
#pragma once

#include <string>
#include <vector>

constexpr int kReportAllPass = 0;
constexpr int kReportSomeFail = 1;
constexpr int kReportUnusable = 2;   // bad usage, nothing judged, or an output not made
constexpr int kReportNotJudged = 3;  // something could not be judged, nothing fails

int run_report(const std::vector<std::string>& args);
