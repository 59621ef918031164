"""Adjusted p-values, the inflation factor and Kaplan-Meier curves from the
model library against statsmodels, and against the chi-square(1) quantile
that reference.chi2_isf solves from math.erfc."""

import unittest

import numpy as np

from reference import MISSING, PHReg, chi2_isf, sample

from vornak import inflation, km, p_adjust

try:
    from statsmodels.duration.survfunc import SurvfuncRight
    from statsmodels.stats.multitest import multipletests
except ImportError:
    SurvfuncRight = multipletests = None

CHISQ1_MEDIAN = 0.4549364231195724


def pvalue_sets():
    rng = np.random.default_rng(5)
    tied = rng.choice([0.001, 0.01, 0.2, 0.5, 1.0], 60)
    mixed = np.concatenate([rng.uniform(size=300), 10.0 ** -rng.uniform(
        1, 12, 40), [0.0, 1.0]])
    return {"uniform": rng.uniform(size=1000), "tied": tied,
            "signal": rng.permutation(mixed), "one": np.array([0.3])}


@unittest.skipIf(PHReg is None, MISSING)
class AgainstStatsmodels(unittest.TestCase):

    def test_adjusted_pvalues_match_multipletests(self):
        for name, p in pvalue_sets().items():
            for method, theirs in (("bonferroni", "bonferroni"),
                                   ("bh", "fdr_bh")):
                with self.subTest(data=name, method=method):
                    expected = multipletests(p, method=theirs)[1]
                    np.testing.assert_allclose(p_adjust(p, method), expected,
                                               rtol=1e-14, atol=0)

    def test_nan_is_left_out_of_the_count(self):
        p = pvalue_sets()["signal"]
        holes = p.copy()
        holes[::7] = np.nan
        kept = ~np.isnan(holes)
        for method, theirs in (("bonferroni", "bonferroni"), ("bh", "fdr_bh")):
            adjusted = p_adjust(holes, method)
            self.assertTrue(np.isnan(adjusted[~kept]).all())
            np.testing.assert_allclose(
                adjusted[kept], multipletests(holes[kept], method=theirs)[1],
                rtol=1e-14, atol=0)

    def test_inflation_matches_the_chisquare_median(self):
        for name, p in pvalue_sets().items():
            with self.subTest(data=name):
                expected = np.median([chi2_isf(v) for v in p]) / CHISQ1_MEDIAN
                self.assertAlmostEqual(inflation(p) / expected, 1.0,
                                       delta=1e-13)
        # One p at a time, over the whole range: the quantile itself.
        for p in np.concatenate([10.0 ** -np.arange(0.5, 300, 7.3),
                                 np.linspace(0.01, 0.99, 41)]):
            expected = chi2_isf(p)
            self.assertAlmostEqual(inflation([p]) * CHISQ1_MEDIAN / expected,
                                   1.0, delta=1e-13, msg=f"p = {p}")

    def test_kaplan_meier_reads_columns_of_data(self):
        """Column names of a DataFrame or a mapping give the curves of the
        arrays themselves; a name data lacks is an error naming it."""
        import pandas as pd
        time, status, age = sample()
        group = np.where(age > np.median(age), "older", "younger")
        arrays = km(time, status, group)
        table = {"t": time, "s": status, "g": group}
        for data in (table, pd.DataFrame(table)):
            with self.subTest(data=type(data).__name__):
                named = km("t", "s", "g", data=data)
                self.assertEqual(named.keys(), arrays.keys())
                for key in arrays:
                    np.testing.assert_array_equal(named[key], arrays[key])
        with self.assertRaisesRegex(ValueError, "group: data has no column"):
            km("t", "s", "age", data=table)

    def test_kaplan_meier_matches_survfunc_right(self):
        """The sample split at its median age, and a tied synthetic set with
        an event code and missing rows."""
        time, status, age = sample()
        group = np.where(age > np.median(age), "older", "younger")
        rng = np.random.default_rng(9)
        t2 = rng.integers(1, 15, 300).astype(float)
        s2 = rng.choice([1, 2], 300, p=[0.4, 0.6])  # 2 is the event
        g2 = rng.integers(0, 3, 300).astype(float)
        t2[::37] = np.nan
        g2[5::41] = np.nan
        cases = [(time, status, group, 1, "fail"), (t2, s2, g2, 2, "omit")]
        for time, status, group, event, missing in cases:
            curves = km(time, status, group, event=event, missing=missing)
            kept = ~np.isnan(time) & ~np.array(
                [isinstance(g, float) and np.isnan(g) for g in group])
            for label in np.unique(curves["group"]):
                with self.subTest(group=label):
                    rows = kept & (group == label)
                    theirs = SurvfuncRight(time[rows],
                                           (status[rows] == event).astype(int))
                    mine = (curves["group"] == label) & (curves["events"] > 0)
                    np.testing.assert_array_equal(curves["time"][mine],
                                                  theirs.surv_times)
                    np.testing.assert_array_equal(curves["at_risk"][mine],
                                                  theirs.n_risk)
                    np.testing.assert_array_equal(curves["events"][mine],
                                                  theirs.n_events)
                    np.testing.assert_allclose(curves["survival"][mine],
                                               theirs.surv_prob, rtol=1e-12)
                    np.testing.assert_allclose(curves["std_err"][mine],
                                               theirs.surv_prob_se,
                                               rtol=1e-12)
                    self.assertEqual(
                        curves["at_risk"][curves["group"] == label][0],
                        rows.sum())


class Errors(unittest.TestCase):

    def test_bad_input_names_the_value(self):
        cases = [
            (lambda: p_adjust([0.1, 1.2]), "p\\[1\\] is 1.2"),
            (lambda: p_adjust([0.1], "holm"), "method='holm'"),
            (lambda: inflation([-1]), "p\\[0\\] is -1"),
            (lambda: km([1, 2], [1, 3]), "status: row 2 is 3"),
            (lambda: km([1, np.nan], [1, 1]), "time: row 2 is missing"),
            (lambda: km([1, 2], [1, 1], missing="drop"), "missing = 'drop'"),
        ]
        for call, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(ValueError, message):
                    call()


if __name__ == "__main__":
    unittest.main()
