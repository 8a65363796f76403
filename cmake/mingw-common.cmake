# What the MinGW-w64 toolchain files have in common; they set
# CMAKE_SYSTEM_PROCESSOR and HPNA_MINGW_PREFIX (the compilers' prefix) first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${HPNA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HPNA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${HPNA_MINGW_PREFIX}-windres)

# Programs from the build machine, libraries and headers of the target, and
# the header-only packages (Eigen, nlohmann-json) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${HPNA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# GCC 12 can see overlapping copies in std::string's operator+ that cannot
# happen (a false -Wrestrict, GCC bug 105329), in the -O3 of these builds;
# the MinGW compilers are kept from reporting them, so that -Werror stays on
# for every other warning.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# The compiler's own run-time libraries linked in, so that the programs
# need no DLL but linkapi.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests run under Wine: the 64-bit programs under wine64, the 32-bit ones
# under the 32-bit Wine (wine32), which runs them in a 32-bit prefix too
# (scripts/windows-test gives them one of their own).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  find_program(HPNA_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(HPNA_WINE ${HPNA_WINE32})
else()
  find_program(HPNA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
endif()
if(HPNA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HPNA_WINE})
endif()
