#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes them for a bounded wall time:
# scripts/fuzz.sh [SECONDS]  (default 120). As many targets run at once as
# there are cores; when there are more targets than cores they run in waves
# that share the SECONDS between them. Any finding fails the run; the input
# that found it is kept in build-fuzz/findings/<target>/ and belongs in
# tests/fuzz/regressions/<target>/ once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make clang-14 libclang-rt-14-dev
seconds=${1:-120}
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
# The command line stays in: its reader and options have fuzz targets.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORNAK_BUILD_FUZZERS=ON -DVORNAK_BUILD_TESTS=OFF \
  -DVORNAK_BUILD_EXAMPLES=OFF -DVORNAK_BUILD_CLI=ON -DVORNAK_INSTALL=OFF \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" >/dev/null
# Every target the build has (tests/fuzz/CMakeLists.txt lists them).
targets=()
for f in build-fuzz/tests/fuzz/*_fuzzer; do
  f=${f##*/}
  targets+=("${f%_fuzzer}")
done

cores=$(nproc)
at_once=$(( cores < ${#targets[@]} ? cores : ${#targets[@]} ))
waves=$(( (${#targets[@]} + at_once - 1) / at_once ))
each=$(( seconds / waves ))
[ "$each" -ge 1 ] || each=1

failed=0
for (( first = 0; first < ${#targets[@]}; first += at_once )); do
  wave=("${targets[@]:first:at_once}")
  pids=()
  for t in "${wave[@]}"; do
    # The working corpus grows from the committed seeds and regressions.
    mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
    seeds=("tests/fuzz/corpus/$t")
    [ -d "tests/fuzz/regressions/$t" ] && seeds+=("tests/fuzz/regressions/$t")
    "build-fuzz/tests/fuzz/${t}_fuzzer" -max_total_time="$each" -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/findings/$t/" \
      "build-fuzz/corpus/$t" "${seeds[@]}" >"build-fuzz/$t.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!wave[@]}"; do
    t=${wave[$i]}
    if wait "${pids[$i]}"; then
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$t.log")
      echo "fuzz $t: ${runs:-?} executions in ${each}s, no finding"
    else
      echo "fuzz $t: FINDING (inputs in build-fuzz/findings/$t/)" >&2
      tail -n 40 "build-fuzz/$t.log" >&2
      failed=1
    fi
  done
done
exit "$failed"
