# Cross build for 32-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-i686-posix), for the PCs whose device library is a 32-bit
# DLL, which a 64-bit program cannot load.
#   cmake -G Ninja -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686-toolchain.cmake
# Add -DLINKAPI_CALLING_CONVENTION=stdcall for a device library whose
# functions are __stdcall (docs/windows.md).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(HPNA_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

