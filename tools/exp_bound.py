#!/usr/bin/env python3
"""Error bound of the vector exponential's polynomial (src/simd/exp.inc).

Propagates worst-case magnitudes and absolute errors through every double
operation of the polynomial's evaluation at |r| <= 0.34658, each rounding adding
u = 2^-53 of its result, then adds the coefficients' rounding, the Taylor
truncation and the argument reduction's error. Prints the bound on |y - e^v|
relative to y, in units of u, which is also a bound in ulps of y.
"""
import math

u = 2.0**-53
R = 0.34658  # |r| <= ln2 / 2, plus the slack of rounding n
DEGREE = 9  # of the Taylor polynomial, odd
c = [1 / math.factorial(k) for k in range(DEGREE + 1)]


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


# p(r) = E(r^2) + r O(r^2), E and O by Horner's rule in r^2 (two short
# chains), every multiply-add as a multiply and an add; a fused one drops a
# rounding, so the bound covers both.
r = exact(R)
r2 = mul(r, r)
even = exact(c[DEGREE - 1])
odd = exact(c[DEGREE])
for k in range(DEGREE - 3, -1, -2):
    even = add(mul(even, r2), exact(c[k]))
    odd = add(mul(odd, r2), exact(c[k + 1]))
p = add(mul(odd, r), even)
coefficients = u * sum(c[k] * R**k for k in range(2, DEGREE + 1))
truncation = R**(DEGREE + 1) / math.factorial(DEGREE + 1) * math.exp(R)
# r = v - n ln2 in one multiply-add with ln2 rounded to double, |n| <= 128,
# |n ln2| <= 88.8: the product's rounding where unfused, the result's, and
# ln2's own error.
reduction = u * 88.8 + u * R + 128 * 2.0**-54
relative = (p.err + coefficients + truncation) / math.exp(-R) + reduction
print(f"evaluation {p.err / u:.2f} u absolute; truncation "
      f"{truncation / math.exp(-R) / u:.2f} u relative; total {relative / u:.2f} u "
      "relative, i.e. ulps of y")
