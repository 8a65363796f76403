#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "device_library.h"
#include "linkapi.h"

DeviceLibrary loaded_device_library() {
    DeviceLibrary library;
    // the library that holds one of the interface's functions
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&CM_connect), &info) == 0 || info.dli_fname == nullptr) {
        return library;
    }
    library.path = info.dli_fname;
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) != nullptr) {
        library.path = resolved;
    }
    // that library alone is asked: a function of the same name elsewhere in
    // the process does not count
    void* handle = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return library;
    }
    if (void* found = ::dlsym(handle, LINKAPI_SIMULATOR_IDENTITY); found != nullptr) {
        const auto identify = reinterpret_cast<linkapi_simulator_identity_function>(found);
        const char* name = nullptr;
        const char* description = nullptr;
        identify(&name, &description);
        library.simulator = true;
        library.name = name != nullptr ? name : "";
        library.description = description != nullptr ? description : "";
    }
    ::dlclose(handle);
    return library;
}
