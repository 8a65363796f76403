// The name of the machine a run is made on, as its records name it. One
// implementation per system (host_name_posix.cpp, host_name_windows.cpp).
#pragma once

#include <string>

// "" when the system does not say.
std::string host_name();
