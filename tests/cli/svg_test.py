"""The command line's SVG plots: each file is valid XML, 640 x 480, and its
points, mapped back through the axes it declares, are the data: the fitted
path and the screen that vornak-score prints as JSON, and the volcano
plot's points (NaN, p = 0 and names to escape among them).

usage: svg_test.py VORNAK_SCORE SVG_VOLCANO DATA_CSV SCRATCH_DIR"""

import csv
import json
import math
import random
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

SVG = "{http://www.w3.org/2000/svg}"
PROGRAM, VOLCANO, DATA, SCRATCH = sys.argv[1:5]


def run(*args):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True)


class Drawing:
    """A parsed plot: the frame, the declared domain and the data points."""

    def __init__(self, path):
        root = ET.parse(path).getroot()  # raises on malformed XML
        self.size = (root.get("width"), root.get("height"))
        frame = root.find(f"{SVG}rect[@class='frame']")
        self.left, self.top = float(frame.get("x")), float(frame.get("y"))
        self.width = float(frame.get("width"))
        self.height = float(frame.get("height"))
        plot = root.find(f"{SVG}g[@class='plot']")
        self.domain = {k: float(plot.get(f"data-{k}"))
                       for k in ("x-min", "x-max", "y-min", "y-max")}
        self.points = plot.findall(f"{SVG}circle[@class='datum']")
        self.texts = [t.text for t in root.iter(f"{SVG}text")]
        self.root = root

    def value(self, circle):
        """The data coordinates of a point, and the tolerance of each that
        the two decimals of a pixel coordinate leave."""
        d = self.domain
        sx = (d["x-max"] - d["x-min"]) / self.width
        sy = (d["y-max"] - d["y-min"]) / self.height
        x = d["x-min"] + (float(circle.get("cx")) - self.left) * sx
        y = d["y-min"] + (self.top + self.height - float(circle.get("cy"))) * sy
        return (x, y), (0.006 * sx, 0.006 * sy)


class PathPlot(unittest.TestCase):

    def test_points_are_the_fitted_path(self):
        svg = Path(SCRATCH) / "path.svg"
        svg.parent.mkdir(parents=True, exist_ok=True)
        lams = "150,0,10,40,80,120"
        result = run("--x", "age", "--path", lams, "--json", "--plot",
                     str(svg), DATA)
        self.assertEqual(result.returncode, 0, result.stderr)
        fits = sorted(json.loads(result.stdout), key=lambda f: f["lam"])
        drawing = Drawing(svg)
        self.assertEqual(drawing.size, ("640", "480"))
        self.assertIn("Lambda path of age", drawing.texts)
        self.assertEqual(len(drawing.points), len(fits))
        for fit, point in zip(fits, drawing.points):  # drawn in lam order
            (lam, coef), (dx, dy) = drawing.value(point)
            self.assertAlmostEqual(lam, fit["lam"], delta=dx)
            self.assertAlmostEqual(coef, fit["coef"], delta=dy)
            self.assertIn(f"coef {fit['coef']:.9g}", point.find(f"{SVG}title").text)

    def test_plot_needs_a_path_and_a_writable_file(self):
        self.assertEqual(run("--x", "age", "--plot", "p.svg", DATA).returncode, 2)
        result = run("--x", "age", "--path", "0", "--plot",
                     str(Path(SCRATCH) / "missing" / "p.svg"), DATA)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write the plot", result.stderr)
        self.assertEqual(result.stdout, "")


def screen_csv(path, n=300, seed=4):
    """Three covariates with effects, twenty without, a constant; times
    exponential with rate exp(b x), a third of them censored."""
    rng = random.Random(seed)
    effects = [1.2, -1.0, 0.8] + [0.0] * 20
    names = [f"hit{k}" for k in range(3)] + [f"null{k}" for k in range(20)]
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["time", "status", *names, "constant"])
        for _ in range(n):
            x = [rng.gauss(0, 1) for _ in effects]
            rate = math.exp(sum(b * v for b, v in zip(effects, x)))
            out.writerow([f"{rng.expovariate(rate):.6g}",
                          int(rng.random() > 1 / 3), *x, 1])


class ScreenVolcano(unittest.TestCase):

    def test_points_are_the_screen_and_red_is_bonferroni(self):
        data, svg = Path(SCRATCH) / "screen.csv", Path(SCRATCH) / "screen.svg"
        svg.parent.mkdir(parents=True, exist_ok=True)
        screen_csv(data)
        result = run("--screen", "--json", "--plot", str(svg), str(data))
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = json.loads(result.stdout)
        drawing = Drawing(svg)
        self.assertEqual(drawing.size, ("640", "480"))
        shown = [r for r in rows if r["p"] is not None]
        self.assertEqual([r["x"] for r in rows if r["p"] is None],
                         ["constant"])
        self.assertEqual(len(drawing.points), len(shown))
        significant = []
        for row, circle in zip(shown, drawing.points):
            (x, y), (dx, dy) = drawing.value(circle)
            self.assertAlmostEqual(x, row["coef"], delta=dx)
            self.assertAlmostEqual(y, -math.log10(row["p"]), delta=dy)
            red = row["p_bonferroni"] <= 0.05
            self.assertEqual(circle.get("fill"),
                             "#c0392b" if red else "#7f8c8d")
            self.assertTrue(circle.find(f"{SVG}title").text.startswith(
                row["x"]))
            if red:
                significant.append(row)
        self.assertEqual(sorted(r["x"] for r in significant),
                         ["hit0", "hit1", "hit2"])
        line = drawing.root.find(f".//{SVG}line[@class='threshold']")
        d = drawing.domain
        y = d["y-min"] + (drawing.top + drawing.height - float(line.get("y1"))) \
            * (d["y-max"] - d["y-min"]) / drawing.height
        self.assertAlmostEqual(y, -math.log10(max(r["p"] for r in significant)),
                               delta=0.006 * (d["y-max"] - d["y-min"])
                               / drawing.height)
        by_p = sorted(significant, key=lambda r: r["p"])
        self.assertEqual(drawing.texts[-len(by_p):], [r["x"] for r in by_p])


class VolcanoPlot(unittest.TestCase):

    POINTS = [("g<1>&", 0.9, 1e-9, 1), ("g2", -0.7, 1e-6, 1),
              ("g3", 0.4, 2e-4, 1), ("g4", 0.05, 0.6, 0), ("g5", -0.2, 0.04, 0),
              ("none", float("nan"), float("nan"), 0), ("zero", 0.3, 0.0, 1)]

    def draw(self):
        lines = "".join(f"{n} {c} {p} {s}\n" for n, c, p, s in self.POINTS)
        result = subprocess.run([VOLCANO, "2e-4", "2"], input=lines,
                                capture_output=True, text=True, check=True)
        svg = Path(SCRATCH) / "volcano.svg"
        svg.write_text(result.stdout)
        return Drawing(svg)

    def test_points_are_coef_and_minus_log10_p(self):
        drawing = self.draw()
        self.assertEqual(drawing.size, ("640", "480"))
        shown = [pt for pt in self.POINTS if pt[2] == pt[2]]  # NaN left out
        self.assertEqual(len(drawing.points), len(shown))
        for (name, coef, p, significant), circle in zip(shown,
                                                        drawing.points):
            (x, y), (dx, dy) = drawing.value(circle)
            # p = 0 is drawn at the smallest positive double.
            self.assertAlmostEqual(x, coef, delta=dx)
            self.assertAlmostEqual(y, -math.log10(max(p, sys.float_info.min)),
                                   delta=dy)
            self.assertEqual(circle.get("fill"),
                             "#c0392b" if significant else "#7f8c8d")
            self.assertTrue(circle.find(f"{SVG}title").text.startswith(name))

    def test_threshold_line_and_labels_of_the_top_hits(self):
        drawing = self.draw()
        line = drawing.root.find(f".//{SVG}line[@class='threshold']")
        d = drawing.domain
        y = d["y-min"] + (drawing.top + drawing.height - float(line.get("y1"))) \
            * (d["y-max"] - d["y-min"]) / drawing.height
        self.assertAlmostEqual(y, -math.log10(2e-4), places=2)
        # The two smallest significant p: zero, then g<1>& (escaped).
        self.assertEqual(drawing.texts[-2:], ["zero", "g<1>&"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
