"""Plots of fits and screens with matplotlib (Debian: python3-matplotlib):
the lambda path, a volcano plot, a Q-Q plot of p-values, a forest plot of
the top hits and Kaplan-Meier curves split by a covariate.

Every number drawn comes from the model library (fits, screens, adjusted
p-values, the inflation factor, Kaplan-Meier curves). Each function takes
title, xlabel, ylabel, highlight (names to mark), file (saved there when
given) and ax (an Axes to draw on, else a new figure), and returns the
figure.

A result is any of: a pandas DataFrame (a screen's, indexed by the
covariates' names), a mapping of column names to arrays, a sequence of fit
results or of mappings, or one object whose attributes are the columns.
"""

from collections.abc import Mapping

import numpy as np

try:
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator
    from matplotlib.transforms import blended_transform_factory
except ImportError as error:  # an optional extra of the package
    raise ImportError("vornak.plot needs matplotlib (Debian: "
                      "python3-matplotlib; pip: vornak[plot])") from error

from ._inputs import select, values
from ._summaries import inflation, km as kaplan_meier, p_adjust

SIGNIFICANT, OTHER, HIGHLIGHT = "#c0392b", "#7f8c8d", "#2471a3"


# ---- reading results ----

def _column(result, name):
    """One column of a result as an array, or None when it has none."""
    if hasattr(result, "columns"):  # a DataFrame
        if name in result.columns:
            return np.asarray(result[name])
        return np.asarray(result.index) if name == "x" else None
    if isinstance(result, Mapping):
        return np.asarray(result[name]) if name in result else None
    if isinstance(result, (list, tuple)):
        values = [_field(r, name) for r in result]
        return None if all(v is None for v in values) else np.asarray(values)
    value = getattr(result, name, None)
    return None if value is None else np.asarray(value)


def _field(record, name):
    if isinstance(record, Mapping):
        return record.get(name)
    return getattr(record, name, None)


def _required(result, name, plot):
    values = _column(result, name)
    if values is None:
        raise ValueError(f"{plot}: the result has no column {name!r}")
    return values.astype(np.float64)


def _names(result, count):
    names = _column(result, "x")
    if names is None or names.ndim != 1 or len(names) != count:
        return np.array([f"x{k + 1}" for k in range(count)])
    return names.astype(str)


def _adjusted(result, p, adjust):
    """The screen's adjusted p-values, or the model library's."""
    if adjust not in ("bonferroni", "bh"):
        raise ValueError(f"adjust={adjust!r}: use 'bonferroni' or 'bh'")
    given = _column(result, f"p_{adjust}")
    return given.astype(np.float64) if given is not None \
        else p_adjust(p, adjust)


def format_p(p):
    if not np.isfinite(p):
        return "p = NA"
    return f"p = {p:.2e}" if p < 1e-3 else f"p = {p:.3f}"


# ---- drawing helpers ----

def _axes(ax, figsize):
    if ax is not None:
        return ax.figure, ax
    fig, ax = plt.subplots(figsize=figsize)
    return fig, ax


def _finish(fig, ax, title, xlabel, ylabel, file):
    ax.set_title(title)
    ax.set_xlabel(xlabel)
    if ylabel:
        ax.set_ylabel(ylabel)
    fig.tight_layout()
    if file is not None:
        fig.savefig(file)
    return fig


def _minus_log10(p):
    # p = 0 (an underflow) is drawn at the smallest positive double.
    return -np.log10(np.maximum(p, np.finfo(np.float64).tiny))


def _mark(ax, x, y, names, highlight):
    """Rings and labels for the highlighted names."""
    chosen = np.isin(names, list(highlight))
    if chosen.any():
        ax.scatter(x[chosen], y[chosen], s=80, facecolors="none",
                   edgecolors=HIGHLIGHT, linewidths=1.5, label="highlighted",
                   zorder=4)
        for xi, yi, name in zip(x[chosen], y[chosen], names[chosen]):
            ax.annotate(name, (xi, yi), xytext=(4, 4),
                        textcoords="offset points", color=HIGHLIGHT)


def _ratio_ticks(ax, values):
    """Plain-number ticks across the ratios on a log axis: 0.5, 1, 2, ...
    over a wide range, evenly spaced ones over a narrow one."""
    values = values[np.isfinite(values) & (values > 0)]
    lo, hi = values.min(), values.max()
    if hi / lo < 4:
        ticks = [t for t in MaxNLocator(5).tick_values(lo, hi)
                 if lo <= t <= hi]
    else:
        ticks = [a * 10.0**k for k in range(-4, 5) for a in (1, 2, 5)
                 if lo <= a * 10.0**k <= hi]
    ax.set_xticks(ticks, [f"{t:g}" for t in ticks])
    ax.minorticks_off()


# ---- the plots ----

def path(path_result, *, log=False, title=None, xlabel=None, ylabel=None,
         highlight=(), file=None, ax=None):
    """Coefficients against lam along a path: one line per covariate.
    path_result holds lam and coef, and x when it covers several covariates
    (a screen's path). log=True draws lam on a log axis (lam = 0 left out)."""
    lam = _required(path_result, "lam", "path")
    coef = _required(path_result, "coef", "path")
    names = _column(path_result, "x")
    names = np.full(lam.size, "") if names is None or names.ndim != 1 \
        else names.astype(str)
    fig, ax = _axes(ax, (6.4, 4.8))
    for name in dict.fromkeys(names):
        rows = (names == name) & np.isfinite(coef) & (lam > 0 if log else True)
        order = np.argsort(lam[rows], kind="stable")
        x, y = lam[rows][order], coef[rows][order]
        color = HIGHLIGHT if name in highlight else None
        line, = ax.plot(x, y, marker=".", label=name or "coef", color=color,
                        gid=f"path:{name}")
        if name and x.size:
            ax.annotate(name, (x[0], y[0]), xytext=(-4, 0),
                        textcoords="offset points", ha="right", va="center",
                        color=line.get_color())
    ax.axhline(0, color=OTHER, linewidth=0.8)
    if log:
        ax.set_xscale("log")
    return _finish(fig, ax, title or "Lambda path",
                   xlabel or "lam (L1 penalty)", ylabel or "coefficient",
                   file)


def volcano(screen_result, alpha=0.05, adjust="bonferroni", *, top=10,
            title=None, xlabel=None, ylabel=None, highlight=(), file=None,
            ax=None):
    """Effect (coef, the log hazard ratio) against -log10 p, with the
    covariates whose adjusted p is at most alpha in colour, the line where
    that begins, and the `top` most significant of them labelled."""
    coef = _required(screen_result, "coef", "volcano")
    p = _required(screen_result, "p", "volcano")
    names = _names(screen_result, p.size)
    adjusted = _adjusted(screen_result, p, adjust)
    shown = np.isfinite(coef) & np.isfinite(p)
    significant = shown & (adjusted <= alpha)
    y = _minus_log10(p)
    fig, ax = _axes(ax, (6.4, 4.8))
    ax.scatter(coef[shown & ~significant], y[shown & ~significant], s=12,
               color=OTHER, label="not significant", gid="volcano:other")
    ax.scatter(coef[significant], y[significant], s=16, color=SIGNIFICANT,
               label=f"{adjust} adjusted p <= {alpha:g}",
               gid="volcano:significant")
    if significant.any():
        # The largest raw p that passes: the threshold on this plot.
        ax.axhline(_minus_log10(p[significant].max()), color=SIGNIFICANT,
                   linestyle="--", linewidth=0.8, gid="volcano:threshold")
        hits = np.flatnonzero(significant)
        named = [i for i in hits[np.argsort(p[hits], kind="stable")][:top]
                 if names[i] not in highlight]  # those are named below
        for i in named:
            ax.annotate(names[i], (coef[i], y[i]), xytext=(3, 3),
                        textcoords="offset points", fontsize=8)
    _mark(ax, coef[shown], y[shown], names[shown], highlight)
    ax.axvline(0, color=OTHER, linewidth=0.8)
    ax.legend(loc="best", fontsize=8)
    return _finish(fig, ax, title or f"Volcano plot ({shown.sum()} covariates,"
                   f" {significant.sum()} significant)",
                   xlabel or "coef (log hazard ratio)",
                   ylabel or "-log10 p", file)


def qq(screen_result, *, title=None, xlabel=None, ylabel=None, highlight=(),
       file=None, ax=None):
    """Observed against expected -log10 p under the uniform null, with the
    genomic-inflation factor lambda_GC in the title."""
    p = _required(screen_result, "p", "qq")
    names = _names(screen_result, p.size)
    shown = np.isfinite(p)
    order = np.argsort(p[shown], kind="stable")
    observed = _minus_log10(p[shown][order])
    m = observed.size
    expected = -np.log10((np.arange(1, m + 1) - 0.5) / m)
    lam = inflation(p)
    fig, ax = _axes(ax, (4.8, 4.8))
    ax.scatter(expected, observed, s=12, color=OTHER, gid="qq:points")
    top = max(expected.max(initial=1), 1)
    ax.plot([0, top], [0, top], color=SIGNIFICANT, linewidth=0.8,
            gid="qq:diagonal")
    _mark(ax, expected, observed, names[shown][order], highlight)
    return _finish(fig, ax, title or f"Q-Q plot, \u03bb_GC = {lam:.3f}",
                   xlabel or "expected -log10 p",
                   ylabel or "observed -log10 p", file)


def forest(screen_result, top=20, *, title=None, xlabel=None, ylabel=None,
           highlight=(), file=None, ax=None):
    """The `top` covariates by p: hazard ratio exp(coef) with its 95%
    confidence interval on a log axis, most significant first, and p beside
    each."""
    coef = _required(screen_result, "coef", "forest")
    p = _required(screen_result, "p", "forest")
    lower = _required(screen_result, "lower95", "forest")
    upper = _required(screen_result, "upper95", "forest")
    names = _names(screen_result, p.size)
    shown = np.flatnonzero(np.isfinite(coef) & np.isfinite(p)
                           & np.isfinite(lower) & np.isfinite(upper))
    rows = shown[np.argsort(p[shown], kind="stable")][:top]
    hr, lo, hi = np.exp(coef[rows]), np.exp(lower[rows]), np.exp(upper[rows])
    y = np.arange(rows.size)[::-1]
    fig, ax = _axes(ax, (6.4, 1.2 + 0.3 * max(rows.size, 1)))
    colors = [HIGHLIGHT if names[i] in highlight else "black" for i in rows]
    ax.hlines(y, lo, hi, colors=colors, gid="forest:ci")
    ax.scatter(hr, y, marker="s", color=colors, zorder=3, gid="forest:hr")
    ax.axvline(1, color=OTHER, linestyle="--", linewidth=0.8)
    ax.set_xscale("log")
    _ratio_ticks(ax, np.r_[lo, hi, 1.0])
    ax.set_yticks(y, names[rows])
    ax.set_ylim(-0.7, rows.size - 0.3)
    beside = blended_transform_factory(ax.transAxes, ax.transData)
    for yi, i in zip(y, rows):
        ax.text(1.02, yi, format_p(p[i]), transform=beside, va="center",
                fontsize=8, gid="forest:p")
    return _finish(fig, ax, title or f"Top {rows.size} by p",
                   xlabel or "hazard ratio (95% CI)", ylabel, file)


def km(time, status, x, split="median", *, name=None, event=1,
       missing="fail", title=None, xlabel=None, ylabel=None, highlight=(),
       file=None, ax=None, data=None, strata=None):
    """Kaplan-Meier curves of the observations with x above and at most the
    split (the median of x, or a number), with the Cox fit of x, its hazard
    ratio and p, in the legend. Censored times are marked with +. time,
    status and x are values, or column names of data=; name, how the plot
    calls x, defaults to x's column name, or "x". With strata= (values, or
    a column name of data=), one curve per stratum instead, and the fit in
    the legend is stratified."""
    from . import fit

    if name is None:
        name = x if isinstance(x, str) else "x"
    time = select("time", time, data)[1]
    status = select("status", status, data)[1]
    x = values("x", x, data)[1].astype(np.float64)
    if strata is None:
        cut = np.nanmedian(x) if split == "median" else float(split)
        group = np.where(np.isnan(x), None,
                         np.where(x > cut, f"{name} > {cut:.4g}",
                                  f"{name} <= {cut:.4g}")).astype(object)
        by = f"split by {name}"
    else:
        column, strata = select("strata", strata, data)
        by = f"by stratum of {column or 'strata'}"
        group = np.asarray(strata, dtype=object).copy()
        group[np.isnan(x)] = None
    curves = kaplan_meier(time, status, group, event=event, missing=missing)
    model = fit(time, status, x, event=event, missing=missing, strata=strata)
    fig, ax = _axes(ax, (6.4, 4.8))
    for label in dict.fromkeys(curves["group"]):
        rows = curves["group"] == label
        t, s = curves["time"][rows], curves["survival"][rows]
        start = min(0.0, t[0])
        color = HIGHLIGHT if label in highlight else None
        line, = ax.step(np.r_[start, t], np.r_[1.0, s], where="post",
                        label=f"{label} (n = {curves['at_risk'][rows][0]})",
                        color=color, gid=f"km:{label}")
        censored = curves["censored"][rows] > 0
        ax.plot(t[censored], s[censored], "+", color=line.get_color(),
                gid=f"km-censored:{label}")
    ax.set_ylim(-0.02, 1.02)
    ax.legend(title=f"HR {model.exp_coef:.3g} per unit of {name}, "
              f"{format_p(model.p)}", fontsize=8, title_fontsize=8)
    return _finish(fig, ax, title or f"Kaplan-Meier curves {by}",
                   xlabel or "time", ylabel or "survival", file)
