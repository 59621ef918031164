#!/usr/bin/env bash
# Builds everything and runs every test. VORNAK_WERROR=ON (as CI sets it)
# makes the project's compiler warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ gcc gfortran libgtest-dev pkg-config
# For the Python module's tests (data= and screening with pandas, screening
# on a Dask cluster, matplotlib for the plots'); without them those tests
# report a skip.
scripts/deps.sh python3-numpy python3-statsmodels python3-pandas \
  python3-dask python3-distributed python3-matplotlib \
  || echo "python3-numpy/statsmodels/pandas/dask/distributed/matplotlib missing: the Python tests will skip" >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNAK_BUILD_TESTS=ON \
  -DVORNAK_WERROR="${VORNAK_WERROR:-OFF}"
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
