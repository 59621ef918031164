#!/usr/bin/env bash
# Builds the library and its hosts, then fits the bundled sample with
# vornak-score: the L1-penalised Cox estimate of age on heart-transplant survival.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ gcc libgtest-dev  # the tests build by default
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
build/cli/vornak-score --x age --solve data/stanford-heart.csv
