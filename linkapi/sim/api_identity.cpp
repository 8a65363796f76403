// The simulator's name for itself (LINKAPI_SIMULATOR_IDENTITY in linkapi.h):
// what a run records of the device library, so that nothing measured here
// passes for a real network's readings. A build without it
// (LINKAPI_SIM_WITHOUT_IDENTITY) stands in for a real device library in the
// tests.
#include <string>

#include "linkapi.h"
#include "simulator.h"

#ifndef LINKAPI_SIM_WITHOUT_IDENTITY

extern "C" LINKAPI_EXPORT void linkapi_simulator_identity(const char** name,
                                                          const char** description) {
    // not a library call: nothing is loaded, traced or announced
    static const std::string source = linkapi_sim::description_source();
    if (name != nullptr) {
        *name = "linkapi-sim";
    }
    if (description != nullptr) {
        *description = source.c_str();
    }
}

#endif
