"""Screening benchmark: p covariates at n observations with tied times,
lam = 0, the fit and its statistics for each covariate.

Vornak's screen at one thread and at every thread against a loop of
statsmodels PHReg(ties="breslow") and, when Rscript with the survival
package is installed, a loop of R coxph(ties = "breslow"), all on the same
data in the same run. The reference loops run on a sample of the columns
(--sample) and are scaled to p; the per-covariate times are printed too.

    PYTHONPATH=python VORNAK_LIBRARY=build/libVornak.so \
        /usr/bin/python3 bench/screen_bench.py [--n 2000] [--p 1000]
"""

import argparse
import os
import shutil
import subprocess
import tempfile
import time

import numpy as np

import vornak


def data(n, p, seed=1):
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(n, p))
    risk = 0.3 * X[:, 0]
    life = rng.exponential(size=n) * np.exp(-risk)
    t = np.ceil(life * 50)  # about 50 distinct times: heavy ties
    status = (rng.random(n) < 0.7).astype(np.int32)
    return t, status, X


def best(f, repeat):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times)


def statsmodels_loop(t, status, X):
    from statsmodels.duration.hazard_regression import PHReg
    for j in range(X.shape[1]):
        r = PHReg(t, X[:, j], status=status, ties="breslow").fit()
        r.bse, r.pvalues, r.conf_int()


R_LOOP = r"""
suppressMessages(library(survival))
d <- read.csv(commandArgs(TRUE)[1])
X <- as.matrix(d[, -(1:2)])
elapsed <- system.time(for (j in seq_len(ncol(X))) {
  f <- coxph(Surv(d$time, d$status) ~ X[, j], ties = "breslow")
  s <- summary(f)
})[["elapsed"]]
cat(elapsed, "\n")
"""


def r_loop(t, status, X):
    """Seconds of the R loop, or None without Rscript and survival."""
    if not shutil.which("Rscript"):
        return None
    check = subprocess.run(["Rscript", "-e", "library(survival)"],
                           capture_output=True)
    if check.returncode != 0:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        csv = os.path.join(tmp, "screen.csv")
        script = os.path.join(tmp, "loop.R")
        cols = np.column_stack([t, status, X])
        header = "time,status," + ",".join(f"x{j}" for j in range(X.shape[1]))
        np.savetxt(csv, cols, delimiter=",", header=header, comments="",
                   fmt="%.17g")
        with open(script, "w") as f:
            f.write(R_LOOP)
        out = subprocess.run(["Rscript", script, csv], capture_output=True,
                             text=True, check=True)
        return float(out.stdout.split()[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=2000)
    ap.add_argument("--p", type=int, default=1000)
    ap.add_argument("--sample", type=int, default=100,
                    help="columns the reference loops fit")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    t, status, X = data(args.n, args.p)
    sample = X[:, :min(args.sample, args.p)]
    scale = args.p / sample.shape[1]
    groups = len(np.unique(t[status == 1]))
    threads = os.cpu_count()

    one = best(lambda: vornak.screen(t, status, X, threads=1), args.repeat)
    every = best(lambda: vornak.screen(t, status, X, threads=0), args.repeat)
    sm = best(lambda: statsmodels_loop(t, status, sample), 1) * scale
    r = r_loop(t, status, sample)
    r = r * scale if r is not None else None

    print(f"screen: n = {args.n}, p = {args.p}, {groups} distinct event "
          f"times, lam = 0, fit and statistics per covariate; "
          f"references on {sample.shape[1]} columns, scaled to p")
    print("| method | seconds for p | ms per covariate | ÷ Vornak 1 thread "
          "| ÷ Vornak all threads |")
    print("|---|---:|---:|---:|---:|")
    rows = [("Vornak, 1 thread", one), (f"Vornak, {threads} threads", every),
            ("statsmodels PHReg loop", sm)]
    if r is not None:
        rows.append(("R coxph loop", r))
    for name, s in rows:
        print(f"| {name} | {s:.3f} | {1e3 * s / args.p:.3f} | "
              f"{s / one:.1f} | {s / every:.1f} |")
    if r is None:
        print("(no Rscript with survival: the R loop was not run)")


if __name__ == "__main__":
    main()
