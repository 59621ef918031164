#!/usr/bin/env python3
"""Error bound of the vector exponential's polynomial (src/simd/exp.inc).

Propagates worst-case magnitudes and absolute errors through every double
operation of the Estrin evaluation at |r| <= 0.34658, each rounding adding
u = 2^-53 of its result, then adds the coefficients' rounding, the Taylor
truncation and the argument reduction's error. Prints the bound on |y - e^v|
relative to y, in units of u, which is also a bound in ulps of y.
"""
import math

u = 2.0**-53
R = 0.34658  # |r| <= ln2 / 2, plus the slack of rounding n
c = [1 / math.factorial(k) for k in range(14)]


class Bound:
    def __init__(self, mag, err):
        self.mag, self.err = mag, err


def exact(v):
    return Bound(abs(v), 0.0)


def add(a, b):
    mag = a.mag + b.mag
    return Bound(mag, a.err + b.err + u * (mag + a.err + b.err))


def mul(a, b):
    mag = a.mag * b.mag
    err = a.mag * b.err + b.mag * a.err + a.err * b.err
    return Bound(mag, err + u * (mag + err))


r = exact(R)
r2 = mul(r, r)
r4 = mul(r2, r2)
r8 = mul(r4, r4)
q = [add(exact(c[2 * i]), mul(exact(c[2 * i + 1]), r)) for i in range(7)]
t0 = add(q[0], mul(q[1], r2))
t1 = add(q[2], mul(q[3], r2))
t2 = add(q[4], mul(q[5], r2))
u0 = add(t0, mul(t1, r4))
u1 = add(t2, mul(q[6], r4))
p = add(u0, mul(u1, r8))

coefficients = u * sum(c[k] * R**k for k in range(2, 14))
truncation = R**14 / math.factorial(14) * math.exp(R)
reduction = 0.35 * u + u * 150 * 1.91e-10
relative = (p.err + coefficients + truncation) / math.exp(-R) + reduction
print(f"evaluation {p.err / u:.2f} u absolute; total {relative / u:.2f} u "
      "relative, i.e. ulps of y")
