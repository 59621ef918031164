"""The command line's screen, reading its CSV file included, against the
Python module's screen of the same data in memory, in one run, both on one
thread: n = 1,000 distinct times, 30% censored, p = 2,000 covariates.
Medians of repeated runs; the ratio is the command line's time over
Python's.

    VORNAK_LIBRARY=... VORNAK_MODEL_LIBRARY=... PYTHONPATH=python \\
        python3 bench/cli_screen_bench.py path/to/vornak-score [reps]
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import vornak


def median_seconds(reps, run):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2]


def main():
    cli = sys.argv[1]
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    n, p = 1000, 2000
    rng = np.random.default_rng(1)
    X = rng.standard_normal((n, p))
    t = rng.permutation(n) + 1.0
    status = (rng.random(n) < 0.7).astype(np.int32)
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "screen.csv")
        names = ",".join(f"c{j}" for j in range(p))
        np.savetxt(path, np.column_stack([t, status, X]), delimiter=",",
                   fmt=["%.0f", "%.0f"] + ["%.6g"] * p,
                   header="time,status," + names, comments="")
        mb = os.path.getsize(path) / 1e6

        for what, fit in (("full screen", True), ("score tests", False)):
            args = [cli, "--screen", "--threads", "1", "--csv", path]
            if not fit:
                args.insert(2, "--no-fit")

            def command_line():
                subprocess.run(args, check=True, stdout=subprocess.DEVNULL)

            def python():
                vornak.screen(t, status, X, threads=1, fit=fit)

            c = median_seconds(reps, command_line)
            py = median_seconds(reps, python)
            print(f"{what}, n = {n}, p = {p} ({mb:.1f} MB of CSV): command "
                  f"line {c:.3f} s, Python {py:.3f} s, ratio {c / py:.2f}")


if __name__ == "__main__":
    main()
