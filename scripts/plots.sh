#!/usr/bin/env bash
# Draws the pictures of docs/plots.md into docs/img/ from the bundled sample:
# the Python plots as PNG (scripts/plots.py) and the command line's SVGs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ python3-numpy python3-pandas python3-matplotlib
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
/usr/bin/python3 scripts/plots.py
build/cli/vornak-score --x age --path 0,10,20,30,40,50,60,70,80,90,100,110,120,130,140 \
  --plot docs/img/path-cli.svg data/stanford-heart.csv >/dev/null
echo docs/img/path-cli.svg
