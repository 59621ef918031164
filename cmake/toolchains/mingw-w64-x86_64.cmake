# Windows x64 with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix); the tests
# run under Wine. cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

# The posix thread model gives the tests std::thread.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc-posix ${triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++-posix ${triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their own C++ runtime, so Wine needs no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(VORNAK_WINE NAMES wine NO_CMAKE_FIND_ROOT_PATH)
if(VORNAK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORNAK_WINE})
endif()
