// Drawing the graphs again from a directory of saved measurement files.
#pragma once

#include <string>

#include "status.h"

Status replot_directory(const std::string& directory);
