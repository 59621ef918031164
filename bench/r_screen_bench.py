"""The R package's matrix screen against the Python screen, and its peak
memory against its input.

Speed: vornak_screen(x, y) in R and vornak.screen in Python on the same
data (bench/screen_bench.py's: distinct times, 30% censored, lam = 0), the
same library and the same thread count, the full screen and the score-test
screen (fit = FALSE), side by side in one run; each the least of --repeat
wall-clock times over --rounds rounds of both, R's timed inside R. The two screens' rows are compared
bit for bit.

Memory: a fresh R process per input form (a double matrix, an integer
matrix, a data frame) at --memory-n x --memory-p: how far the R heap's
peak (gc()'s max used) and the process's peak resident set (VmHWM, reset
before the screen) rise above what the process held before the screen,
over the input's size; the screen's peak is then (input + rise) / input.

The R package is installed into a temporary library against the build tree
of the libraries Python loads (or give --r-library, where vornak is
installed already).

    taskset -c 6-7 env PYTHONPATH=python \\
        VORNAK_LIBRARY=build/libVornak.so \\
        VORNAK_MODEL_LIBRARY=build/model/libVornakModel.so \\
        /usr/bin/python3 bench/r_screen_bench.py [--threads 1]
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

import vornak
from vornak import _library
from screen_bench import best, cpu, data

ROOT = Path(__file__).resolve().parent.parent

R_TIMES = r"""
suppressMessages(library(vornak))
args <- commandArgs(TRUE)
n <- as.integer(args[2]); p <- as.integer(args[3])
threads <- as.integer(args[4]); repeats <- as.integer(args[5])
con <- file(args[1], "rb")
time <- readBin(con, "double", n)
status <- readBin(con, "integer", n)
x <- matrix(readBin(con, "double", n * p), n, p)
close(con)
y <- Surv(time, status)
for (fit in c(TRUE, FALSE)) {
  elapsed <- Inf
  for (i in seq_len(repeats)) {
    start <- Sys.time()  # to the microsecond, where system.time() has ms
    screen <- vornak_screen(x, y, threads = threads, fit = fit)
    elapsed <- min(elapsed, as.double(Sys.time() - start, units = "secs"))
  }
  cat(fit, elapsed, "\n")
  writeBin(c(screen$score_test.statistic, screen$coef), args[6 + !fit])
}
"""

R_MEMORY = r"""
suppressMessages(library(vornak))
args <- commandArgs(TRUE)
n <- as.integer(args[1]); p <- as.integer(args[2]); form <- args[3]
threads <- as.integer(args[4])
status <- function(key) {
  line <- grep(paste0("^", key, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}
set.seed(1)
x <- stats::rnorm(n * p)
dim(x) <- c(n, p)
if (form == "integer") {
  x <- round(100 * x)
  storage.mode(x) <- "integer"
}
if (form == "data frame") x <- as.data.frame(x)
y <- Surv(rank(stats::rexp(n)), as.integer(stats::runif(n) >= 0.3))
input <- as.numeric(utils::object.size(x))
invisible(gc())
resident <- status("VmRSS")
writeLines("5", "/proc/self/clear_refs")  # the peak resident set is reset
heap <- gc(reset = TRUE)[2L, 2L]
screen <- vornak_screen(x, y, threads = threads)
heap <- gc()[2L, 6L] - heap  # first: R code run since would count its garbage
peak <- status("VmHWM")
cat(input, heap * 2^20, peak - resident, as.numeric(utils::object.size(screen)), "\n")
"""


def build_tree():
    """The CMake build tree of the model library Python loads."""
    library = Path(_library.model_library()._name).resolve()
    for folder in library.parents:
        if (folder / "CMakeCache.txt").exists():
            return folder
    sys.exit(f"{library} is not in a CMake build tree: give --r-library")


def install(library):
    """R CMD INSTALL of r/vornak into library, against the build tree."""
    env = dict(os.environ, VORNAK_BUILD_DIR=str(build_tree()))
    out = subprocess.run(["R", "CMD", "INSTALL", "--clean", "--no-test-load",
                          f"--library={library}", str(ROOT / "r" / "vornak")],
                         capture_output=True, text=True, env=env)
    if out.returncode != 0:
        sys.exit(out.stdout + out.stderr)


def rscript(library, script, *args):
    env = dict(os.environ, R_LIBS=str(library), OMP_NUM_THREADS="1",
               OPENBLAS_NUM_THREADS="1")
    with tempfile.NamedTemporaryFile("w", suffix=".R", delete=False) as f:
        f.write(script)
    try:
        out = subprocess.run(["Rscript", f.name, *map(str, args)],
                             capture_output=True, text=True, env=env)
        if out.returncode != 0:
            sys.exit(out.stderr)
        return out.stdout
    finally:
        os.unlink(f.name)


def speed(library, args, tmp):
    t, status, X = data(args.n, args.p)
    inputs = Path(tmp) / "screen.bin"
    with open(inputs, "wb") as f:
        f.write(t.astype(np.float64).tobytes())
        f.write(status.astype(np.int32).tobytes())
        f.write(X.astype(np.float64).tobytes(order="F"))
    rows = [Path(tmp) / "fit.bin", Path(tmp) / "tests.bin"]
    # Rounds of Python then R: the least time of each over all rounds, so
    # that a slow spell of a shared machine does not fall on one side only.
    python = {True: (np.inf, None), False: (np.inf, None)}
    r = {True: np.inf, False: np.inf}
    for _ in range(args.rounds):
        for fit in (True, False):
            python[fit] = min(python[fit], best(lambda: vornak.screen(
                t, status, X, threads=args.threads, fit=fit), args.repeat),
                key=lambda timed: timed[0])
        out = rscript(library, R_TIMES, inputs, args.n, args.p, args.threads,
                      args.repeat, *rows)
        for line in out.splitlines():
            fit, seconds = line.split()
            r[fit == "TRUE"] = min(r[fit == "TRUE"], float(seconds))
    print(f"data: n = {args.n}, p = {args.p}, distinct times, "
          f"{100 * (1 - status.mean()):.0f}% censored, lam = 0; "
          f"{args.threads} thread(s)")
    print()
    print("| screen | Python s | R s | R ÷ Python | target | rows |")
    print("|---|---:|---:|---:|---:|---|")
    for fit, path in zip((True, False), rows):
        seconds, table = python[fit]
        got = np.fromfile(path).reshape(2, args.p)
        fields = ["score_test.statistic"] + (["coef"] if fit else [])
        same = all(np.array_equal(got[k], table[field], equal_nan=True)
                   for k, field in enumerate(fields))
        name = "full" if fit else "score test (`fit = FALSE`)"
        print(f"| {name} | {seconds:.4f} | {r[fit]:.4f} | "
              f"{r[fit] / seconds:.2f} | <= 1.3 | "
              f"{'the same bits' if same else 'DIFFERENT'} |")


def memory(library, args):
    print()
    print(f"peak memory of vornak_screen(x, y) at n = {args.memory_n}, "
          f"p = {args.memory_p}, {args.threads} thread(s), each in a fresh R "
          "process: (input + rise) / input")
    print()
    print("| x | input MB | result MB | R heap peak | resident set peak |")
    print("|---|---:|---:|---:|---:|")
    for form in ("double", "integer", "data frame"):
        input_, heap, resident, result = map(float, rscript(
            library, R_MEMORY, args.memory_n, args.memory_p, form,
            args.threads).split())
        print(f"| {form} | {input_ / 2**20:.1f} | {result / 2**20:.1f} | "
              f"{1 + heap / input_:.3f} | {1 + resident / input_:.3f} |")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=1000)
    ap.add_argument("--p", type=int, default=2000)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--memory-n", type=int, default=500)
    ap.add_argument("--memory-p", type=int, default=20000)
    ap.add_argument("--r-library", help="an R library where vornak is "
                    "installed (default: installed here from r/vornak)")
    args = ap.parse_args()
    r = subprocess.run(["R", "--version"], capture_output=True, text=True)
    print(f"machine: {cpu()}, this process on "
          f"{len(os.sched_getaffinity(0))} CPUs; "
          f"{r.stdout.splitlines()[0]}")
    with tempfile.TemporaryDirectory() as tmp:
        library = args.r_library
        if library is None:
            library = Path(tmp) / "library"
            library.mkdir()
            install(library)
        speed(library, args, tmp)
        memory(library, args)


if __name__ == "__main__":
    main()
