"""Draws the pictures of docs/plots.md from the bundled sample into
docs/img/: the lambda path, a screen's volcano, Q-Q and forest plots,
Kaplan-Meier curves.

The screen covers age and noisy copies of it (age plus normal noise of a
growing spread, as if age were measured badly) among permutations of age,
which carry no information: the screen should find the first and not the
others. Run by scripts/plots.sh."""

import sys
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))

import matplotlib  # noqa: E402
matplotlib.use("Agg")

import vornak  # noqa: E402
from vornak import plot  # noqa: E402

OUT = ROOT / "docs" / "img"
SPREADS = [2, 4, 6, 8, 12, 16, 24]  # years of noise on age
PERMUTATIONS = 20


def sample():
    data = np.genfromtxt(ROOT / "data" / "stanford-heart.csv", delimiter=",",
                         names=True)
    return data["time"], data["status"].astype(np.int32), data["age"]


def covariates(age, seed=22):
    rng = np.random.default_rng(seed)
    columns = {"age": age}
    for s in SPREADS:
        columns[f"age~{s}"] = age + rng.normal(0, s, age.size)
    for k in range(PERMUTATIONS):
        columns[f"perm{k + 1:02d}"] = rng.permutation(age)
    return columns


def main():
    import pandas as pd

    OUT.mkdir(parents=True, exist_ok=True)
    time, status, age = sample()
    X = pd.DataFrame(covariates(age))
    screen = vornak.screen(time, status, X)
    lam_max = abs(vornak.fit(time, status, age).score0)
    lams = np.linspace(0, 1.1 * lam_max, 23)
    path = vornak.path(time, status, age, lams)
    plot.path(path, title="Lambda path of age (Stanford heart transplants)",
              file=OUT / "path.png")
    plot.volcano(screen, alpha=0.2, adjust="bh", highlight=["age"],
                 file=OUT / "volcano.png")
    plot.qq(screen, file=OUT / "qq.png")
    plot.forest(screen, top=15, highlight=["age"], file=OUT / "forest.png")
    plot.km(time, status, age, name="age", xlabel="days after surgery",
            file=OUT / "km.png")
    for name in ("path", "volcano", "qq", "forest", "km"):
        print(OUT / f"{name}.png")


if __name__ == "__main__":
    main()
