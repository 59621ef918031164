"""One fit at n = 200,000 distinct times from every host, against R coxph
on the same data in the same run.

    PYTHONPATH=python VORNAK_LIBRARY=build/libVornak.so \
        /usr/bin/python3 bench/large_fit_bench.py [--n 200000] [--cli build/cli/vornak-score]

Times, best of --repeat runs: Python vornak.fit(threads=0) and threads=1
(ordering, preparation and fit); the command line on the CSV file with
--threads 0, reading the file included (its whole wall time); R coxph on
data already in memory, and R read.csv plus coxph. Without Rscript and
survival the R rows are left out.
"""

import argparse
import os
import shutil
import subprocess
import tempfile
import time

import numpy as np

import vornak

R_FIT = r"""
suppressMessages(library(survival))
args <- commandArgs(TRUE)
read <- system.time(d <- read.csv(args[1]))[["elapsed"]]
best <- Inf
for (i in seq_len(as.integer(args[2]))) {
  best <- min(best, system.time(
    f <- coxph(Surv(time, status) ~ x, data = d, ties = "breslow"))[["elapsed"]])
}
cat(best, read, coef(f), "\n")
"""


def data(n, seed=2):
    rng = np.random.default_rng(seed)
    x = rng.normal(size=n)
    t = rng.exponential(size=n) * np.exp(-0.5 * x)
    status = (rng.random(n) < 0.7).astype(np.int32)
    return t, status, x


def best(f, repeat):
    out, times = None, []
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t0)
    return min(times), out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=200000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--cli", default="build/cli/vornak-score")
    args = ap.parse_args()
    t, status, x = data(args.n)
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        csv = os.path.join(tmp, "large.csv")
        np.savetxt(csv, np.column_stack([t, status, x]), delimiter=",",
                   header="time,status,x", comments="", fmt="%.17g")
        r_fit = r_read = None
        if shutil.which("Rscript") and subprocess.run(
                ["Rscript", "-e", "library(survival)"],
                capture_output=True).returncode == 0:
            script = os.path.join(tmp, "fit.R")
            with open(script, "w") as f:
                f.write(R_FIT)
            out = subprocess.run(["Rscript", script, csv, str(args.repeat)],
                                 capture_output=True, text=True, check=True)
            r_fit, r_read, r_coef = map(float, out.stdout.split())
            rows.append(("R coxph (data in memory)", r_fit))
            rows.append(("R read.csv + coxph", r_fit + r_read))
        s, fit = best(lambda: vornak.fit(t, status, x, threads=0), args.repeat)
        rows.append((f"Python fit, threads=0 ({os.cpu_count()})", s))
        s1, _ = best(lambda: vornak.fit(t, status, x, threads=1), 1)
        rows.append(("Python fit, threads=1", s1))
        if os.path.exists(args.cli):
            cmd = [args.cli, "--x", "x", "--threads", "0", csv]
            s, _ = best(lambda: subprocess.run(cmd, check=True,
                                               capture_output=True),
                        args.repeat)
            rows.append(("command line, --threads 0, file read included", s))
    print(f"one fit, n = {args.n} distinct times, lam = 0; coef "
          f"{float(fit):.9g}" + (f" (R: {r_coef:.9g})" if r_fit else ""))
    print("| host | seconds | R coxph / host |")
    print("|---|---:|---:|")
    for name, s in rows:
        ratio = f"{r_fit / s:.2f}" if r_fit else "—"
        print(f"| {name} | {s:.3f} | {ratio} |")


if __name__ == "__main__":
    main()
