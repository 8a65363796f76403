/*
 * Finds the module that supplies CM_connect, records its file name as UTF-8, and asks that module
 * alone for the simulator's identity function to tell the bundled simulator from a real device
 * library.
 */
#include <windows.h>

#include <vector>

#include "device_library.h"
#include "linkapi.h"

namespace {

// Two passes: the first, with no buffer, gets the byte count, and the second converts. A count of
// 0 from a failure gives an empty string. Since the length is passed explicitly, no terminating
// null is written or counted.
std::string utf8_of(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                            converted.data(), size, nullptr, nullptr);
    }
    return converted;
}

}  // namespace

DeviceLibrary loaded_device_library() {
    DeviceLibrary library;
    // the module that holds one of the interface's functions
    HMODULE module = nullptr;
    // FROM_ADDRESS finds the module that contains CM_connect's code. UNCHANGED_REFCOUNT leaves
    // nothing to release afterwards.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&CM_connect), &module)) {
        return library;
    }
    // 32768 wide characters covers the longest extended-length path. A length equal to the buffer
    // size means the name was cut short, so path stays "".
    std::vector<wchar_t> name(32768);
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length > 0 && length < name.size()) {
        library.path = utf8_of(std::wstring(name.data(), length));
    }
    // that module alone is asked
    if (const FARPROC found = GetProcAddress(module, LINKAPI_SIMULATOR_IDENTITY);
        found != nullptr) {
        const auto identify = reinterpret_cast<linkapi_simulator_identity_function>(
            reinterpret_cast<void (*)()>(found));
        const char* simulator_name = nullptr;
        const char* description = nullptr;
        identify(&simulator_name, &description);
        library.simulator = true;
        library.name = simulator_name != nullptr ? simulator_name : "";
        library.description = description != nullptr ? description : "";
    }
    return library;
}
