"""The plots, rendered with the Agg backend: each file is written at its
size, and what is drawn equals the data (read back from the artists)."""

import struct
import tempfile
import unittest
from pathlib import Path

import numpy as np

from reference import MISSING, PHReg, chi2_isf, sample

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from vornak import plot
except ImportError:
    plot = None

try:
    from statsmodels.duration.survfunc import SurvfuncRight
    from statsmodels.stats.multitest import multipletests
except ImportError:
    SurvfuncRight = multipletests = None

import vornak


def png_size(path):
    """Width and height from a PNG file's header."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    return struct.unpack(">II", data[16:24])


def screen_table(seed=3, n=300):
    """A screen of 24 covariates, vornak.screen()'s result: four with
    effects among nulls, and a constant (NaN statistics), named g0 .. g23.
    Times are exponential with rate exp(X b), a third censored."""
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(n, 24))
    X[:, -1] = 2.5
    effects = np.zeros(24)
    effects[:4] = [0.9, -0.7, 0.5, 0.45]
    time = rng.exponential(np.exp(-X @ effects))
    status = (rng.random(n) > 1 / 3).astype(np.int32)
    table = vornak.screen(time, status, X)
    table["x"] = np.array([f"g{k}" for k in range(24)])
    return table


def gid(ax, name):
    """The one artist drawn under this id."""
    found = [a for a in ax.get_children() if a.get_gid() == name]
    assert len(found) == 1, f"{len(found)} artists with gid {name}"
    return found[0]


@unittest.skipIf(plot is None, "matplotlib is missing (Debian: "
                 "python3-matplotlib)")
@unittest.skipIf(PHReg is None, MISSING)
class Plots(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.addCleanup(plt.close, "all")

    def render(self, figure, name, size):
        """Saves the figure as PNG and checks the file's pixel size."""
        path = Path(self.folder.name) / name
        figure.savefig(path)
        self.assertEqual(png_size(path), size)
        return figure.axes[0]

    def test_volcano_colours_what_the_adjustment_passes(self):
        table = screen_table()
        shown = np.isfinite(table["p"])
        for adjust, theirs in (("bonferroni", "bonferroni"), ("bh", "fdr_bh")):
            with self.subTest(adjust=adjust):
                passed = np.zeros(table["p"].size, bool)
                passed[shown] = multipletests(table["p"][shown], 0.05,
                                              theirs)[0]
                fig = plot.volcano(table, alpha=0.05, adjust=adjust, top=2,
                                   highlight=["g7"])
                ax = self.render(fig, f"volcano-{adjust}.png", (640, 480))
                points = gid(ax, "volcano:significant").get_offsets()
                np.testing.assert_array_equal(points[:, 0],
                                              table["coef"][passed])
                np.testing.assert_allclose(points[:, 1],
                                           -np.log10(table["p"][passed]))
                other = gid(ax, "volcano:other").get_offsets()
                self.assertEqual(len(other), (shown & ~passed).sum())
                threshold = gid(ax, "volcano:threshold").get_ydata()[0]
                self.assertAlmostEqual(
                    threshold, -np.log10(table["p"][passed].max()))
                labels = [t.get_text() for t in ax.texts]
                self.assertEqual(labels, ["g0", "g1", "g7"])  # top 2 + marked

    def test_qq_points_and_inflation_in_the_title(self):
        table = screen_table()
        fig = plot.qq(table)
        ax = self.render(fig, "qq.png", (480, 480))
        p = np.sort(table["p"][np.isfinite(table["p"])])
        m = p.size
        points = gid(ax, "qq:points").get_offsets()
        np.testing.assert_allclose(points[:, 0],
                                   -np.log10((np.arange(1, m + 1) - 0.5) / m))
        np.testing.assert_allclose(points[:, 1], -np.log10(p))
        expected = np.median([chi2_isf(v) for v in p]) / 0.4549364231195724
        self.assertIn(f"\u03bb_GC = {expected:.3f}", ax.get_title())

    def test_forest_draws_the_top_hits_on_a_log_axis(self):
        table = screen_table()
        fig = plot.forest(table, top=5)
        ax = self.render(fig, "forest.png", (640, 270))
        order = np.argsort(table["p"])[:5]  # NaN sorts last
        self.assertEqual([t.get_text() for t in ax.get_yticklabels()],
                         list(table["x"][order]))
        self.assertEqual(ax.get_xscale(), "log")
        segments = gid(ax, "forest:ci").get_segments()
        for k, i in enumerate(order):
            (lo, y0), (hi, y1) = segments[k]
            self.assertEqual((y0, y1), (4 - k, 4 - k))
            np.testing.assert_allclose(
                [lo, hi], np.exp([table["lower95"][i], table["upper95"][i]]))
        np.testing.assert_allclose(gid(ax, "forest:hr").get_offsets()[:, 0],
                                   np.exp(table["coef"][order]))
        beside = [t.get_text() for t in ax.texts]
        self.assertEqual(beside, [plot.format_p(table["p"][i])
                                  for i in order])

    def test_path_draws_one_line_per_covariate(self):
        path = {"x": np.repeat(["a", "b"], 3),
                "lam": np.tile([0.0, 10.0, 40.0], 2),
                "coef": np.array([0.5, 0.2, 0.0, -0.3, -0.1, 0.0])}
        fig = plot.path(path, file=Path(self.folder.name) / "path.png")
        self.assertEqual(png_size(Path(self.folder.name) / "path.png"),
                         (640, 480))
        ax = fig.axes[0]
        for name, coef in (("a", [0.5, 0.2, 0.0]), ("b", [-0.3, -0.1, 0.0])):
            line = gid(ax, f"path:{name}")
            np.testing.assert_array_equal(line.get_xdata(), [0, 10, 40])
            np.testing.assert_array_equal(line.get_ydata(), coef)

    def test_km_steps_equal_survfunc_right(self):
        time, status, age = sample()
        fig = plot.km(time, status, age, name="age")
        ax = self.render(fig, "km.png", (640, 480))
        cut = np.median(age)
        model = vornak.fit(time, status, age)
        self.assertIn(f"HR {model.exp_coef:.3g} per unit of age",
                      ax.get_legend().get_title().get_text())
        for label, rows in ((f"age <= {cut:.4g}", age <= cut),
                            (f"age > {cut:.4g}", age > cut)):
            with self.subTest(group=label):
                theirs = SurvfuncRight(time[rows], status[rows])
                line = gid(ax, f"km:{label}")
                t, s = line.get_xdata(), line.get_ydata()
                self.assertEqual((t[0], s[0]), (0.0, 1.0))
                at_events = np.isin(t[1:], theirs.surv_times)
                np.testing.assert_array_equal(t[1:][at_events],
                                              theirs.surv_times)
                np.testing.assert_allclose(s[1:][at_events],
                                           theirs.surv_prob, rtol=1e-12)
                self.assertIn(f"(n = {rows.sum()})", line.get_label())
                marks = gid(ax, f"km-censored:{label}").get_xdata()
                np.testing.assert_array_equal(
                    marks, np.unique(time[rows][status[rows] == 0]))

    def test_km_of_columns_of_data_draws_the_same_curves(self):
        """data= with column names: the same steps as the arrays, and the
        covariate named after its column."""
        time, status, age = sample()
        arrays = plot.km(time, status, age, name="age").axes[0]
        named = plot.km("time", "status", "age",
                        data={"time": time, "status": status,
                              "age": age}).axes[0]
        self.assertEqual(named.get_legend().get_title().get_text(),
                         arrays.get_legend().get_title().get_text())
        for line in arrays.get_lines():
            other = gid(named, line.get_gid())
            np.testing.assert_array_equal(other.get_xdata(), line.get_xdata())
            np.testing.assert_array_equal(other.get_ydata(), line.get_ydata())

    def test_a_result_without_the_columns_is_named(self):
        with self.assertRaisesRegex(ValueError, "no column 'p'"):
            plot.qq({"coef": [0.1]})
        with self.assertRaisesRegex(ValueError, "adjust='holm'"):
            plot.volcano(screen_table(), adjust="holm")


if __name__ == "__main__":
    unittest.main()
