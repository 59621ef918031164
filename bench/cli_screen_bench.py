"""The command line's screen, reading its CSV file included, against the
Python module's screen of the same data in memory, in one run, both on one
thread: n = 1,000 distinct times, 30% censored, p = 2,000 and p = 20,000
covariates, the full screen and the score tests alone (--no-fit). The
file is written once and read once before timing (the page cache warm).
Medians of repeated runs, the two taken in turns; the ratio is the
command line's time over Python's. Run it pinned to one CPU, e.g. under taskset -c 4.

    VORNAK_LIBRARY=... VORNAK_MODEL_LIBRARY=... PYTHONPATH=python \\
        /usr/bin/python3 bench/cli_screen_bench.py path/to/vornak-score [reps]
"""
import os
import platform
import subprocess
import sys
import tempfile
import time

import numpy as np

import vornak


def median_seconds(reps, *runs):
    """The median time of each run, the runs taken in turns so that a
    change in the machine's load falls on all of them alike."""
    times = [[] for _ in runs]
    for _ in range(reps):
        for run, kept in zip(runs, times):
            start = time.perf_counter()
            run()
            kept.append(time.perf_counter() - start)
    return [sorted(kept)[len(kept) // 2] for kept in times]


def cpu_name():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def screen(cli, scratch, n, p, reps):
    rng = np.random.default_rng(1)
    X = rng.standard_normal((n, p))
    t = rng.permutation(n) + 1.0
    status = (rng.random(n) < 0.7).astype(np.int32)
    path = os.path.join(scratch, f"screen_{p}.csv")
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

        command_line()  # the file into the page cache
        c, py = median_seconds(reps, command_line, python)
        print(f"{what}, n = {n}, p = {p} ({mb:.1f} MB of CSV): command "
              f"line {c:.3f} s, Python {py:.3f} s, ratio {c / py:.2f}",
              flush=True)


def main():
    cli = sys.argv[1]
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    print(" ".join(sys.argv))
    print(f"CPU {cpu_name()}, Python {platform.python_version()}, "
          f"numpy {np.__version__}, CPUs allowed "
          f"{sorted(os.sched_getaffinity(0))}", flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        screen(cli, scratch, 1000, 2000, reps)
        screen(cli, scratch, 1000, 20000, max(3, reps // 2))


if __name__ == "__main__":
    main()
