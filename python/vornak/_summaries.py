"""Summaries the plots draw, computed by the model library: adjusted
p-values, the genomic-inflation factor and Kaplan-Meier curves."""

import ctypes

import numpy as np

from ._inputs import c_array, options, select, status_codes
from ._native import ADJUST, NA_STATUS, check, lib, pointer, record
from ._results import km_table


def _pvalues(p):
    p = c_array(p, np.float64)
    if p.ndim != 1:
        raise ValueError(f"p: expected a 1-D array, not shape {p.shape}")
    return p


def p_adjust(p, method="bh"):
    """Adjusted p-values in float64: "bonferroni", min(1, m p), or "bh",
    Benjamini-Hochberg. NaN p-values stay NaN and are not counted in m."""
    if method not in ADJUST:
        raise ValueError(f"method={method!r}: use 'bonferroni' or 'bh'")
    p = _pvalues(p)
    out = np.empty_like(p)
    check(lib().vornak_p_adjust(pointer(p), p.size, ADJUST[method],
                                pointer(out)))
    return out


def inflation(p):
    """The genomic-inflation factor lambda_GC: the median chi-square(1)
    quantile of the p-values over its null median 0.4549364231195724 (NaN
    p-values left out; NaN when none is left)."""
    p = _pvalues(p)
    value = ctypes.c_double()
    check(lib().vornak_inflation(
        pointer(p), p.size, ctypes.byref(value)))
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
    codes = np.array([NA_STATUS if _missing(v) else code[v] for v in values],
                     dtype=np.int32)
    return codes, np.array(labels)


def km(time, status, group=None, event=1, missing="fail", *, data=None,
       strata=None):
    """Kaplan-Meier curves, one per group, as a dict of arrays with one entry
    per distinct time of each group: group (the label), time, survival,
    std_err (Greenwood), at_risk, events and censored. Missing values (NaN
    time, None status or group) follow `missing`, "fail" or "omit". time,
    status and group are values, or column names of data= (a DataFrame, a
    mapping of names to values or a structured array). strata= is group by
    another name: one curve per stratum, as a stratified fit's."""
    if strata is not None:
        if group is not None:
            raise TypeError("km takes group or strata, not both")
        group = strata
    time = select("time", time, data)[1]
    status = select("status", status, data)[1]
    if group is not None:
        group = select("group", group, data)[1]
    time = c_array(np.ravel(time), np.float64)
    n = time.size
    codes = status_codes(status)
    if codes.size != n:
        raise ValueError(f"status: {codes.size} values for {n} times")
    groups, labels = (None, np.array([0])) if group is None \
        else _codes(group, "group", n)
    steps = np.zeros(max(n, 1), dtype=record("km_step").dtype)
    count = ctypes.c_int64()
    check(lib().vornak_km(
        n, pointer(time), pointer(codes, ctypes.c_int32),
        None if groups is None else pointer(groups, ctypes.c_int32),
        ctypes.byref(options(event, missing)), steps.ctypes.data,
        steps.size, ctypes.byref(count)))
    return km_table(steps[:count.value], labels)
