#!/usr/bin/env bash
# Builds the benchmark, runs it and prints the README's performance table:
# pairs per nanosecond of each target as a fraction of the machine's add
# limit, and the exported routine's ratio to the straight loop, all measured
# in the same run. Extra arguments go to the benchmark (e.g.
# --benchmark_filter=20000).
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
rows, cols, limits, detection, exps = {}, [], {}, [], []
for r in runs:
    if medians != (r.get("aggregate_name") == "median"):
        continue
    name = r["name"].split("/")[0]
    if name.startswith("limit"):
        limits[name] = r["pairs_per_ns"]
        continue
    if name.startswith("BM_"):  # the cost of choosing the target
        detection.append((name.split("_median")[0], r["real_time"],
                          r["time_unit"]))
        continue
    if name == "exp":  # the exponential's own cost per value
        exps.append((r["name"].split("/")[1], r["ns_per_value"]))
        continue
    target, shape, n = r["name"].split("/")[:3]
    row = rows.setdefault((shape, int(n)),
                          {"groups": int(r["groups"]), "pairs": int(r["pairs"]),
                           "positions": int(r["positions"])})
    row[target] = r
    if target not in cols:
        cols.append(target)
others = [c for c in cols if c != "straight"]
print(f"Add limit: {limits['limit']:.2f} pairs/ns "
      f"({limits['limit_registers']:.2f} with the values in registers).")
print("Cells: pairs/ns (fraction of the add limit, measured beside each case).")
print()
print("| times | n | groups | pairs | straight | " + " | ".join(others)
      + " | exported ÷ straight |")
print("|---|---:|---:|---:|---:|" + "---:|" * len(others) + "---:|")
for (shape, n), row in sorted(rows.items()):
    def cell(c):
        r = row.get(c)
        return f"{r['pairs_per_ns']:.2f} ({r['of_limit']:.0%})" if r else "—"
    straight = row.get("straight")
    straight = f"{straight['pairs_per_ns']:.3f}" if straight else "—"
    ratio = row.get("exported", {}).get("x_straight")
    ratio = f"{ratio:.2f}" if ratio else "—"
    print(f"| {shape} | {n} | {row['groups']} | {row['pairs']} | {straight} | "
          + " | ".join(cell(c) for c in others) + f" | {ratio} |")
print()
for name, t, unit in detection:
    print(f"{name}: {t:.1f} {unit} per call")
print("Exponential, ns per value: "
      + ", ".join(f"{t} {ns * 1e9:.2f}" for t, ns in exps))

# What the add limit leaves room for: a sweep at the limit still computes an
# exponential per position, on the same floating-point ports as the adds, and
# the exported routine also asks the CPU. Their sum bounds the fraction any
# sweep of this design could reach.
best = next((t for t, _ in exps if t != "straight"), None)
check = {name: t for name, t, unit in detection if unit == "ns"}
check_ns = check.get("BM_best_target")
if best in others and check_ns is not None:
    exp_ns = dict(exps)[best] * 1e9
    print()
    print(f"Ceilings: the fraction of the limit reached by adds at the limit "
          f"plus {best}'s exponential per position, and for the exported "
          f"routine the CPU check ({check_ns:.0f} ns).")
    print()
    print(f"| times | n | positions | adds at the limit, µs | exponentials, µs "
          f"| {best} ceiling | {best} | exported ceiling | exported |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for (shape, n), row in sorted(rows.items()):
        kernel, exported = row.get(best), row.get("exported")
        if kernel is None or exported is None or n < 256:
            continue
        limit = kernel["pairs_per_ns"] / kernel["of_limit"]
        adds = row["pairs"] / limit
        exp = row["positions"] * exp_ns
        print(f"| {shape} | {n} | {row['positions']} | {adds / 1e3:.2f} "
              f"| {exp / 1e3:.2f} | {adds / (adds + exp):.0%} "
              f"| {kernel['of_limit']:.0%} "
              f"| {adds / (adds + exp + check_ns):.0%} "
              f"| {exported['of_limit']:.0%} |")
PY
