// The text of --version, alike for every tool of the package.
#pragma once

#include <cstdio>

// "<program> (hpna-tools) <version>", the copyright and the licence, as
// GNU tools print them; answers false when out could not be written.
bool print_version(std::FILE* out, const char* program);

// The package's version ("1.4.0"), as --version prints it.
const char* package_version();
