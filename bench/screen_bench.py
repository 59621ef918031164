"""Screening benchmark: p covariates at n observations (distinct times, 30%
censored, lam = 0), side by side in one run on the same data, against what
a user who cares about speed runs instead:

- Vornak's vornak.screen on 1 thread and on every CPU this process may run
  on (pin it with taskset), the fit and its statistics for each covariate;
- Vornak's score-test screen, vornak.screen(fit=False), on 1 thread;
- a loop of R's survival::coxph.fit (Breslow, its se and p), on 1 thread,
  timed inside R (Rscript with the survival package; left out without);
- numpy's vectorised score test at beta = 0: cumulative sums over the
  time-ordered rows, O(n p) for the whole matrix;
- optionally (--statsmodels) a loop of statsmodels PHReg on --sample
  columns, scaled to p.

The script prints the machine, the compiler of the library it loads, the
times, the ratios the screening targets name, and how far the peers'
estimates and score tests are from Vornak's (a check that all do the same
work).

    taskset -c 0-5 env PYTHONPATH=python \\
        VORNAK_LIBRARY=build/src/libVornak.so \\
        VORNAK_MODEL_LIBRARY=build/model/libVornakModel.so \\
        /usr/bin/python3 bench/screen_bench.py [--n 1000] [--p 2000]
"""

import argparse
import math
import os
import platform
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import vornak
from vornak import _library


def data(n, p, seed=1):
    """Distinct times, 30% censored, the first covariate with an effect."""
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(n, p))
    life = rng.exponential(size=n) * np.exp(-0.3 * X[:, 0])
    t = np.argsort(np.argsort(life)) + 1.0  # ranks: every time distinct
    status = (rng.random(n) >= 0.3).astype(np.int32)
    return t, status, X


def best(f, repeat):
    """The least of repeat wall-clock times of f(), and its last result."""
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t0)
    return min(times), out


def numpy_score_test(t, status, X):
    """The score test at beta = 0 of every column of X, Breslow ties, as an
    expert writes it: columns centred, rows in decreasing time, the risk
    set's sums as cumulative sums taken at the last row of each time.
    Returns (U, information, statistic)."""
    order = np.argsort(-t, kind="stable")
    ts = t[order]
    Xs = X[order]
    Xs -= Xs.mean(axis=0)
    events = status[order] == 1
    # The risk set at row i: rows 0..last[i], every row with time >= t_i.
    last = np.searchsorted(-ts, -ts, side="right") - 1
    at = last[events]
    size = (at + 1.0)[:, None]
    mean = np.cumsum(Xs, axis=0)[at] / size
    square = np.cumsum(Xs * Xs, axis=0)[at] / size
    U = Xs[events].sum(axis=0) - mean.sum(axis=0)
    information = (square - mean * mean).sum(axis=0)
    return U, information, U * U / information


R_LOOP = r"""
suppressMessages(library(survival))
args <- commandArgs(TRUE)
d <- read.csv(args[1])
X <- as.matrix(d[, -(1:2)])
y <- Surv(d$time, d$status)
control <- coxph.control()
coef <- numeric(ncol(X))
loop <- function() for (j in seq_len(ncol(X))) {
  f <- coxph.fit(X[, j, drop = FALSE], y, NULL, NULL, NULL, control, NULL,
                 "breslow", NULL, resid = FALSE)
  se <- sqrt(f$var[1])
  p <- 2 * pnorm(-abs(f$coefficients[1] / se))
  coef[j] <<- f$coefficients[1]
}
elapsed <- replicate(as.integer(args[3]), system.time(loop())[["elapsed"]])
writeLines(format(coef, digits = 17), args[2])
cat(min(elapsed), "\n")
"""


def r_version():
    """"R x.y.z, survival a.b.c", or None without Rscript and survival."""
    if not shutil.which("Rscript"):
        return None
    out = subprocess.run(
        ["Rscript", "-e", "suppressMessages(library(survival)); cat(R.version"
         "$major, R.version$minor, format(packageVersion('survival')))"],
        capture_output=True, text=True)
    if out.returncode != 0:
        return None
    major, minor, survival = out.stdout.split()
    return f"R {major}.{minor}, survival {survival}"


def r_loop(t, status, X, repeat):
    """(seconds, estimates) of the coxph.fit loop on one thread."""
    with tempfile.TemporaryDirectory() as tmp:
        csv = os.path.join(tmp, "screen.csv")
        script = os.path.join(tmp, "loop.R")
        coefs = os.path.join(tmp, "coef.txt")
        header = "time,status," + ",".join(f"x{j}" for j in range(X.shape[1]))
        np.savetxt(csv, np.column_stack([t, status, X]), delimiter=",",
                   header=header, comments="", fmt="%.17g")
        Path(script).write_text(R_LOOP)
        single = dict(os.environ, OMP_NUM_THREADS="1",
                      OPENBLAS_NUM_THREADS="1")
        out = subprocess.run(["Rscript", script, csv, coefs, str(repeat)],
                             capture_output=True, text=True, check=True,
                             env=single)
        return float(out.stdout.split()[0]), np.loadtxt(coefs)


def statsmodels_loop(t, status, X):
    from statsmodels.duration.hazard_regression import PHReg
    for j in range(X.shape[1]):
        r = PHReg(t, X[:, j], status=status, ties="breslow").fit()
        r.bse, r.pvalues, r.conf_int()


def compiler():
    """The compiler and build type of the library loaded, from the CMake
    cache of its build tree, when it has one."""
    library = Path(_library.model_library()._name).resolve()
    for folder in library.parents:
        cache = folder / "CMakeCache.txt"
        if cache.exists():
            entries = {}
            for line in cache.read_text().splitlines():
                key, sep, value = line.partition("=")
                if sep and ":" in key:
                    entries[key.split(":")[0]] = value
            cxx = entries.get("CMAKE_CXX_COMPILER", "c++")
            version = subprocess.run([cxx, "--version"], capture_output=True,
                                     text=True).stdout.splitlines()
            return (f"{version[0] if version else cxx}, "
                    f"{entries.get('CMAKE_BUILD_TYPE', '?')} build")
    return f"{library} (no CMake cache beside it)"


def cpu():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or platform.machine()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=1000)
    ap.add_argument("--p", type=int, default=2000)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--statsmodels", action="store_true",
                    help="add a statsmodels PHReg loop on --sample columns")
    ap.add_argument("--sample", type=int, default=50)
    args = ap.parse_args()
    t, status, X = data(args.n, args.p)
    cpus = len(os.sched_getaffinity(0))

    mine = sorted(os.sched_getaffinity(0))
    listed = (f"{mine[0]}-{mine[-1]}" if mine[-1] - mine[0] + 1 == cpus
              else ",".join(map(str, mine)))
    print(f"machine: {cpu()}, {os.cpu_count()} CPUs, this process on "
          f"{cpus} (CPUs {listed}); {platform.system()} {platform.machine()}")
    print(f"library: {compiler()}; Python {platform.python_version()}, "
          f"numpy {np.__version__}")
    print(f"command: {shlex.join([sys.executable] + sys.argv)}")
    print(f"data: n = {args.n}, p = {args.p}, distinct times, "
          f"{100 * (1 - status.mean()):.0f}% censored, lam = 0")

    rows = {}
    rows["one"], full = best(lambda: vornak.screen(t, status, X, threads=1),
                             args.repeat)
    rows["all"], _ = best(lambda: vornak.screen(t, status, X, threads=cpus),
                          args.repeat)
    rows["tests"], tests = best(
        lambda: vornak.screen(t, status, X, threads=1, fit=False),
        args.repeat)
    rows["numpy"], (U, _, statistic) = best(
        lambda: numpy_score_test(t, status, X), args.repeat)
    versions = r_version()
    if versions:
        rows["r"], r_coef = r_loop(t, status, X, min(args.repeat, 3))
    if args.statsmodels:
        sample = X[:, :min(args.sample, args.p)]
        rows["statsmodels"] = best(lambda: statsmodels_loop(t, status, sample),
                                   1)[0] * args.p / sample.shape[1]

    names = {"one": "Vornak `vornak.screen`, 1 thread",
             "all": f"Vornak `vornak.screen`, {cpus} threads",
             "tests": "Vornak `vornak.screen(fit=False)`, 1 thread",
             "numpy": "numpy vectorised score test",
             "r": f"R `coxph.fit` loop, 1 thread ({versions})",
             "statsmodels": "statsmodels `PHReg` loop (scaled from "
                            f"{args.sample} columns)"}
    print()
    print("| what | seconds | ms per covariate | ÷ Vornak 1 thread |")
    print("|---|---:|---:|---:|")
    for key, seconds in rows.items():
        print(f"| {names[key]} | {seconds:.4f} | "
              f"{1e3 * seconds / args.p:.4f} | {seconds / rows['one']:.2f} |")

    print()
    print("| ratio | measured | target |")
    print("|---|---:|---:|")
    if "r" in rows:
        print(f"| `coxph.fit` loop ÷ full screen, 1 thread | "
              f"{rows['r'] / rows['one']:.2f} | >= 3 |")
    print(f"| numpy score test ÷ score-test screen, 1 thread | "
          f"{rows['numpy'] / rows['tests']:.2f} | >= 1.5 |")
    print(f"| full screen: 1 thread ÷ {cpus} threads | "
          f"{rows['one'] / rows['all']:.2f} | >= {0.7 * cpus:.1f} "
          f"(0.7 T) |")

    # The peers compute the same things: how far their figures are.
    ok = full["status"] == "ok"
    stat = tests["score_test.statistic"]
    print()
    print(f"check: numpy's score statistic against Vornak's, largest "
          f"relative difference {np.max(np.abs(statistic - stat) / stat):.1e}"
          f"; Vornak's score test in both screens "
          f"{'equal' if np.array_equal(stat, full['score_test.statistic']) else 'DIFFERENT'}")
    if "r" in rows:
        scale = np.maximum(np.abs(r_coef[ok]), 1e-3)
        print(f"check: coxph.fit's estimates against Vornak's float32 roots, "
              f"largest relative difference "
              f"{np.max(np.abs(full['coef'][ok] - r_coef[ok]) / scale):.1e}")
    if not math.isfinite(float(np.sum(U))):
        print("check: numpy's score test is not finite")
    if not versions:
        print("(no Rscript with survival: the coxph.fit loop was not run)")


if __name__ == "__main__":
    main()
