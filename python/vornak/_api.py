"""The public fit(), score(), path(), screen() and Data: data as arrays or as
column names of data=, with type hints and the documentation help() shows.
The arguments are converted (_inputs), handed to the model library
(_native), and its records returned as Python results (_results)."""

from typing import (TYPE_CHECKING, Any, Callable, Dict, List, Optional,
                    Sequence, Tuple, Union)

import ctypes
import warnings

import numpy as np

from . import _screen
from ._inputs import (Column, Matrix, Table, c_array, label, matrix,
                      strata as _strata,
                      observations, options, real, status_codes)
from ._native import (FLOAT32, FLOAT64, LibraryError, check, lib, message,
                      pointer, record, status_name)
from ._results import (FitResult, MonotoneLikelihoodWarning, screen_result,
                       screen_table)

if TYPE_CHECKING:
    import pandas

Screen = Union[Dict[str, np.ndarray], "pandas.DataFrame"]
"""screen()'s result: a dict of arrays, or a DataFrame."""

_TIME_STATUS = """\
            time: survival or censoring times, in any real units;
            status: 1 (or event) for an event, 0 for censoring; bool works;"""

_TABLE = """\
        data: a pandas DataFrame, a dict of columns or a numpy structured
            array, from which the names given take their columns.
        event: the status value that marks an event, e.g. 2 for R's 1/2
            coding; 0 and 1 (where not the event) then mark censoring."""

_THREADS = """\
        threads: None or 0 for every CPU this process may run on, else a
            count (up to 65536; no more threads start than the CPUs or the
            work can use); they share the work of a large data set, and the
            bits of the results do not depend on them."""

_STRATA = """\
        strata: None, or a stratum per row (numbers or text; a column name
            with data=), as strata(g) in R: each stratum keeps its own
            baseline hazard. Strata are taken in the values' sorted order;
            a missing one is a missing value."""

_DATA = f"""\
        time, status, x: equal-length 1-D sequences (lists, numpy arrays,
            pandas Series) in any order, or, with data=, names of its columns
            (the two may mix):
{_TIME_STATUS}
            x: the covariate (float32 values stay float32, any other type is
            read as float64).
{_TABLE}
        missing: "fail" (the default) refuses a missing value (NaN, None,
            pandas NA), naming its row; "omit" drops the rows that have one
            (see dropped and dropped_rows).
{_THREADS}
{_STRATA}"""

_ERRORS = """\
        TypeError: an argument of the wrong type: values that are not numbers
            (text, dates, categories), a column name without data=, data that
            is not a table, a lam or beta that is not a real number.
        ValueError: unequal lengths, a column data= lacks, an array that is not
            1-D, no observations, a time or covariate that is not finite (or
            beyond float32), a status other than 0, 1 or event, no events, a
            missing value under missing="fail", lam < 0. The message names the
            argument (or column) and the row (1-based, the data's row)."""


def _documented(function):
    function.__doc__ = function.__doc__.format(
        data=_DATA, errors=_ERRORS, time_status=_TIME_STATUS, table=_TABLE,
        threads=_THREADS, strata=_STRATA)
    return function


def _model_error(error: ValueError, columns: Dict[str, Tuple]):
    """The library's refusal, naming the column each argument came from."""
    if not isinstance(error, LibraryError):
        return error
    return ValueError(error.worded(
        {name: label(name, column) for name, (column, _) in columns.items()}))


@_documented
class Data:
    """Survival data prepared once by the model library (checked, ordered by
    time with events first at equal times, centred, event-time table built)
    for any number of scores and fits: d.score(beta, lam), d.fit(lam),
    d.path(lams).

    Arguments:
{data}

    Attributes:
        n (observations used), events, groups (distinct event times),
        dropped and dropped_rows (0-based, for missing values), strata and
        strata_without_events (1 and 0 unstratified), x_mean (the
        centring), lambda_max (= |U(0)|, the smallest lam whose estimate
        is 0) and name (the covariate's: its column's name, or "x").

    Raises:
{errors}
    """

    def __init__(self, time: Column, status: Column, x: Column,
                 event: int = 1, missing: str = "fail",
                 threads: Optional[int] = None, *,
                 data: Optional[Table] = None, strata: Column = None) -> None:
        columns = observations(data, time=time, status=status, x=x)
        chosen = options(event, missing, threads)
        codes = status_codes(columns["status"][1],
                             label("status", columns["status"][0]))
        column, groups, _ = _strata(strata, data, len(columns["time"][1]))
        columns["strata"] = (column, groups)
        try:
            self._prepare(columns["time"][1], codes, columns["x"][1], chosen,
                          groups)
        except ValueError as error:
            raise _model_error(error, columns) from None
        self.name = columns["x"][0] or "x"

    def _prepare(self, time, status, x, chosen, groups):
        time = c_array(time, np.float64)
        x_type = FLOAT32 if x.dtype == np.float32 else FLOAT64
        x = c_array(x, np.float32 if x_type == FLOAT32 else np.float64)
        handle = ctypes.c_void_p()
        check(lib().vornak_data_new_strata(
            len(time), time.ctypes.data, status.ctypes.data, x.ctypes.data,
            x_type, None if groups is None else groups.ctypes.data,
            ctypes.byref(chosen), ctypes.byref(handle)))
        self._handle = handle
        self._free = lib().vornak_data_free
        counts = [ctypes.c_int64() for _ in range(4)]
        check(lib().vornak_data_counts(handle, *map(ctypes.byref, counts)))
        self.n, self.events, self.groups, self.dropped = (
            c.value for c in counts)
        rows = np.zeros(max(self.dropped, 1), np.int64)
        check(lib().vornak_data_dropped(handle, pointer(rows, ctypes.c_int64),
                                        self.dropped))
        self.dropped_rows = rows[:self.dropped]
        strata = [ctypes.c_int64() for _ in range(2)]
        check(lib().vornak_data_strata(handle, *map(ctypes.byref, strata)))
        self.strata, self.strata_without_events = (c.value for c in strata)
        value = ctypes.c_double()
        check(lib().vornak_data_x_mean(handle, ctypes.byref(value)))
        self.x_mean = value.value
        check(lib().vornak_lambda_max(handle, ctypes.byref(value)))
        self.lambda_max = value.value

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            self._free(handle)
            self._handle = None

    def __repr__(self):
        return (f"Data(n={self.n}, events={self.events}, "
                f"groups={self.groups}, dropped={self.dropped})")

    def score(self, beta: float = 0.0, lam: float = 0.0) -> float:
        """The library's float32 penalised score at beta (of the centred
        covariate, which leaves it unchanged), as a Python float."""
        out = ctypes.c_float()
        check(lib().vornak_score(self._handle, real("beta", beta),
                                 real("lam", lam), ctypes.byref(out)))
        return out.value

    def fit(self, lam: float = 0.0) -> FitResult:
        """The L1-penalised estimate at lam and its statistics."""
        out = np.zeros(1, record("fit").dtype)
        status = check(lib().vornak_fit_at(self._handle, real("lam", lam),
                                           out.ctypes.data))
        if status_name(status) == "no_estimate":
            warnings.warn(message(), MonotoneLikelihoodWarning, stacklevel=3)
        return FitResult(out, 0, self)

    def path(self, lams: Sequence[float]) -> List[FitResult]:
        """Fits at each lam in the order given, each from the previous
        estimate."""
        lams = c_array([real(f"lams[{i}]", v) for i, v in enumerate(lams)],
                       np.float64)
        out = np.zeros(max(len(lams), 1), record("fit").dtype)
        status = check(lib().vornak_path(self._handle, pointer(lams),
                                         len(lams), out.ctypes.data))
        if status_name(status) == "no_estimate":
            warnings.warn(message(), MonotoneLikelihoodWarning, stacklevel=3)
        return [FitResult(out, i, self) for i in range(len(lams))]


@_documented
def score(time: Column, status: Column, x: Column, beta: float = 0.0,
          lam: float = 0.0, event: int = 1, missing: str = "fail",
          threads: Optional[int] = None, *,
          data: Optional[Table] = None, strata: Column = None) -> float:
    """The library's float32 penalised score at beta of the Cox partial
    likelihood with Breslow's ties: the sum over event times of (the sum of
    x over the events there, less their number times S1 / S0, the mean of
    x over the risk set weighted by exp(beta * x)), less lam * sign(beta).

    Computed bit for bit by the Vornak routines, on x centred at its mean
    (which leaves the score unchanged). NaN means an exponential left the
    float32 range; a score beyond float32 in x's units (x in tiny or huge
    units) raises ValueError rather than round to 0 or infinity.

    Arguments:
{data}
        beta: the coefficient, rounded to float32.
        lam: the L1 penalty weight, >= 0.

    Raises:
{errors}

    Example:
        >>> import vornak
        >>> vornak.score([5, 8, 9, 12], [1, 1, 0, 1], [61, 48, 55, 52])
        3.3333332538604736
    """
    return Data(time, status, x, event, missing, threads, data=data,
                strata=strata).score(beta, lam)


@_documented
def fit(time: Column, status: Column, x: Column, lam: float = 0.0,
        event: int = 1, missing: str = "fail", threads: Optional[int] = None,
        *, data: Optional[Table] = None, strata: Column = None) -> FitResult:
    """Fits the Cox proportional-hazards model of one covariate, with
    Breslow's ties, L1-penalised at lam: the estimate maximises the log
    partial likelihood less lam * |beta|.

    The estimate is defined on the library's exact float32 score: 0 when
    |U(0)| <= lam, otherwise of the two adjacent float32 values where the
    penalised score changes sign, the one where |score| is smaller. The
    statistics around it are float64: at lam = 0 the standard error, z, p
    and 95% confidence limits (of coef and exp(coef)) and the
    likelihood-ratio test; at any lam the score test at 0 and the log
    partial likelihoods.

    Arguments:
{data}
        lam: the L1 penalty weight, >= 0 (rounded to float32).

    Returns:
        A FitResult. float(result) is the estimate; its attributes hold
        coef, exp_coef, se, z, p, lower95, upper95, loglik0, loglik,
        score_test, lr_test, n, events, dropped and more (see FitResult);
        result.summary() is the coefficient table as text.

    Raises:
{errors}

    Warns:
        MonotoneLikelihoodWarning: there is no finite estimate (the
        likelihood keeps rising, e.g. when the covariate separates events
        from the censored); the result then has status "monotone", its
        direction, and NaN for coef and the statistics that need it.

    Example:
        >>> import vornak
        >>> data = {{"time": [5, 8, 9, 12, 15, 20, 22, 30],
        ...         "status": [1, 1, 0, 1, 1, 0, 1, 1],
        ...         "age": [61, 48, 55, 52, 40, 45, 38, 35]}}
        >>> result = vornak.fit("time", "status", "age", data=data)
        >>> float(result)
        0.21849538385868073
        >>> print(result.summary())
        Cox model, Breslow ties, lam = 0: ok
                     coef    exp(coef)     se(coef)            z            p    lower .95    upper .95
        age      0.218495       1.2442      0.11616      1.88098    0.0599746  -0.00917476     0.446166
        <BLANKLINE>
        likelihood ratio test  5.57013 on 1 df, p = 0.0182694
        score test             5.16542 on 1 df, p = 0.0230409
        n 8, events 6, rows dropped 0 (missing values)
    """
    return Data(time, status, x, event, missing, threads, data=data,
                strata=strata).fit(lam)


@_documented
def path(time: Column, status: Column, x: Column, lams: Sequence[float],
         event: int = 1, missing: str = "fail",
         threads: Optional[int] = None, *,
         data: Optional[Table] = None,
         strata: Column = None) -> List[FitResult]:
    """Fits at each lam of lams, in the order given, each started from the
    previous estimate (a lambda path): a list of FitResult, each the fit
    that fit() gives at that lam. A fit without a finite estimate on the
    path has status "monotone" and issues a MonotoneLikelihoodWarning.

    Arguments:
{data}
        lams: the penalty weights, each >= 0.

    Raises:
{errors}

    Example:
        >>> import vornak
        >>> fits = vornak.path([5, 8, 9, 12, 15, 20, 22, 30],
        ...                    [1, 1, 0, 1, 1, 0, 1, 1],
        ...                    [61, 48, 55, 52, 40, 45, 38, 35], [0, 5, 50])
        >>> [round(float(f), 4) for f in fits]
        [0.2185, 0.1626, 0.0]
    """
    return Data(time, status, x, event, missing, threads, data=data,
                strata=strata).path(lams)


@_documented
def screen(time: Column, status: Column, X: Matrix = None, lam: float = 0.0,
           threads: Optional[int] = None, *, event: int = 1,
           missing: str = "fail",
           progress: Optional[Callable[[int, int], Any]] = None,
           fit: bool = True, data: Optional[Table] = None,
           strata: Column = None) -> Screen:
    """One Cox fit (Breslow ties, L1 penalty lam) for each column of X: the
    rows and the event-time table are prepared once, then each column is
    checked, centred and fitted on its own, exactly as fit() fits it alone,
    so that a row and fit() of that column agree bit for bit.

    Arguments:
        time, status: equal-length 1-D sequences, or names of columns of
            data=, as for fit():
{time_status}
        X: the covariates, n rows by p columns: a numpy array (float32 and
            float64 are read in place, whatever their strides; float32 stays
            float32, anything else is read as float64), nested lists or a
            pandas DataFrame; or, with data=, a list of its column names,
            or None (the default) for all its columns but time's and
            status's.
{table}
        lam: the L1 penalty weight, >= 0.
{threads}
        missing: how a missing value (NaN, None, pandas NA) in a column of
            X is met: "fail" gives that column status "missing", "omit"
            fits it without the rows that have one. In time or status it
            raises under "fail".
        progress: called as progress(done, p) about ten times a second; a
            true return, or Ctrl-C, stops the screen (KeyboardInterrupt).
        fit: False for the score-test screen: each column's score test at
            beta 0 and its float32 U(0) (score0), with no estimate sought
            (one score evaluation per column). Its table holds only the
            fields defined without an estimate: x, status, row, lam,
            p_bonferroni and p_bh (adjusting score_test.p), loglik0,
            score_test.statistic, .df and .p, n, events, dropped, groups,
            x_mean and score0; status is never "monotone". Each has the
            bits of the full screen's field.
        strata: as for fit(): each column is fitted stratified; the
            stratum column of data= is no covariate.

    Returns:
        For a DataFrame (X or data=), a DataFrame indexed by the column
        names; otherwise a dict of numpy arrays, "x" holding the names (the
        indices, for a matrix). The fields are those of a FitResult, as
        the command line's JSON names them (score_test and lr_test as
        "score_test.statistic", "score_test.df", "score_test.p", ...), NaN
        where a statistic is undefined, with p adjusted over the columns
        beside it ("p_bonferroni", "p_bh", Benjamini-Hochberg; a NaN p is
        not counted among the tests), after "x", "status" and "row".
        status is "ok", "monotone" or "no_variation" as for fit(),
        "dropped" (fitted after omitting rows with a missing value), or,
        for a column that cannot be fitted (NaN fields, zero counts),
        "non_finite" or "missing" (at the 1-based row "row"; 0 for none),
        "no_events",
        "span" (exp(coef x) would leave float32's range at the estimate) or
        "precision" (x's units lie beyond float32's precision).

    Raises:
        TypeError: values that are not numbers (naming the column of X), a
            column name without data=, data that is not a table, X None
            without data=, a lam or threads of the wrong type.
        ValueError: unequal lengths, a column data= lacks, X not a matrix
            or without columns, bad time or status (as for fit()), lam < 0,
            threads < 0. One bad column of X never raises: it has its
            status, and the others are fitted.

    Example:
        >>> import vornak
        >>> data = {{"time": [5, 8, 9, 12, 15, 20, 22, 30],
        ...         "status": [1, 1, 0, 1, 1, 0, 1, 1],
        ...         "age": [61, 48, 55, 52, 40, 45, 38, 35],
        ...         "dose": [1, 2, 1, 3, 2, None, 1, 2]}}
        >>> table = vornak.screen("time", "status", data=data)
        >>> list(table["x"]), list(table["status"])
        (['age', 'dose'], ['ok', 'missing'])
        >>> float(table["coef"][0]) == float(vornak.fit("time", "status",
        ...                                             "age", data=data))
        True
        >>> table = vornak.screen("time", "status", ["dose"], data=data,
        ...                       missing="omit")
        >>> table["status"][0], int(table["dropped"][0])
        ('dropped', 1)
    """
    columns = observations(data, time=time, status=status)
    column, groups, _ = _strata(strata, data, len(columns["time"][1]))
    columns["strata"] = (column, groups)
    taken = [column for column, _ in columns.values() if column is not None]
    values, names, frame = matrix(X, data, taken)
    try:
        time, status = _screen.time_status(
            columns["time"][1], columns["status"][1],
            label("status", columns["status"][0]))
        rows = _screen.screen_arrays(time, status, values, lam, threads,
                                     event, missing, progress, fit, groups)
    except ValueError as error:
        raise _model_error(error, columns) from None
    return screen_result(screen_table(rows, names, fit), frame)
