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
                got = float(vornak.fit(time, status, x))
                self.assertLessEqual(
                    abs(got - params),
                    estimate_tolerance(time, status, x, got, params, 0.0))

    def test_penalised_fit_solves_penalised_score(self):
        for name, ((time, status, x), _) in DATA_SETS.items():
            at_zero = vornak.score(time, status, x, 0.0)
            side = np.sign(at_zero)
            unpenalised = float(vornak.fit(time, status, x))
            previous = abs(unpenalised)
            for fraction in (0.1, 0.5, 0.9, 0.999):
                lam = fraction * abs(at_zero)
                with self.subTest(data=name, lam=lam):
                    got = float(vornak.fit(time, status, x, lam))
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
        # Without centring, beta * x would pass 88.7 near the estimate.
        time, status, age = sample()
        x = np.asarray(age + 4096.0, np.float32).astype(np.float64)
        params = float(PHReg(time, x[:, None], status=status,
                             ties="breslow").fit().params[0])
        got = float(vornak.fit(time, status, x))
        self.assertLessEqual(
            abs(got - params),
            estimate_tolerance(time, status, x, got, params, 0.0))


# Statistics of the fit against PHReg's: 1e-5 relative, with se as the
# scale of quantities that may lie near 0 (the confidence limits). The
# float32 estimate's own rounding, about 1e-7 relative, sets the floor.
RELATIVE = 1e-5

STATISTICS_DATA = {
    "sample": sample(),
    "ties": synthetic(1, 400, 12, 0.3),
    "offset": synthetic(2, 250, 5, 0.7, centre=30.0, spread=3.0),
    "distinct": synthetic(5, 3000, 3000, 0.3),
    "negative": synthetic(7, 800, 60, 0.5, centre=-4.0, spread=0.5),
}


@unittest.skipIf(PHReg is None, MISSING)
class StatisticsAgainstStatsmodels(unittest.TestCase):

    def close(self, got, want, scale=0.0, what=""):
        self.assertLessEqual(abs(got - want),
                             RELATIVE * max(abs(want), scale), what)

    def test_params_bse_tvalues_pvalues_conf_int_llf(self):
        for name, (time, status, x) in STATISTICS_DATA.items():
            with self.subTest(data=name):
                model = PHReg(time, x[:, None], status=status,
                              ties="breslow")
                want = model.fit()
                got = vornak.fit(time, status, x)
                self.assertEqual(got.status, "ok")
                self.close(got.coef, want.params[0], what="params")
                self.close(got.se, want.bse[0], what="bse")
                self.close(got.z, want.tvalues[0], what="tvalues")
                self.close(got.p, want.pvalues[0], what="pvalues")
                lower, upper = want.conf_int()[0]
                self.close(got.lower95, lower, want.bse[0], "conf_int")
                self.close(got.upper95, upper, want.bse[0], "conf_int")
                self.close(got.exp_coef, np.exp(want.params[0]))
                self.close(got.loglik, want.llf, what="llf")
                zero = np.zeros(1)
                self.close(got.loglik0, model.loglike(zero), what="llf(0)")
                # The tests from the same float64 quantities.
                u, i = model.score(zero)[0], -model.hessian(zero)[0, 0]
                self.close(got.score_test.statistic, u * u / i)
                lr = 2 * (want.llf - model.loglike(zero))
                self.close(got.lr_test.statistic, lr, 1.0)
                self.close(got.lr_test.p, chi2_sf(lr), 1e-3)


def chi2_sf(statistic):
    """Upper tail of chi-square(1) from scipy (statsmodels' dependency)."""
    from scipy.stats import chi2
    return float(chi2.sf(statistic, 1))


if __name__ == "__main__":
    unittest.main()
