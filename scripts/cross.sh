#!/usr/bin/env bash
# Cross-builds the library and every test program for another platform and
# runs the tests there under emulation: scripts/cross.sh [mingw|aarch64|all]
#   mingw    Windows x64, "Vornak.dll" built by MinGW-w64, tests under Wine
#   aarch64  Linux on 64-bit ARM, tests under QEMU user mode
# Build trees: build-mingw/, build-aarch64/. Fails when any target fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# build_and_test NAME TOOLCHAIN: configures build-NAME with
# cmake/toolchains/TOOLCHAIN.cmake, builds, and runs CTest, which starts each
# test program through the toolchain's emulator.
build_and_test() {
  local name=$1 toolchain=$2
  cmake -S . -B "build-$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$toolchain.cmake" \
    -DVORNAK_BUILD_TESTS=ON
  cmake --build "build-$name" -j "$jobs"
  ctest --test-dir "build-$name" --output-on-failure -j "$jobs" --timeout 300
}

mingw() {
  scripts/deps.sh cmake make libgtest-dev g++-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 wine wine64
  # A private prefix, owned by whoever runs this (Wine refuses one that is
  # not), with no Mono or Gecko to install and no debug chatter.
  export WINEPREFIX="$PWD/build-mingw/wine"
  mkdir -p build-mingw
  if [ -e "$WINEPREFIX" ] && [ ! -O "$WINEPREFIX" ]; then
    WINEPREFIX=$(mktemp -d)
  fi
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # One server for the whole run, ending a minute after its last client. The
  # helper processes wineboot starts live as long and would hold open the
  # output of whichever program started them (test discovery waits for it),
  # so wineboot starts them, writing to a log.
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p60 </dev/null >/dev/null 2>&1
  wineboot --init </dev/null >build-mingw/wineboot.log 2>&1 ||
    { cat build-mingw/wineboot.log >&2; exit 1; }
  build_and_test mingw mingw-w64-x86_64
  # The module's name, its export table and the DLLs it imports from.
  x86_64-w64-mingw32-objdump -p build-mingw/bin/Vornak.dll |
    sed -n -e '/^Name /p' -e '/DLL Name:/p' \
      -e '/^\[Ordinal\/Name Pointer\] Table/,/^$/p'
}

aarch64() {
  scripts/deps.sh cmake make libgtest-dev g++-aarch64-linux-gnu \
    binutils-aarch64-linux-gnu qemu-user
  export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
  build_and_test aarch64 aarch64-linux-gnu
}

case "${1:-all}" in
  mingw) mingw ;;
  aarch64) aarch64 ;;
  all)
    failed=()
    for target in mingw aarch64; do
      "$0" "$target" || failed+=("$target")
    done
    if [ ${#failed[@]} -gt 0 ]; then
      echo "cross: failed: ${failed[*]}" >&2
      exit 1
    fi
    ;;
  *) echo "usage: $0 [mingw|aarch64|all]" >&2; exit 2 ;;
esac
