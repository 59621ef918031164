"""Screening: one Cox fit for each column of a covariate matrix, through
vornak_screen of the model library (rows ordered and the event-time table
built once, the columns spread over threads). vornak.screen() (in _api)
and vornak.dask.screen() are built on it."""

import contextlib
import ctypes
import functools
import signal
import threading

import numpy as np

from . import _model
from ._model import _Fit, _check, _lib, threads_count
from ._wrappers import real

_E_CANCELLED = 19
COLUMN_STATUSES = ("ok", "dropped", "no_variation", "monotone", "non_finite",
                   "missing", "no_events")


class _Row(ctypes.Structure):
    """struct vornak_screen_row."""
    _fields_ = [("fit", _Fit), ("x_mean", ctypes.c_double),
                ("groups", ctypes.c_int64), ("row", ctypes.c_int64),
                ("status", ctypes.c_int32), ("p_bonferroni", ctypes.c_double),
                ("p_bh", ctypes.c_double)]


_ROW = np.dtype(_Row)
_PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int64,
                             ctypes.c_int64)

# The columns of a screen, after x, status and row: a fit's fields under
# the names of the command line's JSON (the tests as name.statistic,
# name.df, name.p), p followed by its adjusted values.
_ADJUSTED = ("p_bonferroni", "p_bh")
_BEFORE_TESTS = ("lam", "coef", "exp_coef", "se", "z", "p") + _ADJUSTED + (
    "lower95", "upper95", "exp_lower95", "exp_upper95", "loglik0", "loglik")
_TESTS = ("score_test", "lr_test")
_AFTER_TESTS = ("n", "events", "dropped", "groups", "x_mean", "score",
                "score0", "information", "direction", "calls")
FIELDS = (("x", "status", "row") + _BEFORE_TESTS
          + tuple(f"{t}.{part}" for t in _TESTS
                  for part in ("statistic", "df", "p"))
          + _AFTER_TESTS)


@functools.lru_cache(maxsize=None)
def _screen_function():
    function = _lib().vornak_screen
    i64 = ctypes.c_int64
    function.restype = ctypes.c_int
    function.argtypes = [i64, ctypes.c_void_p, ctypes.c_void_p,
                         ctypes.c_void_p, ctypes.c_int32, i64, i64, i64,
                         ctypes.POINTER(_model._Options), ctypes.c_double,
                         _PROGRESS, ctypes.c_void_p, ctypes.c_void_p]
    return function


def time_status(time, status):
    """time as float64 and status as int32 codes, both 1-D contiguous."""
    time = _model._c_array(_model._array("time", time), np.float64)
    status = _model._status_codes(status)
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
                  missing="fail", progress=None):
    """The rows of a screen of the 2-D array X as a structured numpy array
    (one vornak_screen_row each). time and status as time_status() gives
    them; on a Dask worker they arrive unpickled, so they are made aligned
    here, where the library is handed their addresses."""
    time = _model._c_array(time, np.float64)
    status = _model._c_array(status, np.int32)
    options = _model._options(event, missing)
    options.threads = threads_count(threads)
    lam = real("lam", lam)
    n, p = check_shape(X.shape, len(time))
    if X.dtype not in (np.float32, np.float64):
        X = X.astype(np.float64)  # integers or float16: converted, a copy
    x_type = _model._FLOAT32 if X.dtype == np.float32 else _model._FLOAT64
    steps = _strides(X)
    if steps is None:
        X = np.require(X, requirements=["F", "A"])
        steps = _strides(X)
    rows = np.zeros(p, _ROW)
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
        status_code = _screen_function()(
            n, time.ctypes.data, status.ctypes.data, X.ctypes.data, x_type,
            p, steps[0], steps[1], ctypes.byref(options), lam,
            _PROGRESS(report), None, rows.ctypes.data)
    if stop:
        raise stop[0]
    if status_code == _E_CANCELLED:
        raise KeyboardInterrupt("the screen was cancelled by its progress "
                                "callback")
    _check(status_code)
    return rows


def table(rows, names):
    """The screen as a dict of arrays, FIELDS in order."""
    fit = rows["fit"]
    out = {"x": names,
           "status": np.array(COLUMN_STATUSES, dtype=object)[rows["status"]],
           "row": rows["row"].copy()}
    for name in _BEFORE_TESTS:
        out[name] = (rows if name in _ADJUSTED else fit)[name].copy()
    for name in _TESTS:
        for part in ("statistic", "df", "p"):
            out[f"{name}.{part}"] = fit[name][part].copy()
    for name in _AFTER_TESTS:
        out[name] = (rows[name] if name in ("groups", "x_mean")
                     else fit[name]).copy()
    return out


def result(columns, frame):
    """A DataFrame indexed by the column names for a DataFrame X, else the
    dict of arrays."""
    if not frame:
        return columns
    import pandas as pd
    names = columns["x"]
    body = {key: value for key, value in columns.items() if key != "x"}
    return pd.DataFrame(body, index=pd.Index(names, name="x"))
