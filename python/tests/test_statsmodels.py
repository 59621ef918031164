"""The score and the estimates against statsmodels' float64 Cox model."""

import unittest

import numpy as np

from reference import (MISSING, PHReg, brentq, information,
                       reference_score, sample, score_error_bound, synthetic,
                       ulp32)

import vornak

DATA_SETS = {
    "sample": (sample(), [-0.5, -0.1, 0.0, 0.03, 0.0545, 0.1, 0.5]),
    # Many ties, events and censored observations sharing times.
    "ties": (synthetic(1, 400, 12, 0.3), [-1.0, -0.2, 0.0, 0.2, 1.0]),
    # Heavy censoring, few distinct times, covariate far from 0.
    "offset": (synthetic(2, 250, 5, 0.7, centre=30.0, spread=3.0),
               [-0.5, -0.05, 0.0, 0.05, 0.5]),
}


def estimate_tolerance(time, status, x, estimate, reference, lam):
    """How far the float32 estimate may lie from the float64 root: the
    score's error bound on the centred covariate (rounded to float32 when
    centred) and the reference's own residual, over the information, plus
    the one float32 step between the bracket's ends."""
    centred = x - x.mean()
    side = np.sign(estimate)
    bound, _ = score_error_bound(time, status, centred, estimate,
                                 rounded_covariate=True)
    residual = abs(reference_score(time, status, x, reference) - side * lam)
    slope = information(time, status, x, reference)
    return 1.01 * (bound + residual) / slope + ulp32(estimate)


@unittest.skipIf(PHReg is None, MISSING)
class AgainstStatsmodels(unittest.TestCase):

    def test_score_within_float32_rounding(self):
        for name, ((time, status, x), betas) in DATA_SETS.items():
            for beta in betas:
                beta = float(np.float32(beta))
                with self.subTest(data=name, beta=beta):
                    got = vornak.score(time, status, x, beta)
                    want = reference_score(time, status, x, beta)
                    bound, scale = score_error_bound(time, status, x, beta)
                    # 1% for second-order terms, and float64's own rounding.
                    self.assertLessEqual(abs(got - want),
                                         1.01 * bound + 1e-12 * scale)

    def test_unpenalised_fit_matches_params(self):
        for name, ((time, status, x), _) in DATA_SETS.items():
            with self.subTest(data=name):
                params = float(PHReg(time, x[:, None], status=status,
                                     ties="breslow").fit().params[0])
                got = vornak.fit(time, status, x)
                self.assertLessEqual(
                    abs(got - params),
                    estimate_tolerance(time, status, x, got, params, 0.0))

    def test_penalised_fit_solves_penalised_score(self):
        for name, ((time, status, x), _) in DATA_SETS.items():
            at_zero = vornak.score(time, status, x, 0.0)
            side = np.sign(at_zero)
            unpenalised = vornak.fit(time, status, x)
            previous = abs(unpenalised)
            for fraction in (0.1, 0.5, 0.9, 0.999):
                lam = fraction * abs(at_zero)
                with self.subTest(data=name, lam=lam):
                    got = vornak.fit(time, status, x, lam)
                    want = brentq(
                        lambda b: reference_score(time, status, x, b)
                        - side * lam, 0.0, 2 * unpenalised, xtol=1e-15)
                    self.assertEqual(np.sign(got), side)
                    self.assertLessEqual(
                        abs(got - want),
                        estimate_tolerance(time, status, x, got, want, lam))
                    # A heavier penalty shrinks the estimate towards 0.
                    self.assertLessEqual(abs(got), previous)
                    previous = abs(got)

    def test_centring_keeps_a_far_covariate_finite(self):
        # Without centring, beta * x passes 88.7 near the estimate.
        time, status, age = sample()
        x = np.asarray(age + 4096.0, np.float32).astype(np.float64)
        params = float(PHReg(time, x[:, None], status=status,
                             ties="breslow").fit().params[0])
        self.assertTrue(np.isnan(vornak.score(time, status, x, params)))
        got = vornak.fit(time, status, x)
        self.assertLessEqual(
            abs(got - params),
            estimate_tolerance(time, status, x, got, params, 0.0))


if __name__ == "__main__":
    unittest.main()
