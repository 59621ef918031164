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

# same_output NAME RUNNER...: the command-line host of build-NAME, started by
# RUNNER..., prints byte for byte what the native build's prints (Windows line
# ends aside), on the bundled sample and on a larger made-up table.
same_output() {
  local name=$1 args data want got
  shift
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "$jobs" --target vornak-score >/dev/null
  data="build-$name/made-up.csv"
  awk 'BEGIN { srand(6); print "time,status,x";
               for (i = 1; i <= 5000; i++)
                 printf "%d,%d,%.6g\n", i / 3, rand() < 0.7, 40 * rand() - 20 }' \
    >"$data"
  for args in "--x age --solve --json" "--x age --beta 0.05 --lam 0.5" \
    "--x age --path 0,1,4,16" "--beta 0.3 --lam 2 $data" \
    "--solve --lam 3 $data"; do
    [[ $args == *"$data" ]] || args="$args data/stanford-heart.csv"
    # shellcheck disable=SC2086  # args holds several words
    want=$(build/cli/vornak-score $args) ||
      { echo "native vornak-score $args failed" >&2; return 1; }
    got=$("$@" $args | tr -d '\r') && [ "$got" = "$want" ] || {
      echo "$name: vornak-score $args differs from the native build:" >&2
      diff <(echo "$want") <(echo "$got") >&2
      return 1
    }
  done
  echo "$name: vornak-score prints what the native build prints"
}

mingw() {
  scripts/deps.sh cmake make g++ gcc libgtest-dev g++-mingw-w64-x86-64-posix \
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
  same_output mingw wine build-mingw/bin/vornak-score.exe
  # The module's name, its export table and the DLLs it imports from.
  x86_64-w64-mingw32-objdump -p build-mingw/bin/Vornak.dll |
    sed -n -e '/^Name /p' -e '/DLL Name:/p' \
      -e '/^\[Ordinal\/Name Pointer\] Table/,/^$/p'
}

aarch64() {
  scripts/deps.sh cmake make g++ gcc libgtest-dev g++-aarch64-linux-gnu \
    binutils-aarch64-linux-gnu qemu-user
  export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
  build_and_test aarch64 aarch64-linux-gnu
  same_output aarch64 qemu-aarch64 build-aarch64/cli/vornak-score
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
