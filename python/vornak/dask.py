"""Screening on a dask.distributed cluster.

vornak.dask.screen() sends blocks of columns of a covariate matrix to the
workers, and each worker screens its block as vornak.screen() would: the
rows and the event-time table are prepared once per block, every column is
fitted on its own. Time and status travel to each worker once, and each
block of a numpy X to one worker once, outside the task graph. Blocks whose
data is lost with their workers (all of them killed, say) are sent again.
The result is the one vornak.screen() gives on one machine, bit for bit.
"""

import math

import numpy as np

from . import _screen
from ._inputs import matrix, no_fit, strata as _strata, threads_count
from ._results import adjusted_p, screen_result, screen_table
from ._summaries import p_adjust

__all__ = ["screen"]


def _block(time, status, x, lam, threads, event, missing, fit, strata=None):
    """The structured rows of one block of columns, on a worker."""
    return _screen.screen_arrays(time, status, np.asarray(x), lam, threads,
                                 event, missing, fit=fit, strata=strata)


def _whole_rows(values):
    """Whether values is a Dask array whose blocks each hold whole rows."""
    chunks = getattr(values, "chunks", None)
    return isinstance(chunks, tuple) and len(chunks[0]) == 1


def _chunks(values, block_columns):
    """A Dask array as blocks of whole rows: its own, or block_columns
    columns each (a persisted array with whole rows is used as it is)."""
    if block_columns is None:
        return values
    return values.rechunk({0: -1, 1: block_columns})


# Attempts of a screen whose data the workers lost (all of them killed, say).
_ATTEMPTS = 3


def _gathered(client, blocks, submit, time, status):
    """The rows of every block, in order: submit(blocks, time_f, status_f)
    gives their futures. Time and status travel to every worker once;
    blocks whose data was lost on the way (a worker holding it died) are
    sent again, with time and status, up to _ATTEMPTS times. An error of
    the screen itself is raised at once."""
    from distributed.comm.core import CommClosedError
    from distributed.scheduler import KilledWorker
    from distributed.utils import CancelledError

    lost = (CancelledError, CommClosedError)  # with a worker
    done = [None] * len(blocks)
    for _ in range(_ATTEMPTS):
        pending = [k for k, rows in enumerate(done) if rows is None]
        if not pending:
            break
        try:
            # Unique keys: a key equal to that of data just released can be
            # lost.
            time_f, status_f = client.scatter([time, status],
                                              broadcast=True, direct=False,
                                              hash=False)
            futures = submit([blocks[k] for k in pending], time_f, status_f)
        except (OSError,) + lost:
            continue  # a worker died as the data went out: sent again
        for k, future in zip(pending, futures):
            try:
                done[k] = future.result()
            except lost:
                pass  # its data was lost with a worker: sent again
            except KilledWorker as error:
                raise RuntimeError(
                    f"a block of the screen killed the workers that ran "
                    f"it: {error}") from None
        del futures, time_f, status_f
    missing = sum(rows is None for rows in done)
    if missing:
        raise RuntimeError(
            f"the workers lost the data of {missing} of {len(blocks)} blocks "
            f"{_ATTEMPTS} times over (were they killed or restarted?): the "
            f"screen gave up")
    return np.concatenate(done)


def screen(time, status, X, lam=0.0, client=None, *, event=1,
           missing="fail", block_columns=None, threads=1, fit=True,
           strata=None):
    """vornak.screen() of X on the workers of a dask.distributed client.

    X: a numpy array, a Dask array (n x p; its own blocks when each holds
    whole rows and block_columns is None, as a persisted array's can,
    else rechunked to whole rows and blocks of block_columns columns) or a
    pandas DataFrame. client: by default the current one
    (distributed.get_client()). block_columns: by default about four
    blocks per worker thread. threads: threads each
    block uses on its worker (default 1: the workers' own threads run
    blocks side by side). fit: False for the score-test screen, as for
    vornak.screen(). strata: a stratum per row (numbers or text), as for
    vornak.screen(). Returns what vornak.screen() returns for the same X: a
    DataFrame indexed by the column names for a DataFrame, else a dict
    of arrays. A RuntimeError when the workers lose the screen's data
    three times over, or a block kills the workers that run it.
    """
    import dask
    import dask.array as da
    import distributed

    if client is None:
        client = distributed.get_client()
    threads_count(threads)
    no_fit(fit)
    time, status = _screen.time_status(time, status)
    groups = _strata(strata, None, len(time))[1]
    if isinstance(X, da.Array):
        if X.ndim != 2:
            raise ValueError(f"X must be a matrix (n rows, p columns), not "
                             f"{X.ndim}-D")
        values, names, frame = X, np.arange(X.shape[1]), False
    else:
        values, names, frame = matrix(X)
    _, p = _screen.check_shape(values.shape, len(time))
    if block_columns is not None:
        if isinstance(block_columns, bool) or block_columns < 1 or \
                int(block_columns) != block_columns:
            raise ValueError(f"block_columns = {block_columns}: use a count "
                             f">= 1")
        block_columns = int(block_columns)
    elif not _whole_rows(values):
        slots = sum(client.nthreads().values()) or 1
        block_columns = math.ceil(p / (4 * slots))

    if isinstance(values, da.Array):
        task = dask.delayed(_block, pure=True)
        blocks = list(_chunks(values, block_columns).to_delayed().ravel())

        def submit(some, time_f, status_f):
            # One graph for them all: the blocks' sources are read once.
            return client.compute([task(time_f, status_f, b, lam, threads,
                                        event, missing, fit, groups)
                                   for b in some])
    else:
        blocks = [values[:, j:j + block_columns]
                  for j in range(0, p, block_columns)]

        def submit(some, time_f, status_f):
            # Each block to a worker once, column-major, while the blocks
            # before it are screened. Through the scheduler, which knows
            # which workers are alive; unique keys, as below.
            return [client.submit(_block, time_f, status_f,
                                  client.scatter(np.asfortranarray(b),
                                                 direct=False, hash=False),
                                  lam, threads, event, missing, fit, groups,
                                  pure=False)
                    for b in some]

    rows = _gathered(client, blocks, submit, time, status)
    # Each block adjusted its own p-values; the screen adjusts over them all.
    for method in ("bonferroni", "bh"):
        rows[f"p_{method}"] = p_adjust(adjusted_p(rows, fit), method)
    return screen_result(screen_table(rows, names, fit), frame)
