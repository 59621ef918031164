# Linux on 64-bit ARM (Debian's g++-aarch64-linux-gnu); the tests run under
# QEMU user mode. cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)

find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++ REQUIRED)

set(sysroot /usr/${triple})
set(CMAKE_FIND_ROOT_PATH ${sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VORNAK_QEMU NAMES qemu-aarch64 qemu-aarch64-static
             NO_CMAKE_FIND_ROOT_PATH)
if(VORNAK_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORNAK_QEMU} -L ${sysroot})
endif()
