// Writing the visit page (html_page.h) to its file by the rules of the
// tools' output files (output_target.h): a symbolic link planted in a
// shared sticky directory is not followed, the file is replaced in one step
// when whole, and a failure leaves the file as it was.
#pragma once

#include <string>

// Writes page to path; false after a message on standard error.
bool write_page_file(const std::string& path, const std::string& page);
