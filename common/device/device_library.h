// Which device library the tools run on: the file the system loaded for
// them, and whether it is the simulator that ships with the tools (which
// names itself through LINKAPI_SIMULATOR_IDENTITY, linkapi.h) or a real
// device library. One implementation per system (device_library_posix.cpp,
// device_library_windows.cpp).
#pragma once

#include <string>

struct DeviceLibrary {
    std::string path;         // the loaded file; "" when the system does not say
    bool simulator = false;   // the library names itself as the simulator
    std::string name;         // the simulator's name for itself
    std::string description;  // the network description the simulator simulates
};

DeviceLibrary loaded_device_library();
