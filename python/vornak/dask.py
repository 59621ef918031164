"""Screening on a dask.distributed cluster.

vornak.dask.screen() sends blocks of columns of a covariate matrix to the
workers, and each worker screens its block as vornak.screen() would: the
rows and the event-time table are prepared once per block, every column is
fitted on its own. Time and status travel to each worker once. The result
is the one vornak.screen() gives on one machine, bit for bit.
"""

import math

import numpy as np

from . import _screen
from ._inputs import matrix, observations
from ._summaries import p_adjust

__all__ = ["screen"]


def _block(time, status, x, lam, threads, event, missing):
    """The structured rows of one block of columns, on a worker."""
    return _screen.screen_arrays(time, status, np.asarray(x), lam, threads,
                                 event, missing)


def screen(time, status, X, lam=0.0, client=None, *, event=1,
           missing="fail", block_columns=None, threads=1):
    """vornak.screen() of X on the workers of a dask.distributed client.

    X: a numpy array, a Dask array (n x p; it is rechunked to whole rows
    and blocks of block_columns columns) or a pandas DataFrame. client: by
    default the current one (distributed.get_client()). block_columns: by
    default about four blocks per worker thread. threads: threads each
    block uses on its worker (default 1: the workers' own threads run
    blocks side by side). Returns what vornak.screen() returns for the same
    X: a DataFrame indexed by the column names for a DataFrame, else a dict
    of arrays.
    """
    import dask
    import dask.array as da
    import distributed

    if client is None:
        client = distributed.get_client()
    _screen.threads_count(threads)
    columns = observations(None, time=time, status=status)
    time, status = _screen.time_status(*(a for _, a in columns.values()))
    if isinstance(X, da.Array):
        if X.ndim != 2:
            raise ValueError(f"X must be a matrix (n rows, p columns), not "
                             f"{X.ndim}-D")
        values, names, frame = X, np.arange(X.shape[1]), False
    else:
        values, names, frame = matrix(X)
    _, p = _screen.check_shape(values.shape, len(time))
    if block_columns is None:
        slots = sum(client.nthreads().values()) or 1
        block_columns = math.ceil(p / (4 * slots))
    if isinstance(block_columns, bool) or int(block_columns) != block_columns \
            or block_columns < 1:
        raise ValueError(f"block_columns = {block_columns}: use a count >= 1")
    block_columns = int(block_columns)

    # Unique keys: a key equal to that of data just released can be lost.
    time_f, status_f = client.scatter([time, status], broadcast=True,
                                      hash=False)
    if isinstance(values, da.Array):
        blocks = values.rechunk({0: -1, 1: block_columns}).to_delayed()
        task = dask.delayed(_block, pure=True)
        futures = client.compute([task(time_f, status_f, b, lam, threads,
                                       event, missing)
                                  for b in blocks.ravel()])
    else:
        futures = [client.submit(_block, time_f, status_f,
                                 values[:, j:j + block_columns], lam,
                                 threads, event, missing, pure=False)
                   for j in range(0, p, block_columns)]
    rows = np.concatenate(client.gather(futures))
    # Each block adjusted its own p-values; the screen adjusts over them all.
    for method in ("bonferroni", "bh"):
        rows[f"p_{method}"] = p_adjust(rows["fit"]["p"], method)
    return _screen.result(_screen.table(rows, names), frame)
