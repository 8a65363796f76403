# Cross build for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64-posix): the -posix drivers, which have threads.
#   cmake -G Ninja -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake
# cmake/mingw-i686-toolchain.cmake is the same for 32-bit Windows.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HPNA_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
