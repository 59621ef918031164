"""Data as arrays or as columns of data=, for fits, scores and screens: the
same bits either way, pandas NA as missing, and errors that name the
argument or the column, with no numpy warning on the way."""

import unittest
import warnings

from reference import as_float32, sample
import numpy as np

import vornak

try:
    import pandas as pd
except ImportError:
    pd = None

TIME, STATUS, AGE = sample()


def quietly(call, *args, **kwargs):
    """call(*args, **kwargs) with every warning turned into an error."""
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return call(*args, **kwargs)


def each_error(test, call, cases):
    """Each case (args, kwargs, error type, text) makes call raise that
    error, saying the text, with no warning on the way."""
    for args, kwargs, error, text in cases:
        with test.subTest(text=text):
            with test.assertRaises(error) as caught:
                quietly(call, *args, **kwargs)
            test.assertIn(text, str(caught.exception))


def groups():
    """A categorical column the length of the sample."""
    return pd.Categorical(["a", "b"] * (len(TIME) // 2) + ["a"])


def bits(value):
    return np.float64(float(value)).tobytes()


def tables(plain):
    """plain (a dict of arrays) as every kind of table data= takes."""
    records = np.zeros(len(TIME), [(name, values.dtype)
                                   for name, values in plain.items()])
    for name, values in plain.items():
        records[name] = values
    yield "dict", plain
    yield "dict of lists", {k: list(v) for k, v in plain.items()}
    yield "structured array", records
    if pd is not None:
        frame = pd.DataFrame(plain)
        yield "DataFrame", frame
        yield "DataFrame, nullable dtypes", frame.astype(
            {name: "Int64" if values.dtype.kind in "iu" else "Float64"
             for name, values in plain.items()})
        yield "DataFrame, object columns", frame.astype(object)
        yield "DataFrame, shuffled index", frame.set_index(
            np.arange(len(frame))[::-1])


class Tables(unittest.TestCase):
    """Every kind of table gives the bits of the arrays."""

    def tables(self):
        return tables({"time": TIME, "status": STATUS, "age": AGE})

    def test_tables_and_arrays_agree(self):
        for lam in (0.0, 40.0):
            want = bits(vornak.fit(TIME, STATUS, AGE, lam=lam))
            for kind, data in self.tables():
                with self.subTest(kind=kind, lam=lam):
                    got = quietly(vornak.fit, "time", "status", "age",
                                  lam=lam, data=data)
                    self.assertEqual(bits(got), want)
        want = bits(vornak.score(TIME, STATUS, AGE, beta=0.03))
        for kind, data in self.tables():
            with self.subTest(kind=kind):
                got = quietly(vornak.score, "time", "status", "age",
                              beta=0.03, data=data)
                self.assertEqual(bits(got), want)

    def test_data_class_takes_columns(self):
        d = quietly(vornak.Data, "time", "status", "age",
                    data={"time": TIME, "status": STATUS, "age": AGE})
        self.assertEqual(bits(d.fit(40.0)),
                         bits(vornak.fit(TIME, STATUS, AGE, lam=40.0)))
        fits = quietly(vornak.path, "time", "status", "age", [0.0, 40.0],
                       data={"time": TIME, "status": STATUS, "age": AGE})
        self.assertEqual([bits(f) for f in fits],
                         [bits(vornak.fit(TIME, STATUS, AGE, lam=lam))
                          for lam in (0.0, 40.0)])

    def test_names_and_arrays_mix(self):
        got = quietly(vornak.fit, "time", STATUS, "age",
                      data={"time": TIME, "age": AGE})
        self.assertEqual(bits(got), bits(vornak.fit(TIME, STATUS, AGE)))


@unittest.skipIf(pd is None, "pandas is missing (Debian: python3-pandas)")
class Missing(unittest.TestCase):
    """NaN and pandas NA in a DataFrame: refused naming column and row, or
    their rows omitted, which fits the rest."""

    ROWS = [3, 10, 11]

    def frames(self):
        frame = pd.DataFrame({"time": TIME, "status": STATUS, "age": AGE})
        cases = {
            "NaN": (frame, ["time", "age", "age"], [np.nan] * 3),
            "pandas NA": (frame.astype({"status": "Int64", "age": "Float64"}),
                          ["status", "age", "status"], [pd.NA] * 3),
            "None, NA and NaN as objects": (frame.astype(object),
                                            ["age", "status", "time"],
                                            [None, pd.NA, np.nan])}
        for kind, (table, columns, missing) in cases.items():
            table = table.copy()
            for row, column, value in zip(self.ROWS, columns, missing):
                table.loc[row, column] = value
            yield kind, table, columns[0]

    def test_fail_names_the_column_and_row(self):
        for kind, frame, first in self.frames():
            with self.subTest(kind=kind):
                with self.assertRaises(ValueError) as caught:
                    quietly(vornak.fit, "time", "status", "age", data=frame)
                argument = "x" if first == "age" else first
                self.assertIn(f"column {first!r} ({argument}): "
                              f"row {self.ROWS[0] + 1} is missing",
                              str(caught.exception))

    def test_omit_fits_the_rows_left(self):
        kept = np.setdiff1d(np.arange(len(TIME)), self.ROWS)
        want = vornak.fit(TIME[kept], STATUS[kept], AGE[kept])
        for kind, frame, _ in self.frames():
            with self.subTest(kind=kind):
                got = quietly(vornak.fit, "time", "status", "age",
                              missing="omit", data=frame)
                self.assertEqual(bits(got), bits(want))
                self.assertEqual(list(got.dropped_rows), self.ROWS)


class MaskedAndSparse(unittest.TestCase):
    """A numpy masked array's masked values are missing values, as NaN is;
    a sparse pandas column reads as its dense values."""

    ROWS = [3, 10]

    def masked(self, values):
        mask = np.zeros(len(values), bool)
        mask[self.ROWS] = True
        return np.ma.masked_array(values, mask)

    def test_masked_values_are_missing(self):
        kept = np.setdiff1d(np.arange(len(TIME)), self.ROWS)
        cases = {"x": (TIME, STATUS, self.masked(AGE)),
                 "x of integers": (TIME, STATUS,
                                   self.masked(AGE.astype(np.int64))),
                 "time": (self.masked(TIME), STATUS, AGE),
                 "status of bools": (TIME, self.masked(STATUS == 1), AGE)}
        for name, arrays in cases.items():
            with self.subTest(name=name):
                want = vornak.fit(*(np.ma.getdata(a)[kept] for a in arrays))
                got = quietly(vornak.fit, *arrays, missing="omit")
                self.assertEqual(bits(got), bits(want))
                self.assertEqual(list(got.dropped_rows), self.ROWS)
                with self.assertRaisesRegex(ValueError,
                                            rf"row {self.ROWS[0] + 1} is missing"):
                    quietly(vornak.fit, *arrays)
        unmasked = np.ma.masked_array(AGE)  # no mask at all
        self.assertEqual(bits(vornak.fit(TIME, STATUS, unmasked)),
                         bits(vornak.fit(TIME, STATUS, AGE)))

    def test_a_masked_matrix_screens_as_its_nan_matrix(self):
        X = np.column_stack([AGE, AGE[::-1]]).astype(np.float32)
        mask = np.zeros(X.shape, bool)
        mask[5, 1] = True
        with_nan = X.copy()
        with_nan[5, 1] = np.nan
        for missing in ("fail", "omit"):
            want = vornak.screen(TIME, STATUS, with_nan, missing=missing)
            got = quietly(vornak.screen, TIME, STATUS,
                          np.ma.masked_array(X, mask), missing=missing)
            self.assertEqual(list(got["status"]), list(want["status"]))
            np.testing.assert_array_equal(got["coef"], want["coef"])

    @unittest.skipIf(pd is None, "pandas is missing (Debian: python3-pandas)")
    def test_sparse_columns_read_as_dense(self):
        sparse = np.where(AGE > 55, AGE, 0.0)
        series = pd.Series(pd.arrays.SparseArray(sparse))
        self.assertEqual(bits(quietly(vornak.fit, TIME, STATUS, series)),
                         bits(vornak.fit(TIME, STATUS, sparse)))
        holes = pd.Series(pd.arrays.SparseArray(
            np.where(AGE > 55, AGE, np.nan)))  # NaN where unstored: missing
        self.assertEqual(vornak.fit(TIME, STATUS, holes, missing="omit").n,
                         int((AGE > 55).sum()))
        frame = pd.DataFrame({"s": series, "age": AGE})
        want = vornak.screen(TIME, STATUS, np.column_stack([sparse, AGE]))
        got = quietly(vornak.screen, TIME, STATUS, frame)
        np.testing.assert_array_equal(got["coef"].to_numpy(), want["coef"])


class Errors(unittest.TestCase):
    """Each bad argument: its error type and the name the message gives."""

    def cases(self):
        data = {"time": TIME, "status": STATUS, "age": AGE,
                "name": np.array(["p%d" % i for i in range(len(TIME))])}
        arrays = (TIME, STATUS, AGE)
        yield (("time", "status", "agee"), {"data": data}, ValueError,
               "no column 'agee'")
        yield (("time", "status", "name"), {"data": data}, TypeError,
               "column 'name' (x) must be numeric")
        yield ((TIME, STATUS, "age"), {}, TypeError,
               "x is the string 'age'")
        yield (("time", "status", "age"), {"data": [1, 2]}, TypeError,
               "data must be")
        yield (arrays, {"data": [1, 2]}, TypeError, "data must be")
        yield ((TIME, STATUS[:-1], AGE), {}, ValueError,
               f"time {len(TIME)}, status {len(TIME) - 1}, x {len(TIME)}")
        yield ((TIME, STATUS, AGE[:, None]), {}, ValueError,
               "x must be 1-D")
        yield ((TIME, STATUS, 3.0), {}, ValueError, "x must be 1-D")
        yield ((TIME, STATUS, AGE + 0j), {}, TypeError,
               "x must be numeric")
        yield ((TIME, STATUS, [1, "a"] * (len(TIME) // 2) + [1]), {},
               TypeError, "x must be numeric")
        yield ((list(TIME[:-1]) + [{}], STATUS, AGE), {}, TypeError,
               f"time: row {len(TIME)} is {{}}, not a number")
        yield ((TIME.astype("datetime64[D]"), STATUS, AGE), {}, TypeError,
               "time must be numeric")
        yield (arrays, {"lam": "1"}, TypeError, "lam")
        yield (arrays, {"lam": -1.0}, ValueError, "lam")
        # Values that numpy would warn about on the way.
        yield ((TIME, STATUS, np.where(AGE > 50, 1e39, AGE)), {}, ValueError,
               "float32")
        event = int(np.flatnonzero(STATUS == 1)[0])
        yield ((TIME, np.where(STATUS == 1, np.inf, 0.0), AGE), {},
               ValueError, f"status: row {event + 1} is")
        yield ((TIME, np.where(STATUS == 1, 0.5, 0.0), AGE), {}, ValueError,
               f"status: row {event + 1} is")
        yield ((np.full(len(TIME), np.inf), STATUS, AGE), {}, ValueError,
               "time: row 1 is")
        if pd is not None:
            frame = pd.DataFrame(data)
            frame["group"] = groups()
            yield (("time", "status", "group"), {"data": frame}, TypeError,
                   "column 'group' (x) must be numeric")
            yield ((TIME, STATUS, frame), {}, ValueError,
                   "x must be 1-D")

    def test_each_error_names_what_is_wrong(self):
        each_error(self, vornak.fit, self.cases())



def screened(table):
    """A screen's result as a dict of arrays, whatever its kind."""
    if pd is not None and isinstance(table, pd.DataFrame):
        out = {"x": table.index.to_numpy()}
        out.update({name: table[name].to_numpy() for name in table})
        return out
    return table


class Screening(unittest.TestCase):
    """screen() with data=: the bits of the matrix, whichever the table;
    missing values as each column's status; errors naming the column."""

    rng = np.random.default_rng(3)
    COVARIATES = {"age": AGE, "dose": rng.integers(0, 4, len(TIME)),
                  "marker": as_float32(rng.normal(size=len(TIME)))}

    def same(self, got, want, names):
        got = screened(got)
        self.assertEqual(list(got["x"]), names)
        self.assertEqual(list(got), list(want))
        for name in want:
            if name != "x":
                np.testing.assert_array_equal(
                    np.asarray(got[name]), want[name], name)

    def test_names_give_the_bits_of_the_matrix(self):
        plain = {"time": TIME, "status": STATUS, **self.COVARIATES}
        matrix = np.column_stack(list(self.COVARIATES.values()))
        names = list(self.COVARIATES)
        want = vornak.screen(TIME, STATUS, matrix, lam=5.0)
        reordered = vornak.screen(TIME, STATUS, matrix[:, [2, 0]], lam=5.0)
        for kind, data in tables(plain):
            with self.subTest(kind=kind):
                for X in (None, names):
                    got = quietly(vornak.screen, "time", "status", X,
                                  lam=5.0, data=data)
                    self.assertEqual(isinstance(got, dict),
                                     not kind.startswith("DataFrame"))
                    self.same(got, want, names)
                self.same(quietly(vornak.screen, TIME, "status",
                                  ["marker", "age"], lam=5.0, data=data),
                          reordered, ["marker", "age"])

    @unittest.skipIf(pd is None, "pandas is missing (Debian: python3-pandas)")
    def test_missing_values_are_each_columns_status(self):
        X = np.column_stack([AGE, self.COVARIATES["dose"]]).astype(float)
        X[[3, 10], 0] = np.nan
        frame = pd.DataFrame({"time": TIME, "status": STATUS, "age": X[:, 0],
                              "dose": X[:, 1]})
        nullable = frame.astype({"age": "Float64", "dose": "Int64"})
        nullable.loc[[3, 10], "age"] = pd.NA
        objects = frame.astype(object)
        objects.loc[3, "age"], objects.loc[10, "age"] = None, pd.NA
        for missing in ("fail", "omit"):
            want = vornak.screen(TIME, STATUS, X, missing=missing)
            self.assertEqual(list(want["status"]),
                             ["missing" if missing == "fail" else "dropped",
                              "ok"])
            self.assertEqual(want["row"][0], 4 if missing == "fail" else 0)
            for kind, data in (("NaN", frame), ("pandas NA", nullable),
                               ("None and NA as objects", objects)):
                with self.subTest(kind=kind, missing=missing):
                    self.same(quietly(vornak.screen, "time", "status",
                                      missing=missing, data=data),
                              want, ["age", "dose"])
                    self.same(quietly(vornak.screen, TIME, STATUS,
                                      data[["age", "dose"]],
                                      missing=missing),
                              want, ["age", "dose"])
        nullable.loc[5, "time"] = pd.NA
        with self.assertRaisesRegex(ValueError,
                                    r"column 'time' \(time\): row 6 is missing"):
            quietly(vornak.screen, "time", "status", data=nullable)

    def cases(self):
        data = {"time": TIME, "status": STATUS, "age": AGE,
                "name": np.array(["p%d" % i for i in range(len(TIME))])}
        yield (("time", "status", ["age", "agee"]), {"data": data},
               ValueError, "X: data has no column 'agee'")
        yield (("tim", "status"), {"data": data}, ValueError,
               "time: data has no column 'tim'")
        for X in (["age", "name"], None):
            yield (("time", "status", X), {"data": data}, TypeError,
                   "column 'name' (X) must be numeric")
        yield ((TIME, STATUS, ["age"]), {}, TypeError,
               "X is the string 'age'")
        yield ((TIME, STATUS), {}, TypeError, "X is None")
        yield (("time", "status"), {"data": {"time": TIME, "status": STATUS}},
               ValueError, "no columns but time and status")
        yield (("time", "status", ["age", "short"]),
               {"data": {**data, "short": AGE[:-1]}}, ValueError,
               f"column 'short' (X) has {len(TIME) - 1} rows")
        yield ((TIME, STATUS, [["a", 1.0]] * len(TIME)), {}, TypeError,
               "X must be numeric")
        yield ((TIME, STATUS, np.array([[1.0, "a"]] * len(TIME),
                                       dtype=object)), {}, TypeError,
               "X column 1: row 1 is 'a', not a number")
        yield ((TIME, STATUS, AGE[:, None]), {"lam": -1.0}, ValueError,
               "lam")
        if pd is not None:
            frame = pd.DataFrame({"age": AGE, "group": groups()})
            yield ((TIME, STATUS, frame), {}, TypeError,
                   "column 'group' (X) must be numeric")

    def test_each_error_names_what_is_wrong(self):
        each_error(self, vornak.screen, self.cases())

    def test_the_names_of_data_are_listed_a_few_times_not_per_column(self):
        class Listed(dict):
            listings = 0

            def keys(self):
                self.listings += 1
                return super().keys()

        p = 300
        data = Listed(time=TIME, status=STATUS,
                      **{f"c{j}": AGE + j for j in range(p)})
        for X in (None, [f"c{j}" for j in range(p)]):
            data.listings = 0
            table = vornak.screen("time", "status", X, data=data)
            self.assertEqual(len(table["x"]), p)
            self.assertLess(data.listings, 10)


if __name__ == "__main__":
    unittest.main()
