"""Every argument of the public functions as the library takes it: values,
or column names of data=, as numpy arrays; status codes; options; counts
and real numbers. Errors name the argument or the column.

A missing value (NaN, None, pandas NA) becomes NaN, in a float64 array; the
library then fails or omits the row as missing= says.
"""

import numbers
from collections.abc import Mapping, Sequence
from typing import TYPE_CHECKING, Any, Dict, List, Optional, Tuple, Union

import numpy as np

from ._native import MISSING, NA_STATUS, NA_STRATUM, Options

if TYPE_CHECKING:
    import pandas

Column = Union[str, Sequence[float], np.ndarray, "pandas.Series"]
"""A column name of data=, or the values themselves."""

Table = Union["pandas.DataFrame", Mapping[str, Any], np.ndarray]
"""data=: a pandas DataFrame, a mapping of column names to values, or a
numpy structured array."""


def column_names(data: Table) -> List[str]:
    """The names data= offers; a TypeError for anything that is not a table."""
    if hasattr(data, "columns") and hasattr(data, "__getitem__"):
        return list(data.columns)
    if isinstance(data, Mapping):
        return list(data.keys())
    names = getattr(getattr(data, "dtype", None), "names", None)
    if names:
        return list(names)
    raise TypeError(f"data must be a pandas DataFrame, a mapping of column "
                    f"names to values or a numpy structured array, not "
                    f"{type(data).__name__}")


def select(argument: str, value: Any, data: Optional[Table]):
    """(column, values): the column of data= that value names and its
    values, or (None, value)."""
    if not isinstance(value, str):
        return None, value
    if data is None:
        raise TypeError(f"{argument} is the string {value!r}: a column name "
                        f"needs data=, e.g. data=df")
    names = column_names(data)
    if value not in names:
        shown = ", ".join(repr(n) for n in names[:20])
        more = ", ..." if len(names) > 20 else ""
        raise ValueError(f"{argument}: data has no column {value!r}; its "
                         f"columns are {shown}{more}")
    return value, data[value]


def label(argument: str, column: Optional[str]) -> str:
    """How messages name an argument: x, or column 'age' (x)."""
    return argument if column is None else f"column {column!r} ({argument})"


def _is_missing(value: Any) -> bool:
    if value is None or type(value).__name__ in ("NAType", "NaTType"):
        return True
    return isinstance(value, numbers.Real) and value != value


def _from_objects(name: str, values: np.ndarray) -> np.ndarray:
    """Numbers and missing values held as Python objects, as float64 (NaN
    where missing); a TypeError naming the first other value."""
    out = np.empty(len(values), np.float64)
    for i, value in enumerate(values):
        if _is_missing(value):
            out[i] = np.nan
        elif isinstance(value, numbers.Real):
            out[i] = float(value)
        else:
            raise TypeError(f"{name}: row {i + 1} is {value!r}, not a "
                            f"number")
    return out


def _from_pandas(name: str, series: Any) -> np.ndarray:
    if type(series.dtype).__name__ == "SparseDtype":
        series = series.sparse.to_dense()  # the fill value where unstored
    dtype = series.dtype
    if dtype == object:
        return _from_objects(name, series.to_numpy())
    if dtype.kind not in "biuf":
        _not_numeric(name, dtype)
    if isinstance(dtype, np.dtype):
        return series.to_numpy()
    # A nullable extension type (Int64, Float64, boolean): NA is missing.
    if series.isna().any():
        return series.to_numpy(dtype=np.float64, na_value=np.nan)
    return series.to_numpy(dtype=dtype.numpy_dtype)


_KINDS = {"U": "text", "S": "bytes", "c": "complex numbers", "M": "dates",
          "m": "time spans"}


def _not_numeric(name: str, dtype: Any):
    kind = _KINDS.get(getattr(dtype, "kind", ""))
    shown = f"{kind} ({dtype})" if kind else str(dtype)
    raise TypeError(f"{name} must be numeric (integer, float or bool), not "
                    f"{shown}")


def _unmasked(value: Any) -> np.ndarray:
    """value as a numpy array; a masked array's masked values as the
    missing values they are: NaN (in float64, or in its own floating type),
    or None among objects."""
    if not isinstance(value, np.ma.MaskedArray):
        return np.asarray(value)
    if not np.ma.getmask(value).any():
        return np.ma.getdata(value)
    if value.dtype.kind == "O":
        return np.ma.filled(value, None)
    if value.dtype.kind not in "biuf":
        return np.ma.getdata(value)  # refused as not numeric
    kind = value.dtype if value.dtype.kind == "f" else np.float64
    return np.ma.filled(value.astype(kind), np.nan)


def _array(name: str, value: Any) -> np.ndarray:
    """value as a 1-D array of bool, integer or float values; missing
    values as NaN. name is how messages call it."""
    if type(value).__module__.startswith("pandas"):
        if getattr(value, "ndim", 1) != 1:
            raise ValueError(f"{name} must be 1-D, not a "
                             f"{type(value).__name__}")
        return _from_pandas(name, value)
    try:
        array = _unmasked(value)
    except (TypeError, ValueError) as error:
        raise TypeError(f"{name} must be a 1-D sequence of numbers: "
                        f"{error}") from None
    if array.ndim != 1:
        raise ValueError(f"{name} must be 1-D, not {array.ndim}-D")
    if array.dtype.kind == "O":
        return _from_objects(name, array)
    if array.dtype.kind not in "biuf":
        _not_numeric(name, array.dtype)
    return array


def values(argument: str, value: Any, data: Optional[Table] = None
           ) -> Tuple[Optional[str], np.ndarray]:
    """(column, array): the argument as a 1-D array of bool, integer or
    float values, and the column of data= it came from (None for values)."""
    column, value = select(argument, value, data)
    return column, _array(label(argument, column), value)


def observations(data: Optional[Table], **arguments: Column
                 ) -> Dict[str, Tuple[Optional[str], np.ndarray]]:
    """Every argument through values(), checked for equal lengths."""
    if data is not None:
        column_names(data)  # a table, even where no name is used
    out = {name: values(name, value, data) for name, value in
           arguments.items()}
    lengths = {label(name, column): len(a)
               for name, (column, a) in out.items()}
    if len(set(lengths.values())) > 1:
        listed = ", ".join(f"{name} {n}" for name, n in lengths.items())
        raise ValueError(f"{', '.join(arguments)} must have equal lengths, "
                         f"not {listed}")
    return out



def strata(value: Any, data: Optional[Table], n: int):
    """(column, codes, labels) of strata=: int32 codes numbering the values
    in their sorted order (numeric for numbers, code-point order, which is
    UTF-8's byte order, for text; NA_STRATUM where missing) and the values in
    that order; (None, None, None) for no strata."""
    if value is None:
        return None, None, None
    column, value = select("strata", value, data)
    name = label("strata", column)
    if isinstance(value, str) or not hasattr(value, "__len__"):
        raise TypeError(f"{name} must be a sequence of stratum values, or a "
                        f"column name with data=")
    items = np.asarray(value, dtype=object)
    if items.ndim != 1:
        raise ValueError(f"{name} must be 1-D, not {items.ndim}-D")
    if len(items) != n:
        raise ValueError(f"{name} has {len(items)} values and time {n}: "
                         f"they must be equal")
    present = {}
    for i, v in enumerate(items):
        if _is_missing(v):
            continue
        if isinstance(v, numbers.Real) and not np.isfinite(float(v)):
            raise ValueError(f"{name}: row {i + 1} is {v!r}: a stratum must "
                             f"be finite, or missing (NaN, None)")
        present.setdefault(v, i)
    try:
        labels = sorted(present)
    except TypeError:
        kinds = sorted({type(v).__name__ for v in present})
        raise TypeError(f"{name} mixes values that cannot be ordered "
                        f"({', '.join(kinds)}): give numbers or text") from None
    code = {v: k for k, v in enumerate(labels)}
    codes = np.array([NA_STRATUM if _is_missing(v) else code[v]
                      for v in items], dtype=np.int32)
    return column, codes, np.array(labels, dtype=object)


Matrix = Union[str, Sequence[str], Sequence[Sequence[float]], np.ndarray,
               "pandas.DataFrame", None]
"""screen()'s X: a matrix, or names of columns of data= (None: all of them
but time's and status's)."""


def _stacked(columns: List[Tuple[str, np.ndarray]]) -> np.ndarray:
    """Equal-length 1-D arrays as the columns of one matrix (column-major,
    so that each column is contiguous)."""
    if not columns:
        raise ValueError("X has no columns (p = 0)")
    rows = len(columns[0][1])
    for name, column in columns:
        if len(column) != rows:
            raise ValueError(f"{name} has {len(column)} rows, not {rows} as "
                             f"{columns[0][0]}")
    out = np.empty((rows, len(columns)),
                   np.result_type(*(c for _, c in columns)), order="F")
    for j, (_, column) in enumerate(columns):
        out[:, j] = column
    return out


def _frame(frame: Any) -> np.ndarray:
    """A DataFrame's values as a numeric matrix, NA as NaN; errors name the
    column."""
    if all(isinstance(t, np.dtype) and t.kind in "biuf"
           for t in frame.dtypes):
        # One numpy dtype each: no NA to mind; bool beside float stays
        # numeric, as the columns one by one would be.
        return frame.to_numpy(np.result_type(*frame.dtypes))
    return _stacked([(label("X", name), _array(label("X", name),
                                               frame.iloc[:, j]))
                     for j, name in enumerate(frame.columns)])


def _named(X: List[str], data: Optional[Table]) -> np.ndarray:
    """The columns of data= that X names, as one matrix. The names data=
    offers are listed once, not once per column."""
    if data is None:
        select("X", X[0], data)  # the message for a name without data=
    offered = set(column_names(data))
    for name in X:
        if name not in offered:
            select("X", name, data)  # the message naming what data= offers
    if hasattr(data, "iloc") and data.columns.is_unique:
        return _frame(data.loc[:, X])
    return _stacked([(label("X", name), _array(label("X", name), data[name]))
                     for name in X])


def matrix(X: Matrix, data: Optional[Table] = None,
           taken: Sequence[str] = ()) -> Tuple[np.ndarray, np.ndarray, bool]:
    """(values, names, frame) for screen(): X as a 2-D numeric numpy array
    (a view where possible), its column names (indices for an array) and
    whether the result is to be a DataFrame (X or data= is one). taken: the
    columns of data= that time and status came from, which X=None
    leaves out."""
    if X is None and data is None:
        raise TypeError("X is None: give a matrix, or data= and the names "
                        "of its columns (or X=None for all of them but "
                        "time and status)")
    if isinstance(X, str):
        X = [X]
    if X is None or (isinstance(X, (list, tuple)) and X
                     and all(isinstance(n, str) for n in X)):
        if X is None:
            X = [n for n in column_names(data) if n not in taken]
        else:
            X = list(X)
        if not X:
            raise ValueError("X: data has no columns but time and status")
        return (_named(X, data), np.asarray(X, dtype=object),
                hasattr(data, "columns"))
    if hasattr(X, "columns") and hasattr(X, "iloc"):
        if getattr(X, "ndim", 2) != 2:
            raise ValueError(f"X must be a matrix, not a "
                             f"{type(X).__name__}")
        return _frame(X), np.asarray(X.columns, dtype=object), True
    try:
        a = _unmasked(X)
    except (TypeError, ValueError) as error:
        raise TypeError(f"X must be a matrix of numbers: {error}") from None
    if a.ndim != 2:
        raise ValueError(f"X must be a matrix (n rows, p columns), not "
                         f"{a.ndim}-D")
    if a.dtype.kind == "O":
        a = _stacked([(f"X column {j}", _from_objects(f"X column {j}",
                                                      a[:, j]))
                      for j in range(a.shape[1])])
    elif a.dtype.kind not in "biuf":
        _not_numeric("X", a.dtype)
    return a, np.arange(a.shape[1]), False


_INT32 = (-2**31, 2**31 - 1)


def c_array(values, dtype):
    """values as a C-contiguous, aligned array of dtype, copied only when
    needed: the library reads the elements in place, and arrays that come
    out of a byte buffer (unpickled, memory-mapped) may sit at any address."""
    return np.require(values, dtype=dtype, requirements=["C", "A"])


def status_codes(values, name="status"):
    """int32 status codes: True/False as 1/0, NaN or None as missing. name
    is how messages call the argument."""
    a = _array(name, values)
    if a.dtype.kind == "b":
        return a.astype(np.int32)
    missing = np.isnan(a) if a.dtype.kind == "f" else np.zeros(len(a), bool)
    if a.dtype.kind == "f":
        bad = ~missing & (a != np.floor(a))
        if bad.any():
            i = int(np.flatnonzero(bad)[0])
            raise ValueError(f"{name}: row {i + 1} is {a[i]}: a status code "
                             f"must be an integer")
    out_of_range = ~missing & ((a < _INT32[0]) | (a > _INT32[1]))
    if out_of_range.any():
        i = int(np.flatnonzero(out_of_range)[0])
        raise ValueError(f"{name}: row {i + 1} is {a[i]}: beyond the int32 "
                         f"range")
    codes = np.where(missing, NA_STATUS, a) if missing.any() else a
    return c_array(codes, np.int32)


def options(event, missing, threads=1):
    """The library's options; threads as threads_count() takes it."""
    if isinstance(event, bool) or not isinstance(event, numbers.Integral):
        raise TypeError(f"event must be an integer status code, not "
                        f"{type(event).__name__}")
    if not _INT32[0] < event <= _INT32[1]:
        raise ValueError(f"event = {event} is not an int32 status code")
    if not isinstance(missing, str):
        raise TypeError(f"missing must be 'fail' or 'omit', not "
                        f"{type(missing).__name__}")
    if missing not in MISSING:
        raise ValueError(f"missing = {missing!r}: use 'fail' or 'omit'")
    return Options(int(event), MISSING[missing], threads_count(threads), 0)


def no_fit(fit):
    """The library's no_fit option for a screen's fit= (True or False)."""
    if not isinstance(fit, (bool, np.bool_)):
        raise TypeError(f"fit must be True or False, not "
                        f"{type(fit).__name__}")
    return 0 if fit else 1


def threads_count(threads):
    """The library's thread count: None and 0 mean every CPU this process
    may run on. The library refuses counts too large to mean anything; one
    beyond its 32-bit field is refused here, where it is converted."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be None or an integer, not "
                        f"{type(threads).__name__}")
    if threads < 0:
        raise ValueError(f"threads = {threads}: use None or 0 (every CPU "
                         f"this process may run on) or a count >= 1")
    if threads > _INT32[1]:
        raise ValueError(f"threads = {threads}: far more threads than any "
                         f"machine has (a count must fit 32 bits)")
    return int(threads)


def real(name, value):
    """value as a Python float; a TypeError unless it is a real number."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not "
                        f"{type(value).__name__}")
    return float(value)
