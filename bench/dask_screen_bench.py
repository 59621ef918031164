"""The Dask screen against the local one on the same cores, in one run: a
numpy X of n rows and p columns screened by vornak.dask.screen on a local
cluster of W worker processes with T threads each, and by vornak.screen on
W * T threads, and by vornak.dask.screen of X persisted on the workers
as a Dask array of whole rows. The first difference is what shipping X to
the workers costs on the same cores.

    taskset -c 0-3 env PYTHONPATH=python \\
        VORNAK_LIBRARY=build/libVornak.so \\
        VORNAK_MODEL_LIBRARY=build/model/libVornakModel.so \\
        /usr/bin/python3 bench/dask_screen_bench.py [--n 1000] [--p 20000]
"""

import argparse
import os
import time
import warnings

import numpy as np

import vornak
import vornak.dask


def seconds(f, repeat):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=1000)
    ap.add_argument("--p", type=int, default=20000)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    import distributed

    # Workers are new processes: they find the package as this one does.
    root = os.path.dirname(os.path.dirname(vornak.__file__))
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [root, os.environ.get("PYTHONPATH", "")])
    warnings.simplefilter("ignore", DeprecationWarning)
    cluster = distributed.LocalCluster(
        n_workers=args.workers, threads_per_worker=args.threads,
        processes=True, dashboard_address=None)
    client = distributed.Client(cluster)
    rng = np.random.default_rng(1)
    X = rng.normal(size=(args.n, args.p))
    t = rng.permutation(args.n) + 1.0
    status = (rng.random(args.n) >= 0.3).astype(np.int32)
    slots = args.workers * args.threads
    vornak.dask.screen(t, status, X[:, :100], client=client)  # warm workers

    local = seconds(lambda: vornak.screen(t, status, X, threads=slots),
                    args.repeat)
    remote = seconds(lambda: vornak.dask.screen(t, status, X, client=client),
                     args.repeat)
    # X already on the workers, in blocks of whole rows: nothing to ship.
    import dask.array as da
    blocks = -(-args.p // (4 * slots))
    held = client.persist(da.from_array(X, chunks=(args.n, blocks)))
    distributed.wait(held)
    persisted = seconds(
        lambda: vornak.dask.screen(t, status, held, client=client),
        args.repeat)
    print(f"n = {args.n}, p = {args.p} (X {X.nbytes / 2**20:.0f} MiB); "
          f"{args.workers} workers x {args.threads} threads, this process "
          f"on {len(os.sched_getaffinity(0))} CPUs")
    print(f"vornak.screen, {slots} threads: {local:.3f} s")
    print(f"vornak.dask.screen of the numpy X: {remote:.3f} s, "
          f"{remote / local:.2f} x local")
    print(f"vornak.dask.screen of X persisted on the workers: "
          f"{persisted:.3f} s, {persisted / local:.2f} x local")
    client.close()
    cluster.close()


if __name__ == "__main__":
    main()
