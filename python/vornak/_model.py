"""Cox models of raw survival data through the model library VornakModel.

The checks, the ordering, the centring, the solver and the statistics all
live in the library; this module converts the arguments to arrays and the
library's results and errors to Python ones."""

import collections
import ctypes
import functools
import math
import numbers
import warnings
from typing import Any, Dict, List, Sequence

import numpy as np

from ._library import LibraryNotFoundError, model_library
from ._wrappers import real

NA_STATUS = -2**31  # VORNAK_NA_STATUS: a missing status
_INT32 = (-2**31, 2**31 - 1)

_OK, _NO_ESTIMATE, _E_MISSING, _E_MEMORY = 0, 1, 15, 17
_FLOAT64, _FLOAT32 = 0, 1
_MISSING = {"fail": 0, "omit": 1}
_FIT_NO_VARIATION, _FIT_MONOTONE, _FIT_ZERO = 0x1, 0x2, 0x4

TestResult = collections.namedtuple("TestResult", "statistic df p")
TestResult.__doc__ = "A chi-square test: its statistic, df and p-value."


class MonotoneLikelihoodWarning(UserWarning):
    """The likelihood keeps rising in one direction: no finite estimate."""


class _Test(ctypes.Structure):
    _fields_ = [("statistic", ctypes.c_double), ("df", ctypes.c_double),
                ("p", ctypes.c_double)]


_FIT_DOUBLES = ["lam", "coef", "score", "score0", "information", "exp_coef",
                "se", "z", "p", "lower95", "upper95", "exp_lower95",
                "exp_upper95", "loglik0", "loglik"]


class _Fit(ctypes.Structure):
    """struct vornak_fit."""
    _fields_ = ([(name, ctypes.c_double) for name in _FIT_DOUBLES]
                + [("score_test", _Test), ("lr_test", _Test),
                   ("n", ctypes.c_int64), ("events", ctypes.c_int64),
                   ("dropped", ctypes.c_int64), ("flags", ctypes.c_uint32),
                   ("direction", ctypes.c_int32), ("calls", ctypes.c_int32)])


class _Options(ctypes.Structure):
    _fields_ = [("event", ctypes.c_int32), ("missing", ctypes.c_int32),
                ("threads", ctypes.c_int32), ("no_fit", ctypes.c_int32)]


@functools.lru_cache(maxsize=None)
def _lib():
    """The model library with its signatures declared."""
    lib = model_library()
    p = ctypes.POINTER
    i64, f64 = ctypes.c_int64, ctypes.c_double
    signatures = {
        "vornak_errmsg": (ctypes.c_char_p, []),
        "vornak_data_new": (ctypes.c_int, [
            i64, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
            ctypes.c_int32, p(_Options), p(ctypes.c_void_p)]),
        "vornak_data_free": (None, [ctypes.c_void_p]),
        "vornak_data_counts": (ctypes.c_int, [ctypes.c_void_p] + [p(i64)] * 4),
        "vornak_data_dropped": (ctypes.c_int, [ctypes.c_void_p, p(i64), i64]),
        "vornak_data_x_mean": (ctypes.c_int, [ctypes.c_void_p, p(f64)]),
        "vornak_score": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_float,
                                        ctypes.c_float, p(ctypes.c_float)]),
        "vornak_lambda_max": (ctypes.c_int, [ctypes.c_void_p, p(f64)]),
        "vornak_fit_at": (ctypes.c_int, [ctypes.c_void_p, f64, p(_Fit)]),
        "vornak_path": (ctypes.c_int, [ctypes.c_void_p, p(f64), i64,
                                       p(_Fit)]),
    }
    for name, (restype, argtypes) in signatures.items():
        try:
            function = getattr(lib, name)
        except AttributeError as error:
            raise LibraryNotFoundError(
                f"{lib._name}: does not export {name}") from error
        function.restype, function.argtypes = restype, argtypes
    return lib


def _message():
    return _lib().vornak_errmsg().decode("utf-8", "replace")


def _check(status):
    """Raises the Python error of a failing status."""
    if status in (_OK, _NO_ESTIMATE):
        return status
    message = _message()
    if status == _E_MEMORY:
        raise MemoryError(message)
    if status == _E_MISSING:
        message = message.replace("set the missing-value option to omit",
                                  'pass missing="omit"')
    if status >= 18:
        raise RuntimeError(message)
    raise ValueError(message)


def _c_array(values, dtype):
    """values as a C-contiguous, aligned array of dtype, copied only when
    needed: the library reads the elements in place, and arrays that come
    out of a byte buffer (unpickled, memory-mapped) may sit at any address."""
    return np.require(values, dtype=dtype, requirements=["C", "A"])


def _array(name, values):
    """values as a 1-D numpy array; None stands for a missing value."""
    a = np.asarray(values)
    if a.dtype == object:
        try:
            a = np.array([np.nan if v is None else v for v in a.ravel()],
                         dtype=np.float64).reshape(a.shape)
        except (TypeError, ValueError):
            raise TypeError(f"{name} must be numeric") from None
    if a.dtype.kind not in "biuf":
        raise TypeError(f"{name} must be numeric, not {a.dtype}")
    if a.ndim != 1:
        raise ValueError(f"{name} must be 1-D, not {a.ndim}-D")
    return a


def _status_codes(values):
    """int32 status codes: True/False as 1/0, NaN or None as missing."""
    a = _array("status", values)
    if a.dtype.kind == "b":
        return a.astype(np.int32)
    missing = np.isnan(a) if a.dtype.kind == "f" else np.zeros(len(a), bool)
    if a.dtype.kind == "f":
        bad = ~missing & (a != np.floor(a))
        if bad.any():
            i = int(np.flatnonzero(bad)[0])
            raise ValueError(f"status[{i}] is {a[i]}: a status code must be "
                             f"an integer")
    out_of_range = ~missing & ((a < _INT32[0]) | (a > _INT32[1]))
    if out_of_range.any():
        i = int(np.flatnonzero(out_of_range)[0])
        raise ValueError(f"status[{i}] is {a[i]}: beyond the int32 range")
    codes = np.where(missing, NA_STATUS, a) if missing.any() else a
    return _c_array(codes, np.int32)


def _options(event, missing):
    if isinstance(event, bool) or not isinstance(event, numbers.Integral):
        raise TypeError(f"event must be an integer status code, not "
                        f"{type(event).__name__}")
    if not _INT32[0] < event <= _INT32[1]:
        raise ValueError(f"event = {event} is not an int32 status code")
    if not isinstance(missing, str):
        raise TypeError(f"missing must be 'fail' or 'omit', not "
                        f"{type(missing).__name__}")
    if missing not in _MISSING:
        raise ValueError(f"missing = {missing!r}: use 'fail' or 'omit'")
    return _Options(int(event), _MISSING[missing], 1, 0)


def threads_count(threads):
    """The library's thread count: None and 0 mean all hardware threads."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be None or an integer, not "
                        f"{type(threads).__name__}")
    if threads < 0:
        raise ValueError(f"threads = {threads}: use None or 0 (all hardware "
                         f"threads) or a count >= 1")
    return min(int(threads), 2**31 - 1)


def _nan_to_none(value):
    return None if value is None or math.isnan(value) else value


class FitResult:
    """One fit at one lam. float(result) is the estimate.

    Attributes: status ("ok", "monotone" or "no_variation"), coef, exp_coef,
    se, z, p, lower95, upper95 (of coef), exp_lower95, exp_upper95, loglik0,
    loglik, score_test and lr_test (TestResult: statistic, df, p), n,
    events, dropped, dropped_rows, groups, x_mean, lam, score (the float32
    penalised score at coef), score0 (the float32 U(0)), information,
    zero (the estimate is exactly 0 since |U(0)| <= lam), direction (+1 or
    -1 when monotone) and calls (score evaluations of the solver).
    Statistics not defined for this fit are NaN: the Wald statistics and
    the likelihood-ratio test at lam > 0, everything that needs an
    estimate when there is none.
    """

    def __init__(self, fit, data):
        for name in _FIT_DOUBLES:
            setattr(self, name, getattr(fit, name))
        self.score_test = TestResult(fit.score_test.statistic,
                                     fit.score_test.df, fit.score_test.p)
        self.lr_test = TestResult(fit.lr_test.statistic, fit.lr_test.df,
                                  fit.lr_test.p)
        self.n, self.events, self.dropped = fit.n, fit.events, fit.dropped
        self.direction, self.calls = fit.direction, fit.calls
        self.zero = bool(fit.flags & _FIT_ZERO)
        self.status = ("monotone" if fit.flags & _FIT_MONOTONE else
                       "no_variation" if fit.flags & _FIT_NO_VARIATION else
                       "ok")
        self.groups, self.x_mean = data.groups, data.x_mean
        self.dropped_rows = data.dropped_rows

    def __float__(self) -> float:
        return float(self.coef)

    def __repr__(self):
        return (f"FitResult(status={self.status!r}, coef={self.coef:.9g}, "
                f"se={self.se:.6g}, p={self.p:.6g}, lam={self.lam:.9g}, "
                f"n={self.n}, events={self.events}, dropped={self.dropped})")

    def as_dict(self) -> Dict[str, Any]:
        """The fields under the names every host shares (NaN as None)."""
        out = {"status": self.status}
        for name in ("coef", "exp_coef", "se", "z", "p", "lower95", "upper95",
                     "loglik0", "loglik"):
            out[name] = _nan_to_none(getattr(self, name))
        for name in ("score_test", "lr_test"):
            t = getattr(self, name)
            out[name] = {"statistic": _nan_to_none(t.statistic),
                         "df": t.df, "p": _nan_to_none(t.p)}
        out.update(n=self.n, events=self.events, dropped=self.dropped,
                   lam=self.lam, score=_nan_to_none(self.score))
        return out

    def summary(self, name: str = "x") -> str:
        """The coefficient table, the tests and the counts, as text."""
        def cell(v):
            return "NA" if math.isnan(v) else f"{v:.6g}"
        width = max(len(name), 4)
        columns = ("coef", "exp(coef)", "se(coef)", "z", "p", "lower .95",
                   "upper .95")
        values = (self.coef, self.exp_coef, self.se, self.z, self.p,
                  self.lower95, self.upper95)
        lines = [f"Cox model, Breslow ties, lam = {self.lam:.9g}: "
                 f"{self.status}",
                 " " * width + "".join(f" {c:>12}" for c in columns),
                 f"{name:<{width}}" + "".join(f" {cell(v):>12}"
                                              for v in values), ""]
        for label, t in (("likelihood ratio test", self.lr_test),
                         ("score test", self.score_test)):
            lines.append(f"{label:<22} NA" if math.isnan(t.statistic) else
                         f"{label:<22} {cell(t.statistic)} on {t.df:g} df, "
                         f"p = {cell(t.p)}")
        lines.append(f"n {self.n}, events {self.events}, rows dropped "
                     f"{self.dropped} (missing values)")
        if self.status == "monotone":
            towards = "+infinity" if self.direction > 0 else "-infinity"
            lines.append(f"no finite estimate: the likelihood keeps rising "
                         f"as coef goes to {towards}")
        return "\n".join(lines)


class Data:
    """Survival data prepared once by the model library (checked, ordered,
    centred, group table built) for any number of scores and fits.

    time (any real units), status (0/1, True/False, or the event code with
    0/1 for censoring), x: equal-length 1-D sequences in any order. Missing
    values are NaN or None (in status also NA_STATUS); missing="fail"
    refuses them, naming the first, and missing="omit" drops their rows
    (see dropped_rows). A float32 x array is passed as float32, anything
    else as float64. threads: None or 0 (all hardware threads) or a count;
    they share each score evaluation of a large data set, with the bits of
    one thread.
    """

    def __init__(self, time, status, x, event=1, missing="fail",
                 threads=None):
        options = _options(event, missing)
        options.threads = threads_count(threads)
        time = _c_array(_array("time", time), np.float64)
        status = _status_codes(status)
        x = _array("x", x)
        x_type = _FLOAT32 if x.dtype == np.float32 else _FLOAT64
        x = _c_array(x, np.float32 if x_type else np.float64)
        if not len(time) == len(status) == len(x):
            raise ValueError(f"time, status and x must have equal lengths, "
                             f"not {len(time)}, {len(status)} and {len(x)}")
        lib = _lib()
        handle = ctypes.c_void_p()
        _check(lib.vornak_data_new(len(time), time.ctypes.data,
                                   status.ctypes.data, x.ctypes.data, x_type,
                                   ctypes.byref(options),
                                   ctypes.byref(handle)))
        self._handle = handle
        self._free = lib.vornak_data_free
        counts = [ctypes.c_int64() for _ in range(4)]
        _check(lib.vornak_data_counts(handle, *map(ctypes.byref, counts)))
        self.n, self.events, self.groups, self.dropped = (
            c.value for c in counts)
        rows = np.zeros(max(self.dropped, 1), np.int64)
        _check(lib.vornak_data_dropped(
            handle, rows.ctypes.data_as(ctypes.POINTER(ctypes.c_int64)),
            self.dropped))
        self.dropped_rows = rows[:self.dropped]
        value = ctypes.c_double()
        _check(lib.vornak_data_x_mean(handle, ctypes.byref(value)))
        self.x_mean = value.value
        _check(lib.vornak_lambda_max(handle, ctypes.byref(value)))
        self.lambda_max = value.value

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            self._free(handle)
            self._handle = None

    def __repr__(self):
        return (f"Data(n={self.n}, events={self.events}, "
                f"groups={self.groups}, dropped={self.dropped})")

    def score(self, beta: float = 0.0, lam: float = 0.0) -> float:
        """The library's float32 penalised score at beta (of the centred
        covariate, which leaves it unchanged), as a Python float."""
        out = ctypes.c_float()
        _check(_lib().vornak_score(self._handle, real("beta", beta),
                                   real("lam", lam), ctypes.byref(out)))
        return out.value

    def fit(self, lam: float = 0.0) -> "FitResult":
        """The L1-penalised estimate at lam and its statistics."""
        out = _Fit()
        status = _check(_lib().vornak_fit_at(self._handle, real("lam", lam),
                                             ctypes.byref(out)))
        if status == _NO_ESTIMATE:
            warnings.warn(_message(), MonotoneLikelihoodWarning, stacklevel=3)
        return FitResult(out, self)

    def path(self, lams: Sequence[float]) -> List["FitResult"]:
        """Fits at each lam in the order given, each from the previous
        estimate."""
        lams = _c_array(
            [real(f"lams[{i}]", v) for i, v in enumerate(lams)], np.float64)
        out = (_Fit * max(len(lams), 1))()
        status = _check(_lib().vornak_path(
            self._handle, lams.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
            len(lams), out))
        if status == _NO_ESTIMATE:
            warnings.warn(_message(), MonotoneLikelihoodWarning, stacklevel=3)
        return [FitResult(out[i], self) for i in range(len(lams))]


def score(time, status, x, beta=0.0, lam=0.0, event=1, missing="fail",
          threads=None):
    """The float32 penalised score at beta of the partial likelihood with
    Breslow's ties: sum over event times of (sum of x over the events minus
    events * S1 / S0) minus lam * sign(beta). See Data for the arguments."""
    return Data(time, status, x, event, missing, threads).score(beta, lam)


def fit(time, status, x, lam=0.0, event=1, missing="fail", threads=None):
    """The L1-penalised Cox fit at lam, a FitResult; float() of it is the
    estimate. Without a finite estimate (monotone likelihood) the result
    has status "monotone", NaN statistics, and a MonotoneLikelihoodWarning
    is issued. See Data for the arguments."""
    return Data(time, status, x, event, missing, threads).fit(lam)


def path(time, status, x, lams, event=1, missing="fail", threads=None):
    """Fits at each lam, with warm starts: a list of FitResult."""
    return Data(time, status, x, event, missing, threads).path(lams)
