#!/usr/bin/env bash
# Builds the benchmark, runs it and prints the README's performance table:
# pairs per nanosecond and the ratio to the straight loop measured in the same
# run. Extra arguments go to the benchmark (e.g. --benchmark_filter=20000).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ libbenchmark-dev
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORNAK_BUILD_BENCH=ON -DVORNAK_BUILD_TESTS=OFF \
  -DVORNAK_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-bench -j 4 --target calcsc_bench >/dev/null
out=build-bench/calcsc_bench.json
build-bench/bench/calcsc_bench --benchmark_out="$out" \
  --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
# With --benchmark_repetitions, the medians; otherwise the single runs.
medians = any(r.get("aggregate_name") == "median" for r in runs)
rows, cols, detection = {}, [], []
for r in runs:
    if medians != (r.get("aggregate_name") == "median"):
        continue
    if r["name"].startswith("BM_"):  # the cost of choosing the target
        detection.append((r["name"].split("_median")[0], r["real_time"],
                          r["time_unit"]))
        continue
    target, shape, n = r["name"].split("/")[:3]
    key = (shape, int(n))
    row = rows.setdefault(key, {"groups": int(r["groups"]), "pairs": int(r["pairs"])})
    row[target] = r["pair_rate"] * 1e-9  # pairs per ns
    if target not in cols:
        cols.append(target)
others = [c for c in cols if c != "straight"]
print("| times | n | groups | pairs | straight pairs/ns | "
      + " | ".join(f"{c} pairs/ns (×)" for c in others) + " |")
print("|---|---:|---:|---:|---:|" + "---:|" * len(others))
for (shape, n), row in sorted(rows.items()):
    base = row.get("straight")
    cells = []
    for c in others:
        v = row.get(c)
        if v is None:
            cells.append("—")
            continue
        x = v / base
        cells.append(f"{v:.2f} ({x:.1f}×)" if x < 10 else f"{v:.2f} ({x:.0f}×)")
    print(f"| {shape} | {n} | {row['groups']} | {row['pairs']} | "
          f"{base:.3f} | " + " | ".join(cells) + " |")
print()
for name, t, unit in detection:
    print(f"{name}: {t:.1f} {unit} per call")
PY
