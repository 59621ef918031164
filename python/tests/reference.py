"""Shared fixtures for the tests: the bundled sample, synthetic data, the
float64 reference score from statsmodels, the float32 error bound that
the library's score must meet against it, and the chi-square(1) tail and
quantile from math.erfc."""

import math
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
# The tests exercise the package in this tree.
sys.path.insert(0, str(ROOT / "python"))

import numpy as np  # noqa: E402

try:
    from statsmodels.duration.hazard_regression import PHReg
    MISSING = None
except ImportError as error:
    PHReg = None
    MISSING = (f"{error.name} is missing (Debian: python3-statsmodels; "
               f"scripts/deps.sh installs it)")

UNIT_ROUNDOFF = 2.0**-24


def sample():
    """time, status, age of data/stanford-heart.csv; age as float32 values."""
    data = np.genfromtxt(ROOT / "data" / "stanford-heart.csv",
                         delimiter=",", names=True)
    return (data["time"], data["status"].astype(np.int32),
            as_float32(data["age"]))


def as_float32(values):
    """The float32 values, held in float64: what the library computes on."""
    return np.asarray(values).astype(np.float32).astype(np.float64)


def synthetic(seed, n, distinct_times, censored, centre=0.0, spread=1.0):
    """Shuffled data with integer times (many ties, events and censored
    observations sharing times) and a normal covariate, as float32 values."""
    rng = np.random.default_rng(seed)
    x = as_float32(rng.normal(centre, spread, n))
    time = rng.integers(1, distinct_times + 1, n).astype(np.float64)
    status = (rng.random(n) >= censored).astype(np.int32)
    status[rng.integers(n)] = 1
    return time, status, x


def model(time, status, x):
    return PHReg(time, np.asarray(x, np.float64)[:, None], status=status,
                 ties="breslow")


def reference_score(time, status, x, beta):
    return float(model(time, status, x).score(np.array([beta]))[0])


def information(time, status, x, beta):
    return float(-model(time, status, x).hessian(np.array([beta]))[0, 0])


def _groups(time, status, x, beta):
    """Per distinct event time: event count, risk-set size and, in float64,
    sum of x over the events, sum of |x| over them, S0, S1 and sum |x| e."""
    e = np.exp(beta * x)
    for t in np.unique(time[status == 1]):
        events = (time == t) & (status == 1)
        risk = time >= t
        yield (int(events.sum()), int(risk.sum()), x[events].sum(),
               np.abs(x[events]).sum(), e[risk].sum(), (x * e)[risk].sum(),
               (np.abs(x) * e)[risk].sum(), risk)


def score_error_bound(time, status, x, beta, rounded_covariate=False):
    """A first-order bound on |float32 score - exact score| at beta.

    With u = 2^-24 and c = 1 + max|beta x|: v = x * beta is rounded (an
    error of |beta x| u in the exponent), so e = exp(v) rounded to float32
    carries a relative error of at most c u, and x * e one more u; summing m such terms upwards adds (m - 1)u of the sum
    of their magnitudes. Hence |dS0| <= (m + c - 1)u S0 and
    |dS1| <= (m + c)u B with B = sum |x| e, and the quotient
    t = (d * S1) / S0, with its two roundings, is off by at most
    2(m + c + 1)u d B / S0, using |S1| <= B. The event sums add (d - 1)u of
    sum |x| over the events, and the 2G additions across the G groups at
    most u each of scale = sum of |sxe| + d B / S0, which bounds every
    partial sum. d stays below 2^24, so its conversion is exact.

    With rounded_covariate the library works on x rounded to float32
    (relative u), which moves the score by at most
    u sum_k |x_k| |dU/dx_k|, dU/dx_k = status_k -
    sum over the risk sets holding k of d e_k (1 + beta (x_k - S1/S0)) / S0.

    Returns (bound, scale).
    """
    c = 1.0 + float(np.max(np.abs(beta * x)))
    quotients = events = outer = 0.0
    groups = 0
    sensitivity = status.astype(np.float64)
    e = np.exp(beta * x)
    for d, m, sxe, abs_events, s0, s1, b, risk in _groups(time, status, x,
                                                          beta):
        groups += 1
        quotients += 2 * (m + c + 1) * d * b / s0
        events += (d - 1) * abs_events
        outer += abs(sxe) + d * b / s0
        sensitivity[risk] -= d * e[risk] * (1 + beta * (x[risk] - s1 / s0)) / s0
    bound = quotients + events + 2 * groups * outer
    if rounded_covariate:
        bound += float(np.sum(np.abs(x) * np.abs(sensitivity)))
    return UNIT_ROUNDOFF * bound, outer


def ulp32(value):
    v = np.float32(abs(value))
    return float(np.nextafter(v, np.float32(np.inf)) - v)


def bisect(f, lo, hi):
    """The root of f between lo and hi (f changes sign there), halved until
    the bracket's ends are neighbouring doubles."""
    f_lo = f(lo)
    while True:
        mid = lo + (hi - lo) / 2
        if mid in (lo, hi):
            return mid
        f_mid = f(mid)
        if f_mid == 0:
            return mid
        if (f_mid < 0) == (f_lo < 0):
            lo, f_lo = mid, f_mid
        else:
            hi = mid


def chi2_sf(statistic):
    """P(X > statistic) for X chi-square with 1 df: erfc(sqrt(x / 2))."""
    return math.erfc(math.sqrt(statistic / 2))


def chi2_isf(p):
    """The x with chi2_sf(x) = p, for p in [0, 1]: z^2 where
    erfc(z / sqrt 2) = p, z found by bisection to the last bit (good to
    about 1e-14 relative over p in [1e-300, 0.99])."""
    if p == 0:
        return math.inf
    if p == 1:
        return 0.0
    z = bisect(lambda z: math.erfc(z / math.sqrt(2)) - p, 0.0, 40.0)
    return z * z


def library_record(name):
    """[(name, offset, size)] of the model library's table of a record
    ("fit", "screen_row", "km_step"), read through ctypes here, beside the
    package's own reading, and the record's size as the last entry's
    offset + size is not: returned as the attribute `size` of the list."""
    import ctypes
    import vornak

    class Field(ctypes.Structure):
        _fields_ = [("name", ctypes.c_char_p), ("type", ctypes.c_int32),
                    ("size", ctypes.c_int32), ("offset", ctypes.c_int64),
                    ("doc", ctypes.c_char_p), ("flags", ctypes.c_uint32)]

    class Record(ctypes.Structure):
        _fields_ = [("name", ctypes.c_char_p), ("size", ctypes.c_int64),
                    ("count", ctypes.c_int64),
                    ("fields", ctypes.POINTER(Field))]

    function = getattr(vornak.model_library(), f"vornak_{name}_record")
    function.restype, function.argtypes = ctypes.POINTER(Record), []
    r = function().contents

    class Fields(list):
        size = r.size

    return Fields((r.fields[k].name.decode(), r.fields[k].offset,
                   r.fields[k].size) for k in range(r.count))
