import math
u = 2.0**-53
R = 0.34658
c = [1/math.factorial(k) for k in range(14)]
class E:
    def __init__(s, m, e): s.m, s.e = m, e
def const(v): return E(abs(v), 0.0)
def add(a, b): m = a.m + b.m; return E(m, a.e + b.e + u*(m + a.e + b.e))
def mul(a, b): m = a.m*b.m; e = a.m*b.e + b.m*a.e + a.e*b.e; return E(m, e + u*(m + e))
r = E(R, 0.0)
r2 = mul(r, r); r4 = mul(r2, r2); r8 = mul(r4, r4)
q = [add(const(c[2*i]), mul(const(c[2*i+1]), r)) for i in range(7)]
t0 = add(q[0], mul(q[1], r2)); t1 = add(q[2], mul(q[3], r2)); t2 = add(q[4], mul(q[5], r2)); t3 = q[6]
u0 = add(t0, mul(t1, r4)); u1 = add(t2, mul(t3, r4))
p = add(u0, mul(u1, r8))
coef = u*sum(c[k]*R**k for k in range(2,14))
trunc = R**14/math.factorial(14)*math.exp(R)
red = 0.35*u + u*150*1.91e-10
rel = (p.e + coef + trunc)/math.exp(-R) + red
print("estrin abs err", p.e/u, "u; total relative", rel/u, "u")
# Horner same framework
h = const(c[13])
for k in range(12, -1, -1):
    h = add(mul(h, r), const(c[k]))
relh = (h.e + coef + trunc)/math.exp(-R) + red
print("horner abs err", h.e/u, "u; total relative", relh/u, "u")
