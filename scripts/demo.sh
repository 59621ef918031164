#!/usr/bin/env bash
# Builds the libraries and the command line, then fits the bundled sample
# with vornak-score: the Cox estimate of age on heart-transplant survival.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ gcc
# A first configuration leaves the test suite out (scripts/test.sh adds it);
# an existing build directory keeps its options.
options=()
[ -f build/CMakeCache.txt ] || options=(-DVORNAK_BUILD_TESTS=OFF)
echo "configuring in build/ ..." >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
echo "building the libraries and vornak-score ..." >&2
cmake --build build -j "$(nproc)" --target vornak-score >&2
echo >&2
build/cli/vornak-score --x age --solve data/stanford-heart.csv
