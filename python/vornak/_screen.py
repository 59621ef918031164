"""Screening: one Cox fit for each column of a covariate matrix, through
vornak_screen of the model library (rows ordered and the event-time table
built once, the columns spread over threads): the rows as an array of the
library's screen row records. vornak.screen() (in _api) and
vornak.dask.screen() are built on it."""

import contextlib
import ctypes
import signal
import threading

import numpy as np

from ._inputs import c_array, no_fit, options, real, status_codes, values
from ._native import (FLOAT32, FLOAT64, PROGRESS, check, lib, record,
                      status_name)


def time_status(time, status, status_name="status"):
    """time as float64 and status as int32 codes, both 1-D contiguous;
    status_name is how messages call status."""
    time = c_array(values("time", time)[1], np.float64)
    status = status_codes(status, status_name)
    if len(time) != len(status):
        raise ValueError(f"time and status must have equal lengths, not "
                         f"{len(time)} and {len(status)}")
    return time, status


def check_shape(shape, rows):
    """(n, p) of a matrix shape with n == rows and p >= 1."""
    n, p = shape
    if n != rows:
        raise ValueError(f"X has {n} rows and time {rows}: they must be "
                         f"equal")
    if p == 0:
        raise ValueError("X has no columns (p = 0)")
    return n, p


def _strides(a):
    """Element strides of a float32/float64 array, or None when a copy is
    needed (negative or unaligned strides, or an unaligned start)."""
    steps = [s // a.itemsize for s in a.strides]
    if not a.flags.aligned or any(s < 0 or s % a.itemsize for s in a.strides):
        return None
    return steps


@contextlib.contextmanager
def _interrupt_noted(stop):
    """Ctrl-C only noted in stop while the library screens: the progress
    callback then returns 1 and the screen stops at its next call, and the
    KeyboardInterrupt is raised after the library returns. Raised inside
    the callback, it would be printed as ignored and the callback's return
    value lost. Signals reach only the main thread's handler."""
    if threading.current_thread() is not threading.main_thread() or \
            signal.getsignal(signal.SIGINT) is not signal.default_int_handler:
        yield
        return

    def note(number, frame):
        stop.append(KeyboardInterrupt())

    signal.signal(signal.SIGINT, note)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)


def screen_arrays(time, status, X, lam=0.0, threads=None, event=1,
                  missing="fail", progress=None, fit=True, strata=None):
    """The rows of a screen of the 2-D array X as a structured numpy array
    (one vornak_screen_row each); fit false: the score-test screen's. time and status as time_status() gives
    them; on a Dask worker they arrive unpickled, so they are made aligned
    here, where the library is handed their addresses."""
    time = c_array(time, np.float64)
    status = c_array(status, np.int32)
    if strata is not None:
        strata = c_array(strata, np.int32)
    chosen = options(event, missing, threads)
    chosen.no_fit = no_fit(fit)
    lam = real("lam", lam)
    n, p = check_shape(X.shape, len(time))
    if X.dtype not in (np.float32, np.float64):
        X = X.astype(np.float64)  # integers or float16: converted, a copy
    x_type = FLOAT32 if X.dtype == np.float32 else FLOAT64
    steps = _strides(X)
    if steps is None:
        X = np.require(X, requirements=["F", "A"])
        steps = _strides(X)
    rows = np.zeros(p, record("screen_row").dtype)
    stop = []  # why the screen is to stop: an error, or Ctrl-C

    def report(user, done, total):
        if stop:
            return 1
        try:
            if progress is not None and progress(done, total):
                return 1
        except BaseException as error:
            stop.append(error)
            return 1
        return 0

    with _interrupt_noted(stop):
        status_code = lib().vornak_screen_strata(
            n, time.ctypes.data, status.ctypes.data, X.ctypes.data, x_type,
            p, steps[0], steps[1],
            None if strata is None else strata.ctypes.data,
            ctypes.byref(chosen), lam,
            PROGRESS(report), None, rows.ctypes.data)
    if stop:
        raise stop[0]
    if status_name(status_code) == "cancelled":
        raise KeyboardInterrupt("the screen was cancelled by its progress "
                                "callback")
    check(status_code)
    return rows
