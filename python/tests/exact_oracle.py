"""An oracle for calcdd_, calcsx_ and calcsc_, written apart from the library:
numpy float32 scalars round every product, sum and quotient to float32, and
the exponential is Python's double exp of the float32 argument. Beside it,
every reordering the contract rules out (a product not rounded before its
sum, an integer product or a sum formed in double, another summation
order); the cases below are chosen so that each of them changes the bits.

`python3 exact_oracle.py` prints the cases as the table in
tests/exact_test.cpp, which pins the same bits on every platform."""

import math

import numpy as np

F = np.float32
D = np.float64


def exp32(v):
    """(float)exp((double)v) for a float32 v."""
    try:
        return F(math.exp(float(v)))
    except OverflowError:
        return F(np.inf)


def ranges(n, istart):
    """The 1-based group ranges start..end of calcdd_ and calcsx_."""
    ngroup = len(istart)
    for g in range(ngroup):
        end = istart[g + 1] - 1 if g + 1 < ngroup else n
        yield istart[g], end


# calcsx_: s = s + float32(status) * x, upwards, each step rounded.
def calcsx(x, istart, status, variant="exact"):
    out = []
    for start, end in ranges(len(x), istart):
        ks = list(range(start - 1, end))
        if variant == "reversed":
            ks.reverse()
        s = D(0) if variant == "double sum" else F(0)
        for k in ks:
            if variant == "fused":
                s = F(D(s) + D(status[k]) * D(x[k]))
            elif variant == "int product in double":
                s = F(s + F(D(status[k]) * D(x[k])))
            elif variant == "double sum":
                s = s + D(F(F(status[k]) * x[k]))
            else:
                s = F(s + F(F(status[k]) * x[k]))
        out.append(F(s))
    return out


CALCSX_VARIANTS = ["fused", "int product in double", "double sum", "reversed"]


# calcsc_: per-group risk sums upwards from istart[g], then the score.
def risk_sums(beta, x, istart, variant="exact"):
    n = len(x)
    s0, s1 = [], []
    beta = F(beta)
    for start in istart:
        a = D(0) if variant == "double sums" else F(0)
        b = D(0) if variant == "double sums" else F(0)
        for k in range(start - 1, n):
            xk = x[k]
            if variant == "argument in double":
                e = F(math.exp(D(xk) * D(beta)))
            else:
                e = exp32(F(xk * beta))
            if variant == "double sums":
                a = a + D(e)
                b = b + D(F(xk * e))
            elif variant == "fused x*e":
                a = F(a + e)
                b = F(D(b) + D(xk) * D(e))
            elif variant == "x times double exp":
                a = F(a + e)
                b = F(b + F(D(xk) * math.exp(D(F(xk * beta)))))
            else:
                a = F(a + e)
                b = F(b + F(xk * e))
        s0.append(F(a))
        s1.append(F(b))
    if variant == "running sum from the end":
        # One sum carried down from n, shared by the groups.
        a, b = F(0), F(0)
        totals = {}
        for k in range(n - 1, -1, -1):
            e = exp32(F(x[k] * beta))
            a, b = F(a + e), F(b + F(x[k] * e))
            totals[k + 1] = (a, b)
        s0 = [totals[s][0] for s in istart]
        s1 = [totals[s][1] for s in istart]
    return s0, s1


RISK_VARIANTS = ["argument in double", "double sums", "fused x*e",
                 "x times double exp", "running sum from the end"]


def score_sum(sxe, nevent, s1, s0, variant="exact"):
    u = D(0) if variant == "double sum" else F(0)
    groups = range(len(sxe))
    if variant == "groups reversed":
        groups = reversed(groups)
    for g in groups:
        if variant == "quotient first":
            t = F(F(nevent[g]) * F(s1[g] / s0[g]))
        elif variant == "int product in double":
            t = F(F(D(nevent[g]) * D(s1[g])) / s0[g])
        elif variant == "product unrounded":
            t = F(D(F(nevent[g])) * D(s1[g]) / D(s0[g]))
        else:
            t = F(F(F(nevent[g]) * s1[g]) / s0[g])
        if variant == "regrouped":
            u = F(u + F(sxe[g] - t))
        elif variant == "double sum":
            u = u + D(sxe[g]) - D(t)
        else:
            u = F(F(u + sxe[g]) - t)
    return F(u)


SCORE_VARIANTS = ["quotient first", "int product in double",
                  "product unrounded", "regrouped", "double sum",
                  "groups reversed"]


def calcsc(beta, lam, x, sxe, istart, nevent, risk="exact", score="exact"):
    s0, s1 = risk_sums(beta, x, istart, risk)
    u = score_sum(sxe, nevent, s1, s0, score)
    beta = F(beta)
    if beta > 0:
        u = F(u - F(lam))
    elif beta < 0:
        u = F(u + F(lam))
    return u, s1, s0


def f32(values):
    return [F(v) for v in values]


# calcsx_ cases: (x, istart, status).
SX_CASES = [
    # 3 * (1 + 2^-23) rounds up by half an ulp before -3 is added.
    (f32([-3.0, 1.00000012]), [1], [1, 3]),
    # float32(2^24 + 1) is 2^24; the double product 50331651 rounds to
    # 50331652.
    (f32([3.0, 0.5]), [1], [16777217, 1]),
    # Upwards 1e8 + 4 + 4 stays 1e8; a double sum or the reverse gives
    # 100000008.
    (f32([1e8, 4.0, 4.0, 1.0]), [1, 4], [1, 1, 1, 1]),
]

# calcsc_ cases: (beta, lam, x, sxe, istart, nevent).
SC_CASES = [
    # Found by a search over small tables for one that every reordering of
    # the risk sums and the score changes, but the integer product.
    (F(-0.61), F(0.25), f32([-2.37, -0.87, 2.3, -1.82, 1.14, 0.55]),
     f32([-0.07, -2.63, -0.43]), [1, 4, 5], [2, 1, 3]),
    # float32(2^24 + 1) is 2^24: the count times s1 in double differs.
    (F(0.7), F(0.25), f32([0.3, -1.9, 2.45, 0.61, -0.77, 1.3]),
     f32([0.3, 0.55, 1.3]), [1, 2, 6], [1, 2, 16777217]),
]


def hexbits(v):
    return "0x%08xu" % int(np.array(v, np.float32).view(np.uint32))


def cpp(values, bits=True):
    return "{" + ", ".join(hexbits(v) if bits else str(v)
                           for v in values) + "}"


def main():
    """The cases with their oracle bits, as C++ initialisers."""
    for x, istart, status in SX_CASES:
        want = calcsx(x, istart, status)
        print(f"    {{{cpp(x)}, {cpp(istart, False)}, {cpp(status, False)},"
              f" {cpp(want)}}},")
    print()
    for beta, lam, x, sxe, istart, nevent in SC_CASES:
        score, s1, s0 = calcsc(beta, lam, x, sxe, istart, nevent)
        print(f"    {{{hexbits(beta)}, {hexbits(lam)}, {cpp(x)}, {cpp(sxe)},"
              f" {cpp(istart, False)}, {cpp(nevent, False)},"
              f" {hexbits(score)}, {cpp(s1)}, {cpp(s0)}}},")


if __name__ == "__main__":
    main()
