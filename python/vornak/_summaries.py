"""Summaries the plots draw, computed by the model library: adjusted
p-values, the genomic-inflation factor and Kaplan-Meier curves."""

import ctypes
import functools

import numpy as np

from ._inputs import select
from ._library import model_library
from ._model import _c_array, _check, _options, _status_codes

_METHODS = {"bonferroni": 0, "bh": 1}

# vornak_km_step, field for field.
KM_STEP = np.dtype([("time", "f8"), ("survival", "f8"), ("std_err", "f8"),
                    ("at_risk", "i8"), ("events", "i8"), ("censored", "i8"),
                    ("group", "i4"), ("reserved", "i4")], align=True)

NA_CODE = np.iinfo(np.int32).min


@functools.lru_cache(maxsize=None)
def _lib():
    """The model library with these functions' signatures declared."""
    lib = model_library()
    doubles = ctypes.POINTER(ctypes.c_double)
    ints = ctypes.POINTER(ctypes.c_int32)
    signatures = {
        "vornak_p_adjust": [doubles, ctypes.c_int64, ctypes.c_int32, doubles],
        "vornak_inflation": [doubles, ctypes.c_int64, doubles],
        "vornak_km": [ctypes.c_int64, doubles, ints, ints, ctypes.c_void_p,
                      ctypes.c_void_p, ctypes.c_int64,
                      ctypes.POINTER(ctypes.c_int64)],
    }
    for name, argtypes in signatures.items():
        function = getattr(lib, name)
        function.restype, function.argtypes = ctypes.c_int, argtypes
    return lib


def _pvalues(p):
    p = _c_array(p, np.float64)
    if p.ndim != 1:
        raise ValueError(f"p: expected a 1-D array, not shape {p.shape}")
    return p


def _double_pointer(array):
    return array.ctypes.data_as(ctypes.POINTER(ctypes.c_double))


def p_adjust(p, method="bh"):
    """Adjusted p-values in float64: "bonferroni", min(1, m p), or "bh",
    Benjamini-Hochberg. NaN p-values stay NaN and are not counted in m."""
    if method not in _METHODS:
        raise ValueError(f"method={method!r}: use 'bonferroni' or 'bh'")
    p = _pvalues(p)
    out = np.empty_like(p)
    _check(_lib().vornak_p_adjust(
        _double_pointer(p), p.size, _METHODS[method], _double_pointer(out)))
    return out


def inflation(p):
    """The genomic-inflation factor lambda_GC: the median chi-square(1)
    quantile of the p-values over its null median 0.4549364231195724 (NaN
    p-values left out; NaN when none is left)."""
    p = _pvalues(p)
    value = ctypes.c_double()
    _check(_lib().vornak_inflation(
        _double_pointer(p), p.size, ctypes.byref(value)))
    return value.value


def _missing(value):
    return value is None or (isinstance(value, float) and value != value)


def _codes(values, name, n):
    """int32 codes of group labels, in the labels' sorted order, and the
    labels; None and NaN are missing."""
    values = list(np.asarray(values, dtype=object).ravel())
    if len(values) != n:
        raise ValueError(f"{name}: {len(values)} values for {n} times")
    labels = sorted({v for v in values if not _missing(v)})
    code = {label: k for k, label in enumerate(labels)}
    codes = np.array([NA_CODE if _missing(v) else code[v] for v in values],
                     dtype=np.int32)
    return codes, np.array(labels)


def km(time, status, group=None, event=1, missing="fail", *, data=None):
    """Kaplan-Meier curves, one per group, as a dict of arrays with one entry
    per distinct time of each group: group (the label), time, survival,
    std_err (Greenwood), at_risk, events and censored. Missing values (NaN
    time, None status or group) follow `missing`, "fail" or "omit". time,
    status and group are values, or column names of data= (a DataFrame, a
    mapping of names to values or a structured array)."""
    time = select("time", time, data)[1]
    status = select("status", status, data)[1]
    if group is not None:
        group = select("group", group, data)[1]
    time = _c_array(np.ravel(time), np.float64)
    n = time.size
    codes = _status_codes(status)
    if codes.size != n:
        raise ValueError(f"status: {codes.size} values for {n} times")
    groups, labels = (None, np.array([0])) if group is None \
        else _codes(group, "group", n)
    steps = np.zeros(max(n, 1), dtype=KM_STEP)
    count = ctypes.c_int64()
    int_pointer = ctypes.POINTER(ctypes.c_int32)
    _check(_lib().vornak_km(
        n, _double_pointer(time), codes.ctypes.data_as(int_pointer),
        None if groups is None else groups.ctypes.data_as(int_pointer),
        ctypes.byref(_options(event, missing)),
        steps.ctypes.data_as(ctypes.c_void_p), steps.size,
        ctypes.byref(count)))
    steps = steps[:count.value]
    table = {"group": labels[steps["group"]]}
    for name in ("time", "survival", "std_err", "at_risk", "events",
                 "censored"):
        table[name] = steps[name].copy()
    return table
