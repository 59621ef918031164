"""Thin wrappers over the four routines: they check every array's type,
layout and length and every group position (each in 1..n + 1), so the
library never reads or writes memory outside the arrays it is given, then
allocate the outputs."""

import ctypes
import numbers
from ctypes import byref
from typing import Optional, Tuple

import numpy as np

from ._inputs import real
from ._library import library

INT32_MAX = 2**31 - 1


def _checked(name, a, dtype):
    dtype = np.dtype(dtype)
    if not isinstance(a, np.ndarray):
        raise TypeError(f"{name} must be a numpy array of {dtype.name}, "
                        f"not {type(a).__name__}")
    if a.dtype != dtype:
        raise TypeError(f"{name} has dtype {a.dtype.name} ({a.dtype.str}); "
                        f"it must be native {dtype.name}: convert it "
                        f"explicitly, e.g. {name}.astype(np.{dtype.name})")
    if a.ndim != 1:
        raise ValueError(f"{name} must be 1-D, not {a.ndim}-D")
    if not a.flags.c_contiguous or not a.flags.aligned:
        raise ValueError(f"{name} must be contiguous and aligned: "
                         f"pass np.require({name}, requirements=\"CA\")")
    return a


def _count(name, value, default, upper, what):
    """A count argument: an integer in 0..upper, `default` when None."""
    if value is None:
        value = default
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not "
                        f"{type(value).__name__}")
    value = int(value)
    if value > INT32_MAX:
        raise ValueError(f"{name} = {value} exceeds the int32 range of the "
                         f"library (at most {INT32_MAX})")
    if not 0 <= value <= upper:
        raise ValueError(f"{name} = {value} must lie in 0..{upper} ({what})")
    return value


def _observation_count(n, arrays):
    """n, defaulting to the first array's length, no longer than any."""
    names = ", ".join(name for name, _ in arrays)
    shortest = min(len(a) for _, a in arrays)
    return _count("n", n, len(arrays[0][1]), shortest,
                  f"no longer than {names}")


def _group_count(ngroup, istart, per_group=()):
    longest = min([len(istart)] + [len(a) for _, a in per_group])
    names = ", ".join(["istart"] + [name for name, _ in per_group])
    return _count("ngroup", ngroup, len(istart), longest,
                  f"no longer than {names}")


def _check_positions(istart, n):
    """Every group start must be a position 1..n, or n + 1 for a group that
    starts after the last observation and so is empty. Then every range
    istart[g]..istart[g+1]-1 (..n for the last group) of calcdd and calcsx,
    and every risk set istart[g]..n of calcsc, lies within 1..n."""
    bad = np.flatnonzero((istart < 1) | (istart.astype(np.int64) > n + 1))
    if bad.size:
        g = int(bad[0])
        raise ValueError(f"istart[{g}] = {istart[g]}: group starts must lie "
                         f"in 1..{n + 1} (n = {n}; {n + 1} starts an empty "
                         f"group after the last observation)")


def _float32(name, value):
    return ctypes.c_float(real(name, value))


def initcx(time: np.ndarray, status: np.ndarray, n: Optional[int] = None
           ) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Builds the event-time group table of observations ordered by time.

    time: float32, status: int32 (1 marks an event), both 1-D and
    contiguous; n defaults to len(time). Returns (istart, nevent, gtime),
    each trimmed to the number of groups; istart is 1-based.
    """
    _checked("time", time, np.float32)
    _checked("status", status, np.int32)
    n = _observation_count(n, [("time", time), ("status", status)])
    size = max(n, 1)
    istart = np.zeros(size, np.int32)
    nevent = np.zeros(size, np.int32)
    gtime = np.zeros(size, np.float32)
    ngroup = ctypes.c_int32(0)
    library().initcx_(byref(ctypes.c_int32(n)), time, byref(ngroup),
                      status, istart, nevent, gtime)
    g = ngroup.value
    return istart[:g].copy(), nevent[:g].copy(), gtime[:g].copy()


def calcdd(istart: np.ndarray, ival: np.ndarray, n: Optional[int] = None,
           ngroup: Optional[int] = None) -> np.ndarray:
    """Sums the int32 array ival over each group's range (wrapping int32).

    n defaults to len(ival), ngroup to len(istart). Returns gsum (int32,
    one element per group).
    """
    _checked("istart", istart, np.int32)
    _checked("ival", ival, np.int32)
    n = _observation_count(n, [("ival", ival)])
    ngroup = _group_count(ngroup, istart)
    _check_positions(istart[:ngroup], n)
    gsum = np.zeros(max(ngroup, 1), np.int32)
    library().calcdd_(byref(ctypes.c_int32(n)), gsum,
                      byref(ctypes.c_int32(ngroup)), istart, ival)
    return gsum[:ngroup]


def calcsx(x: np.ndarray, istart: np.ndarray, status: np.ndarray,
           n: Optional[int] = None, ngroup: Optional[int] = None
           ) -> np.ndarray:
    """Sums float32(status) * x over each group's range, in float32.

    n defaults to len(x), ngroup to len(istart). Returns sxe (float32).
    """
    _checked("x", x, np.float32)
    _checked("istart", istart, np.int32)
    _checked("status", status, np.int32)
    n = _observation_count(n, [("x", x), ("status", status)])
    ngroup = _group_count(ngroup, istart)
    _check_positions(istart[:ngroup], n)
    sxe = np.zeros(max(ngroup, 1), np.float32)
    library().calcsx_(byref(ctypes.c_int32(n)), x,
                      byref(ctypes.c_int32(ngroup)), istart, status, sxe)
    return sxe[:ngroup]


def calcsc(beta: float, lam: float, x: np.ndarray, sxe: np.ndarray,
           istart: np.ndarray, nevent: np.ndarray, n: Optional[int] = None,
           ngroup: Optional[int] = None
           ) -> Tuple[np.float32, np.ndarray, np.ndarray]:
    """The penalised score at beta and lam (both rounded to float32).

    n defaults to len(x), ngroup to len(istart). Returns (score, s1, s0):
    a numpy float32 and the per-group risk-set sums of x * exp(beta * x)
    and exp(beta * x).
    """
    beta, lam = _float32("beta", beta), _float32("lam", lam)
    _checked("x", x, np.float32)
    _checked("sxe", sxe, np.float32)
    _checked("istart", istart, np.int32)
    _checked("nevent", nevent, np.int32)
    n = _observation_count(n, [("x", x)])
    ngroup = _group_count(ngroup, istart, [("sxe", sxe), ("nevent", nevent)])
    _check_positions(istart[:ngroup], n)
    score = ctypes.c_float(0)
    s1 = np.zeros(max(ngroup, 1), np.float32)
    s0 = np.zeros(max(ngroup, 1), np.float32)
    library().calcsc_(byref(beta), byref(lam),
                      byref(ctypes.c_int32(n)), x, sxe, istart,
                      byref(ctypes.c_int32(ngroup)), nevent, None,
                      byref(score), s1, s0)
    return np.float32(score.value), s1[:ngroup], s0[:ngroup]
