#!/usr/bin/env bash
# The test suite under the sanitizers and valgrind, each in its own build:
#   build-asan  every test, AddressSanitizer + UndefinedBehaviorSanitizer,
#               any finding fatal (signed overflow, bad shifts, overruns, leaks);
#   build-tsan  the concurrency tests under ThreadSanitizer;
#   valgrind    memcheck over the API tests and the fuzz regression replays.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ gcc libgtest-dev valgrind
jobs=${JOBS:-$(nproc)}

configure() {  # configure DIR FLAGS
  # The exponential's sweep: one block of floats in 8, spread over the range
  # (every float in the plain suite; all of them here would take 13 minutes
  # on two cores).
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNAK_BUILD_TESTS=ON \
    -DVORNAK_EXP_BLOCK_STRIDE=8 \
    -DCMAKE_C_FLAGS="$2" -DCMAKE_CXX_FLAGS="$2" \
    -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" >/dev/null
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
configure build-asan \
  "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build-asan -j "$jobs" >/dev/null
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Left out: the checks of the build's layout, which build their own
# uninstrumented projects or read sections the sanitizers fill (package,
# embed, no_initialisation). The Python module gets the runtime preloaded,
# leak checks off for the interpreter's own allocations, and the C++ runtime
# preloaded with it so that ASan finds the exception machinery the model
# library throws through.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" \
  -E '^(package|embed|no_initialisation|python_module|fortran_hosts)$'
# The Fortran runtime hands strndup buffers that are not NUL-terminated
# (opening a file copies its name so), which strict string checks refuse.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -R '^fortran_hosts$'
LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" \
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -R '^python_module$'

echo "== ThreadSanitizer: concurrency tests"
configure build-tsan "-fsanitize=thread"
cmake --build build-tsan -j "$jobs" --target threads_test model_threads_test \
  model_screen_test split_score_test >/dev/null
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure \
  -R '^(Each/)?((Model)?Threads|Screen|SplitScore|Pool)\.'

echo "== valgrind memcheck: API tests and fuzz replays"
configure build-valgrind ""
cmake --build build-valgrind -j "$jobs" --target api_test model_test pipeline_replay_test tables_replay_test >/dev/null
memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect)
"${memcheck[@]}" build-valgrind/tests/api_test --gtest_brief=1
"${memcheck[@]}" build-valgrind/tests/model/model_test --gtest_brief=1
for t in pipeline tables; do
  "${memcheck[@]}" "build-valgrind/tests/fuzz/${t}_replay_test" "tests/fuzz/corpus/$t" \
    $([ -d "tests/fuzz/regressions/$t" ] && echo "tests/fuzz/regressions/$t")
done
echo "sanitizers and valgrind: clean"
