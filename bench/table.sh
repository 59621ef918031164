#!/usr/bin/env bash
# Builds the benchmark, runs it and prints the tables of docs/performance.md:
# pairs per nanosecond of each target as a fraction of that target's own add
# limit (the exported routine's: the best target's), the exported routine's
# ratio to the straight loop, and each target's ceilings, all measured in the
# same run, with the CPU they ran on. Extra arguments go to the benchmark
# (e.g. --benchmark_filter=20000).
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
sums, sums_cols = {}, []
for r in runs:
    if medians != (r.get("aggregate_name") == "median"):
        continue
    name = r["name"].split("/")[0]
    if name == "calcsx":  # calcsx_ per target
        target, shape, n = r["name"].split("/")[1:4]
        sums.setdefault((shape, int(n)), {"groups": int(r["groups"])})[target] = r
        if target not in sums_cols:
            sums_cols.append(target)
        continue
    if name.startswith("limit"):
        limits[(name, r["name"].split("/")[1])] = r["pairs_per_ns"]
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


def cpu_name():
    # The model name and family of the first processor, where Linux says.
    info = {}
    try:
        for line in open("/proc/cpuinfo"):
            key, _, value = line.partition(":")
            info.setdefault(key.strip(), value.strip())
    except OSError:
        import platform
        return platform.processor() or "an unknown CPU"
    flags = info.get("flags", "").split()
    widest = ("AVX-512 F" if "avx512f" in flags else
              "AVX2 and FMA" if "avx2" in flags else "no AVX2")
    return (f"{info.get('model name', 'an unknown CPU')} (family "
            f"{info.get('cpu family', '?')} model {info.get('model', '?')}; "
            f"{widest})")


print(f"CPU: {cpu_name()}.")
print("Add limits, pairs/ns (with the values in registers): " + ", ".join(
    f"{t} {limits[('limit', t)]:.2f} ({limits[('limit_registers', t)]:.2f})"
    for t in others if ("limit", t) in limits) + ".")
print("Cells: pairs/ns (fraction of the target's add limit, measured beside "
      "each case; exported: the best target's).")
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

if sums:
    print()
    print("calcsx_: rows/ns of each target (its ratio to the straight loop "
          "timed beside it).")
    print()
    print("| table | n | groups | " + " | ".join(sums_cols) + " |")
    print("|---|---:|---:|" + "---:|" * len(sums_cols))
    for (shape, n), row in sorted(sums.items()):
        print(f"| {shape} | {n} | {row['groups']} | " + " | ".join(
            f"{row[c]['rows_per_ns']:.2f} ({row[c]['x_straight']:.2f}×)"
            if c in row else "—" for c in sums_cols) + " |")

# What each target's add limit leaves room for: a sweep at the limit still
# computes an exponential per position, on the same floating-point ports as
# the adds, and the exported routine also asks for the CPU's features. Their
# sum bounds the fraction any sweep of this design could reach.
check = {name: t for name, t, unit in detection if unit == "ns"}
check_ns = check.get("BM_best_target")
vector = [t for t, _ in exps if t in others and ("limit", t) in limits]
best = vector[0] if vector else None
for target in vector:
    exp_ns = dict(exps)[target] * 1e9
    exported = target == best and check_ns is not None
    print()
    print(f"Ceilings of {target}: the fraction of its limit reached by adds at "
          f"the limit plus its exponential per position"
          + (f", and for the exported routine the CPU check ({check_ns:.0f} ns)"
             if exported else "") + ".")
    print()
    print(f"| times | n | positions | adds at the limit, µs | exponentials, µs "
          f"| {target} ceiling | {target} |"
          + (" exported ceiling | exported |" if exported else ""))
    print("|---|---:|---:|---:|---:|---:|---:|" + ("---:|---:|" if exported else ""))
    for (shape, n), row in sorted(rows.items()):
        kernel = row.get(target)
        if kernel is None or n < 256:
            continue
        limit = kernel["pairs_per_ns"] / kernel["of_limit"]
        adds = row["pairs"] / limit
        exp = row["positions"] * exp_ns
        line = (f"| {shape} | {n} | {row['positions']} | {adds / 1e3:.2f} "
                f"| {exp / 1e3:.2f} | {adds / (adds + exp):.0%} "
                f"| {kernel['of_limit']:.0%} |")
        if exported and "exported" in row:
            line += (f" {adds / (adds + exp + check_ns):.0%} "
                     f"| {row['exported']['of_limit']:.0%} |")
        print(line)
PY
