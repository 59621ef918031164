"""Strata: fits against statsmodels' stratified Cox model on real data, and
strata= the same in every function that takes it."""

import csv
import unittest

import numpy as np

from reference import MISSING, PHReg, ROOT

import vornak


def table(name):
    """The columns of data/<name>.csv: numbers as float64 (empty: NaN),
    text as object arrays; names with "." read "_"."""
    with open(ROOT / "data" / f"{name}.csv", newline="") as f:
        rows = list(csv.reader(f))
    out = {}
    for k, column in enumerate(zip(*rows[1:])):
        try:
            values = np.array([float(v) if v else np.nan for v in column])
        except ValueError:
            values = np.array(column, dtype=object)
        out[rows[0][k].replace(".", "_")] = values
    return out


# Data set, covariate, stratum: strata of numbers and of text.
CASES = [("lung", "age", "sex"), ("lung", "ph_ecog", "sex"),
         ("veteran", "karno", "celltype"), ("veteran", "age", "trt")]


def reference(time, status, x, strata):
    """statsmodels' stratified Breslow fit: coef, se, the LR and score test
    statistics."""
    model = PHReg(time, x[:, None], status=status, strata=strata,
                  ties="breslow")
    result = model.fit()
    coef = float(result.params[0])
    zero = np.zeros(1)
    u0 = float(model.score(zero)[0])
    i0 = -float(model.hessian(zero)[0, 0])
    lr = 2 * (model.loglike(result.params) - model.loglike(zero))
    return coef, float(result.bse[0]), lr, u0 * u0 / i0


@unittest.skipIf(PHReg is None, MISSING)
class AgainstStatsmodels(unittest.TestCase):

    def test_stratified_fits_match(self):
        for name, x_name, g_name in CASES:
            with self.subTest(data=name, x=x_name, strata=g_name):
                data = table(name)
                keep = ~np.isnan(data[x_name])
                time, status = data["time"][keep], data["status"][keep]
                x, g = data[x_name][keep], data[g_name][keep]
                coef, se, lr, score = reference(time, status, x,
                                                g.astype(str))
                f = vornak.fit(time, status, x, strata=g)
                self.assertEqual(f.status, "ok")
                self.assertEqual(f.strata, len(set(g)))
                self.assertLessEqual(abs(f.coef - coef), 1e-3 * se)
                self.assertLessEqual(abs(f.se - se), 1e-4 * se)
                self.assertLessEqual(abs(f.lr_test.statistic - lr),
                                     1e-4 * max(1.0, lr))
                self.assertLessEqual(abs(f.score_test.statistic - score),
                                     1e-4 * max(1.0, score))
                # Unstratified, the fit differs: the strata were used.
                self.assertNotEqual(float(vornak.fit(time, status, x)), f.coef)


class StrataEverywhere(unittest.TestCase):

    def setUp(self):
        self.data = table("veteran")
        self.args = (self.data["time"], self.data["status"])

    def test_a_column_name_a_screen_and_a_path_agree_with_the_fit(self):
        time, status = self.args
        x, g = self.data["karno"], self.data["celltype"]
        want = vornak.fit(time, status, x, strata=g)
        by_name = vornak.fit("time", "status", "karno", data=self.data,
                             strata="celltype")
        self.assertEqual(by_name.coef, want.coef)
        self.assertEqual(by_name.loglik, want.loglik)
        rows = vornak.screen(time, status, np.c_[x, self.data["age"]],
                             strata=g)
        self.assertEqual(rows["coef"][0], want.coef)
        self.assertEqual(rows["se"][0], want.se)
        self.assertEqual(list(rows["strata"]), [4, 4])
        # Named columns: the stratum column is no covariate.
        named = vornak.screen("time", "status", None, data={
            k: self.data[k] for k in ("time", "status", "karno", "celltype")},
            strata="celltype")
        self.assertEqual(list(named["x"]), ["karno"])
        self.assertEqual(named["coef"][0], want.coef)
        path = vornak.path(time, status, x, [0.0, 5.0], strata=g)
        self.assertEqual(path[0].coef, want.coef)
        # Codes in another order than the values' change nothing but the
        # labels: numbers and their text sort alike here.
        trt = self.data["trt"]
        self.assertEqual(vornak.fit(time, status, x, strata=trt).coef,
                         vornak.fit(time, status, x,
                                    strata=trt.astype(int)).coef)

    def test_km_draws_a_curve_per_stratum(self):
        time, status = self.args
        g = self.data["celltype"]
        curves = vornak.km(time, status, strata=g)
        grouped = vornak.km(time, status, g)
        self.assertEqual(sorted(set(curves["group"])), sorted(set(g)))
        np.testing.assert_array_equal(curves["survival"],
                                      grouped["survival"])

    def test_the_km_plot_draws_a_curve_per_stratum(self):
        try:
            import matplotlib
            matplotlib.use("Agg")
            import matplotlib.pyplot as plt
            from vornak import plot
        except ImportError:
            self.skipTest("matplotlib is missing")
        fig = plot.km("time", "status", "karno", data=self.data,
                      strata="celltype")
        ax = fig.axes[0]
        shown = [t.get_text() for t in ax.get_legend().get_texts()]
        self.assertEqual(shown, [f"{g} (n = {(self.data['celltype'] == g).sum()})"
                                 for g in sorted(set(self.data["celltype"]))])
        fit = vornak.fit("time", "status", "karno", data=self.data,
                         strata="celltype")
        self.assertIn(f"HR {fit.exp_coef:.3g}", ax.get_legend().get_title()
                      .get_text())
        plt.close(fig)

    def test_missing_and_bad_strata(self):
        time, status = self.args
        x = self.data["karno"]
        g = self.data["celltype"].copy()
        g[3] = None
        with self.assertRaisesRegex(ValueError, "strata: row 4 is missing"):
            vornak.fit(time, status, x, strata=g)
        f = vornak.fit(time, status, x, strata=g, missing="omit")
        self.assertEqual(f.dropped, 1)
        cases = [
            ([None] * len(x), ValueError, "missing"),
            (np.r_[np.inf, np.ones(len(x) - 1)], ValueError, "finite"),
            (["a", 1] * (len(x) // 2) + ["a"], TypeError, "cannot be ordered"),
            ([1, 2], ValueError, "must be equal"),
            ("nope", TypeError, "needs data="),
        ]
        for strata, error, says in cases:
            with self.subTest(says=says):
                with self.assertRaisesRegex(error, says):
                    vornak.fit(time, status, x, strata=strata)
        with self.assertRaisesRegex(ValueError, "no column 'nope'"):
            vornak.fit("time", "status", "karno", data=self.data,
                       strata="nope")


if __name__ == "__main__":
    unittest.main()
