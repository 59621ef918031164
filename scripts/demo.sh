#!/usr/bin/env bash
# Builds the library and runs the example host on bundled data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ gcc
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
build/examples/walkthrough
