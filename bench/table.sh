#!/usr/bin/env bash
# Builds the benchmark, runs it and prints the README's performance table:
# pairs per nanosecond of each target as a fraction of the machine's add
# limit, and the exported routine's ratio to the straight loop, all measured
# in the same run. Extra arguments go to the benchmark (e.g.
# --benchmark_filter=20000).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ libbenchmark-dev
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORNAK_BUILD_BENCH=ON \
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
rows, cols, limits = {}, [], {}
for r in runs:
    if medians != (r.get("aggregate_name") == "median"):
        continue
    rate = r["pair_rate"] * 1e-9  # pairs per ns
    if r["name"].startswith("limit"):
        limits[r["name"].split("/")[0]] = rate
        continue
    target, shape, n = r["name"].split("/")[:3]
    key = (shape, int(n))
    row = rows.setdefault(key, {"groups": int(r["groups"]), "pairs": int(r["pairs"])})
    row[target] = rate
    if target not in cols:
        cols.append(target)
others = [c for c in cols if c != "straight"]
limit = limits["limit"]
print(f"Add limit: {limit:.2f} pairs/ns ({limits['limit_registers']:.2f} with "
      "the values in registers). Cells: pairs/ns (fraction of the limit).")
print()
print("| times | n | groups | pairs | straight | "
      + " | ".join(others) + " | exported ÷ straight |")
print("|---|---:|---:|---:|---:|" + "---:|" * len(others) + "---:|")
for (shape, n), row in sorted(rows.items(), key=lambda kv: (kv[0][0], kv[0][1])):
    base = row.get("straight")
    cells = [f"{row[c]:.2f} ({row[c] / limit:.0%})" if c in row else "—"
             for c in others]
    ratio = f"{row['exported'] / base:.2f}" if base and "exported" in row else "—"
    straight = f"{base:.3f}" if base else "—"
    print(f"| {shape} | {n} | {row['groups']} | {row['pairs']} | {straight} | "
          + " | ".join(cells) + f" | {ratio} |")
PY
