"""The library's result records as Python results: a fit as a FitResult, a
screen as a dict of arrays or a DataFrame, Kaplan-Meier steps as a dict of
arrays. The fields and their names are the library's tables'."""

import collections
import math
from typing import Any, Dict

import numpy as np

from ._native import (FIELD_COLUMN_STATUS, FIELD_FIT_STATUS, FIT_ZERO,
                      column_status_names, fit_note, fit_status_names, record)

TestResult = collections.namedtuple("TestResult", "statistic df p")
TestResult.__doc__ = "A chi-square test: its statistic, df and p-value."


class MonotoneLikelihoodWarning(UserWarning):
    """The likelihood keeps rising in one direction: no finite estimate."""


def _nan_to_none(value):
    if isinstance(value, float) and math.isnan(value):
        return None
    return value


def _python(value):
    """A numpy scalar as the Python number it holds."""
    return value.item() if isinstance(value, np.generic) else value


class FitResult:
    """One fit at one lam. float(result) is the estimate.

    Attributes: status ("ok", "monotone" or "no_variation"), coef, exp_coef,
    se, z, p, lower95, upper95 (of coef), exp_lower95, exp_upper95, loglik0,
    loglik, score_test and lr_test (TestResult: statistic, df, p), n,
    events, dropped, dropped_rows, groups, x_mean, lam, score (the float32
    penalised score at coef), score0 (the float32 U(0)), information,
    zero (the estimate is exactly 0 since |U(0)| <= lam), direction (+1 or
    -1 when monotone), calls (score evaluations of the solver), name
    (the covariate's: its column's name, or "x") and note (the sentence
    every host shows beside a fit without an estimate or variation, else
    "").
    Statistics not defined for this fit are NaN: the Wald statistics and
    the likelihood-ratio test at lam > 0, everything that needs an
    estimate when there is none.
    """

    def __init__(self, fits, k, data):
        """fits[k]: a fit record of the library's."""
        fit = fits[k]
        self.note = fit_note(fits, k)
        tests = collections.defaultdict(dict)
        for name, kind in record("fit").fields:
            value = _python(fit[name])
            if kind == FIELD_FIT_STATUS:
                self.status = fit_status_names([value])[0]
                self.zero = bool(value & FIT_ZERO)
            elif "." in name:
                test, part = name.split(".")
                tests[test][part] = value
            else:
                setattr(self, name, value)
        for test, parts in tests.items():
            setattr(self, test, TestResult(**parts))
        self.groups, self.x_mean = data.groups, data.x_mean
        self.dropped_rows = data.dropped_rows
        self.name = data.name

    def __float__(self) -> float:
        return float(self.coef)

    def __repr__(self):
        return (f"FitResult(status={self.status!r}, coef={self.coef:.9g}, "
                f"se={self.se:.6g}, p={self.p:.6g}, lam={self.lam:.9g}, "
                f"n={self.n}, events={self.events}, dropped={self.dropped})")

    def as_dict(self) -> Dict[str, Any]:
        """The fields under the names every host shares, in the library's
        order (the command line's JSON), the tests as dicts, NaN as None;
        then groups and x_mean."""
        out = {}
        for name, _ in record("fit").fields:
            if "." in name:
                test, part = name.split(".")
                out.setdefault(test, {})[part] = _nan_to_none(
                    getattr(getattr(self, test), part))
            else:
                out[name] = _nan_to_none(getattr(self, name))
        out.update(groups=self.groups, x_mean=_nan_to_none(self.x_mean))
        return out

    def summary(self, name: str = None) -> str:
        """The coefficient table, the tests and the counts, as text; the
        row is named name, by default the covariate's name."""
        name = self.name if name is None else name

        def cell(v):
            return "NA" if math.isnan(v) else f"{v:.6g}"
        width = max(len(name), 4)
        columns = ("coef", "exp(coef)", "se(coef)", "z", "p", "lower .95",
                   "upper .95")
        values = (self.coef, self.exp_coef, self.se, self.z, self.p,
                  self.lower95, self.upper95)
        lines = [f"Cox model, Breslow ties, lam = {self.lam:.9g}: "
                 f"{self.status}",
                 " " * width + "".join(f" {c:>12}" for c in columns),
                 f"{name:<{width}}" + "".join(f" {cell(v):>12}"
                                              for v in values), ""]
        for label, t in (("likelihood ratio test", self.lr_test),
                         ("score test", self.score_test)):
            lines.append(f"{label:<22} NA" if math.isnan(t.statistic) else
                         f"{label:<22} {cell(t.statistic)} on {t.df:g} df, "
                         f"p = {cell(t.p)}")
        lines.append(f"n {self.n}, events {self.events}, rows dropped "
                     f"{self.dropped} (missing values)")
        if self.status == "monotone":
            lines.append(self.note)
        return "\n".join(lines)


def screen_fields():
    """The columns of a screen: "x", then the library's fields of a screen
    row in its order."""
    return ("x",) + tuple(name for name, _ in record("screen_row").fields)


def score_test_fields():
    """A score-test screen's columns: no estimate is sought, so only the
    fields the library marks as needing none are defined (the adjusted
    p-values adjust score_test.p)."""
    row = record("screen_row")
    return ("x",) + tuple(name for name, _ in row.fields
                          if name not in row.estimated)


def screen_table(rows, names, fit=True):
    """The screen's rows (an array of the library's screen row records) as
    a dict of arrays, screen_fields() in order; fit false (a score-test
    screen): score_test_fields() alone."""
    row = record("screen_row")
    out = {"x": names}
    for name, kind in row.fields:
        if fit or name not in row.estimated:
            out[name] = (column_status_names(rows[name])
                         if kind == FIELD_COLUMN_STATUS
                         else rows[name].copy())
    return out


def adjusted_p(rows, fit=True):
    """The p-values a screen's p_bonferroni and p_bh adjust."""
    return rows["p"] if fit else rows["score_test.p"]


def screen_result(columns, frame):
    """A DataFrame indexed by the column names for a DataFrame X, else the
    dict of arrays."""
    if not frame:
        return columns
    import pandas as pd
    names = columns["x"]
    body = {key: value for key, value in columns.items() if key != "x"}
    return pd.DataFrame(body, index=pd.Index(names, name="x"))


def km_table(steps, labels):
    """Kaplan-Meier steps (an array of the library's records) as a dict of
    arrays: the group's label, then the steps' fields."""
    table = {"group": labels[steps["group"]]}
    for name, _ in record("km_step").fields:
        if name not in ("group", "reserved"):
            table[name] = steps[name].copy()
    return table
