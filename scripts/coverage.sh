#!/usr/bin/env bash
# Line and branch coverage of the library (src/), the model library (model/)
# and the hosts (cli/) under the test suite, less the exhaustive tests:
# builds with gcc --coverage in build-coverage/, runs ctest there, writes
# build-coverage/coverage/index.html (per-file detail) and coverage.txt, and
# prints the totals.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ gcc libgtest-dev pkg-config gcovr
jobs=${JOBS:-$(nproc)}
flags="--coverage -O1"
cmake -S . -B build-coverage -DCMAKE_BUILD_TYPE=None -DVORNAK_BUILD_TESTS=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage \
  >/dev/null
cmake --build build-coverage -j "$jobs" >/dev/null
find build-coverage -name '*.gcda' -delete
ctest --test-dir build-coverage -LE exhaustive -j "$jobs" --output-on-failure \
  | tail -n 3

mkdir -p build-coverage/coverage
filters=()
for dir in src model cli; do
  [ -d "$dir" ] && filters+=(--filter "$PWD/$dir/")
done
gcovr --root . --object-directory build-coverage "${filters[@]}" \
  --exclude-directories '.*/CMakeFiles/[0-9.]+' \
  --exclude-unreachable-branches --exclude-throw-branches -j "$jobs" \
  --html-details build-coverage/coverage/index.html \
  --txt build-coverage/coverage/coverage.txt --print-summary
