#!/usr/bin/env bash
# Builds the model library's benchmarks and prints the figures of
# docs/performance.md for screening and threads, each a ratio measured in the
# same run:
#   split_bench        the split score evaluation: its own cost at one chunk
#                      and the speedup of one evaluation on T threads;
#   fit_threads        one fit at n = 100,000 on T threads, and at 200,000;
#   screen_threads     a screen's speed-up on T threads at p = 50, 200 and
#                      2,000, on 6 CPUs (taskset) where the machine has them;
#   screen_memory      the screen's peak memory beyond its input;
#   screen_bench.py    p = 2,000 covariates at n = 1,000 against a loop of R's
#                      coxph.fit and numpy's vectorised score test, on 6 CPUs
#                      (taskset) where the machine has them;
#   large_fit_bench.py one fit at n = 200,000 from every host against R;
#   cli_read_bench     the command line's reader: MB/s, and its cost per
#                      column of a wide file;
#   cli_screen_bench.py the command line's screen, reading included, against
#                      the Python screen;
#   r_screen_bench.py  the R package's matrix screen against the Python
#                      screen, and its peak memory against its input.
# R needs Rscript with survival (Debian: r-base-core, r-cran-survival);
# without them its rows are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ libbenchmark-dev python3-numpy \
  python3-statsmodels
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORNAK_BUILD_BENCH=ON \
  -DVORNAK_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-bench -j 4 --target split_bench fit_threads screen_threads \
  screen_memory vornak-score cli_read_bench >/dev/null
uname -m; grep -m1 'model name' /proc/cpuinfo || true
echo "threads: $(nproc); $(c++ --version | head -1)"
build-bench/bench/split_bench
echo
build-bench/bench/fit_threads
echo
if [ "$(nproc)" -ge 6 ] && command -v taskset >/dev/null; then
  taskset -c 0-5 build-bench/bench/screen_threads
else
  build-bench/bench/screen_threads
fi
echo
build-bench/bench/screen_memory
echo
export VORNAK_LIBRARY=$PWD/build-bench/libVornak.so.1
export VORNAK_MODEL_LIBRARY=$PWD/build-bench/model/libVornakModel.so.1
export PYTHONPATH=$PWD/python
if [ "$(nproc)" -ge 6 ] && command -v taskset >/dev/null; then
  taskset -c 0-5 /usr/bin/python3 bench/screen_bench.py
else
  /usr/bin/python3 bench/screen_bench.py
fi
echo
if command -v Rscript >/dev/null; then
  if [ "$(nproc)" -ge 2 ] && command -v taskset >/dev/null; then
    taskset -c 0-1 /usr/bin/python3 bench/r_screen_bench.py
  else
    /usr/bin/python3 bench/r_screen_bench.py
  fi
  echo
fi
/usr/bin/python3 bench/large_fit_bench.py --cli build-bench/cli/vornak-score
echo
build-bench/bench/cli_read_bench
/usr/bin/python3 bench/cli_screen_bench.py build-bench/cli/vornak-score
