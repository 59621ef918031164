#!/usr/bin/env bash
# Line and branch coverage of the library (src/), the model library (model/)
# and the hosts (cli/) under the test suite, less the exhaustive tests:
# builds with gcc --coverage in build-coverage/, runs ctest there, writes
# build-coverage/coverage/: index.html (per-line detail), lines.txt and
# branches.txt (per file, with the lines not covered), and prints the totals.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ gcc libgtest-dev pkg-config gcovr
jobs=${JOBS:-$(nproc)}
# Atomic counters: the thread pool and the threads tests update them at once,
# and racing updates leave counts gcov cannot read.
flags="--coverage -O1 -fprofile-update=atomic"
cmake -S . -B build-coverage -DCMAKE_BUILD_TYPE=None -DVORNAK_BUILD_TESTS=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage \
  >/dev/null
cmake --build build-coverage -j "$jobs" >/dev/null
find build-coverage -name '*.gcda' -delete
# Left out besides: the checks of the build's layout (package, embed and
# no_initialisation build their own projects or read sections that the
# coverage counters fill).
ctest --test-dir build-coverage -LE exhaustive -j "$jobs" --output-on-failure \
  -E '^(package|embed|no_initialisation)$' | tail -n 3

out=build-coverage/coverage
mkdir -p "$out"
filters=()
for dir in src model cli; do
  [ -d "$dir" ] && filters+=(--filter "$PWD/$dir/")
done
# One pass of gcov into a tracefile; the reports are written from it.
gcovr --root . --object-directory build-coverage "${filters[@]}" \
  --exclude-directories '.*/CMakeFiles/[0-9.]+' \
  --exclude-unreachable-branches --exclude-throw-branches -j "$jobs" \
  --json "$out/coverage.json"
gcovr --add-tracefile "$out/coverage.json" --branches --txt "$out/branches.txt"
gcovr --add-tracefile "$out/coverage.json" --html-details "$out/index.html" \
  --txt "$out/lines.txt" --print-summary
echo "per file: $out/lines.txt, $out/branches.txt, $out/index.html"
