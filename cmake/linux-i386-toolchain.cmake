# Build for 32-bit x86 Linux on a 64-bit one with the build machine's own
# compilers (package g++-multilib), the programs and tests run through
# user-mode emulation (package qemu-user-static), which needs no 32-bit
# support in the kernel:
#   cmake -G Ninja -B build-linux32 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386-toolchain.cmake
# scripts/linux32-test builds and runs it so, with the stdcall convention on
# (-DLINKAPI_CALLING_CONVENTION=stdcall).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Programs from the build machine; headers and the header-only packages
# (Eigen, nlohmann-json) from it as well, as they are the same for 32 bits.
# Libraries of the target only: GoogleTest is built from its sources.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(HPNA_QEMU_I386 qemu-i386-static)
if(HPNA_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HPNA_QEMU_I386})
endif()
