"""The score and the L1-penalised estimate for raw survival data: checks the
data, orders it the way the library expects and calls the routines."""

import math

import numpy as np

from ._wrappers import INT32_MAX, calcsc, calcsx, initcx, real

# exp(v) leaves the float32 range at v = 88.72...; the risk-set sums of n
# terms, weighted by |x| up to m, stay finite while beta * x stays below
# this bound less log(n) and log(m).
_EXP_HEADROOM = 88.0


def _numeric(name, values):
    a = np.asarray(values)
    if a.dtype.kind not in "biuf":
        raise TypeError(f"{name} must be numeric, not {a.dtype}")
    if a.ndim != 1:
        raise ValueError(f"{name} must be 1-D, not {a.ndim}-D")
    return a


def _first(mask):
    return int(np.flatnonzero(mask)[0])


def _finite_float32(name, a):
    """The values as float32; each must be finite before and after rounding."""
    wide = a.astype(np.float64)
    if not np.isfinite(wide).all():
        i = _first(~np.isfinite(wide))
        raise ValueError(f"{name}[{i}] is {wide[i]}: {name} must be finite")
    with np.errstate(over="ignore"):
        narrow = a.astype(np.float32)
    if not np.isfinite(narrow).all():
        i = _first(~np.isfinite(narrow))
        raise ValueError(f"{name}[{i}] = {wide[i]} overflows float32")
    return narrow


def _observations(time, status, x):
    """Checks the data and returns it as float32, int32, float32 arrays in
    the library's order: by time, events before censored observations at
    equal times, otherwise in the given order."""
    time, status, x = (_numeric("time", time), _numeric("status", status),
                       _numeric("x", x))
    n = len(time)
    if len(status) != n or len(x) != n:
        raise ValueError(f"time, status and x must have equal lengths, not "
                         f"{n}, {len(status)} and {len(x)}")
    if n == 0:
        raise ValueError("no observations")
    if n > INT32_MAX:
        raise ValueError(f"{n} observations exceed the int32 range of the "
                         f"library")
    time32, x32 = _finite_float32("time", time), _finite_float32("x", x)
    valid = (status == 0) | (status == 1)
    if not valid.all():
        i = _first(~valid)
        raise ValueError(f"status[{i}] is {status[i]}: it must be 0 "
                         f"(censored) or 1 (event)")
    status32 = status.astype(np.int32)
    if not status32.any():
        raise ValueError("no events: every status is 0")
    # Equal float32 times are ties for the library, so order by those.
    order = np.lexsort((1 - status32, time32))
    return time32[order], status32[order], x32[order]


def _scalar(name, value):
    """A finite real number as float32."""
    with np.errstate(over="ignore"):
        narrow = np.float32(real(name, value))
    if not np.isfinite(narrow):
        raise ValueError(f"{name} = {value} is not a finite float32")
    return narrow


def _penalty(lam):
    lam = _scalar("lam", lam)
    if lam < 0:
        raise ValueError(f"lam = {lam} must not be negative")
    return lam


class _Table:
    """The group table and event sums for one ordered data set."""

    def __init__(self, time, status, x):
        self.x = x
        self.istart, self.nevent, _ = initcx(time, status)
        self.sxe = calcsx(x, self.istart, status)

    def score(self, beta, lam):
        return float(calcsc(beta, lam, self.x, self.sxe, self.istart,
                            self.nevent)[0])


def score(time, status, x, beta=0.0, lam=0.0):
    """The penalised score at beta, in float32, of the partial likelihood
    with Breslow's ties: sum over event times of (sum of x over the events
    minus events * S1 / S0) minus lam * sign(beta).

    time, status (0 censored, 1 event) and x are equal-length 1-D sequences
    in any order; they are ordered by time with events first at equal times.
    NaN means an exponential left the float32 range: centre x.
    """
    time, status, x = _observations(time, status, x)
    return _Table(time, status, x).score(_scalar("beta", beta),
                                         _penalty(lam))


def _centred(x):
    """x less its mean, rounded to float32 (the score does not change)."""
    with np.errstate(over="ignore"):
        centred = (x.astype(np.float64) - x.mean(dtype=np.float64))
        centred = centred.astype(np.float32)
    if not np.isfinite(centred).all():
        raise ValueError("the centred covariate overflows float32")
    return centred


def fit(time, status, x, lam=0.0):
    """The L1-penalised estimate of beta: 0 when |score(..., beta=0)| <= lam,
    otherwise the root of the penalised score on the side of that score's
    sign, to adjacent float32s.

    The data are checked and ordered as in score(). The covariate is centred
    inside, which leaves the score unchanged but keeps beta * x small.
    Raises ValueError when the root lies beyond the float32 range of the
    exponentials (the likelihood keeps rising, e.g. under separation).
    """
    time, status, x = _observations(time, status, x)
    lam = _penalty(lam)
    at_zero = _Table(time, status, x).score(0.0, 0.0)
    if math.isnan(at_zero):
        raise ValueError("the score at beta = 0 overflows float32")
    if abs(at_zero) <= lam:
        return 0.0
    side = 1.0 if at_zero > 0 else -1.0
    centred = _centred(x)
    table = _Table(time, status, centred)
    widest = float(np.abs(centred).max())
    if widest == 0:
        return 0.0  # A constant covariate: the score is 0 but for rounding.
    headroom = _EXP_HEADROOM - math.log(len(x)) - max(0.0, math.log(widest))
    limit = side * float(np.float32(max(headroom, 1.0) / widest))
    return _root(lambda b: table.score(b, lam), at_zero - side * lam,
                 side / widest, limit)


def _adjacent(a, b):
    return np.nextafter(np.float32(a), np.float32(b)) == np.float32(b)


def _midpoint(a, b):
    m = float(np.float32(0.5 * a + 0.5 * b))
    if m in (a, b):
        m = float(np.nextafter(np.float32(a), np.float32(b)))
    return m


def _root(f, f0, step, limit):
    """The root of f on the side of step: expands from 0 (where f is f0)
    by doubling up to limit, then narrows the bracket with the Illinois
    method, bisecting when it stalls, until its ends are adjacent float32s.
    Returns the end where |f| is smaller, never 0 itself."""
    a, fa = 0.0, f0
    b = float(np.float32(step))
    while True:
        if abs(b) > abs(limit):
            b = limit
        fb = f(b)
        if math.isnan(fb):
            raise ValueError(f"the score overflows float32 at beta = {b}")
        if fb != 0 and (fb > 0) != (fa > 0):
            break
        if b == limit:
            raise ValueError(
                f"no finite estimate: the penalised score does not change "
                f"sign up to beta = {limit}, where the exponentials would "
                f"leave the float32 range (the likelihood keeps rising)")
        # A score that is exactly 0 here has not crossed: under separation
        # it rounds to 0 as it approaches 0 from one side.
        if fb != 0:
            a, fa = b, fb
        b = float(np.float32(2 * b))
    values = {a: abs(fa), b: abs(fb)}
    weight_a = fa  # Illinois halves the weight of an end that stays put.
    widths = [abs(b - a)]
    while not _adjacent(a, b):
        c = float(np.float32(b - fb * (b - a) / (fb - weight_a)))
        stalled = len(widths) > 2 and widths[-1] > 0.5 * widths[-3]
        if stalled or not min(a, b) < c < max(a, b):
            c = _midpoint(a, b)
        fc = f(c)
        if math.isnan(fc):
            raise ValueError(f"the score overflows float32 at beta = {c}")
        if fc == 0:
            return c
        values[c] = abs(fc)
        if (fc > 0) == (fb > 0):
            weight_a *= 0.5
        else:
            a, weight_a = b, fb
        b, fb = c, fc
        widths.append(abs(b - a))
    ends = [end for end in (a, b) if end != 0]
    return min(ends, key=lambda end: (values[end], abs(end)))
