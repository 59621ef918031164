#!/usr/bin/env bash
# Builds the differential fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes every target at once for a bounded
# time: scripts/fuzz.sh [SECONDS]  (default 120). Any finding fails the run;
# the input that found it is kept in build-fuzz/findings/<target>/ and belongs
# in tests/fuzz/regressions/<target>/ once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make clang-14 libclang-rt-14-dev
seconds=${1:-120}
targets=(pipeline tables)
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORNAK_BUILD_FUZZERS=ON -DVORNAK_BUILD_TESTS=OFF \
  -DVORNAK_BUILD_EXAMPLES=OFF -DVORNAK_BUILD_CLI=OFF -DVORNAK_INSTALL=OFF \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" >/dev/null

pids=()
for t in "${targets[@]}"; do
  # The working corpus grows from the committed seeds and regressions.
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  seeds=("tests/fuzz/corpus/$t")
  [ -d "tests/fuzz/regressions/$t" ] && seeds+=("tests/fuzz/regressions/$t")
  "build-fuzz/tests/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t/" \
    "build-fuzz/corpus/$t" "${seeds[@]}" >"build-fuzz/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$t.log")
    echo "fuzz $t: ${runs:-?} executions in ${seconds}s, no finding"
  else
    echo "fuzz $t: FINDING (inputs in build-fuzz/findings/$t/)" >&2
    tail -n 40 "build-fuzz/$t.log" >&2
    failed=1
  fi
done
exit "$failed"
