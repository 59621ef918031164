"""fit(), path(), score() and Data on raw data: ordering and times, the
checks and their messages, missing values, status codes, the result object,
the penalised estimate's threshold and fits without an estimate."""

import math
import unittest
import warnings

import numpy as np

from reference import library_record, sample, synthetic

import vornak


def fields(result):
    """A fit's values, for comparing two fits exactly (NaN equal to NaN)."""
    return repr({k: v for k, v in vars(result).items()
                 if k not in ("dropped", "dropped_rows")})


class Ordering(unittest.TestCase):

    def test_shuffled_input_gives_the_ordered_bits(self):
        time, status, x = synthetic(3, 300, 20, 0.4)
        order = np.lexsort((1 - status, time))
        ordered = (time[order], status[order], x[order])
        self.assertEqual(fields(vornak.fit(time, status, x)),
                         fields(vornak.fit(*ordered)))
        for beta in (-0.7, 0.0, 0.4):
            self.assertEqual(vornak.score(time, status, x, beta),
                             vornak.score(*ordered, beta))

    def test_events_come_before_censored_at_equal_times(self):
        # In this order the event opens a group whose risk set holds the
        # censored observation too: 1 - 1 * (1 + 0) / 2.
        self.assertEqual(vornak.score([1, 1], [0, 1], [0, 1]), 0.5)
        # 1 - (1 + 0 + 5) / 3, then 5 - 5 / 1.
        self.assertEqual(vornak.score([2, 1, 1], [1, 0, 1], [5, 0, 1]), -1.0)

    def test_epoch_seconds_are_not_false_ties(self):
        # As float32 these five times are one; the library sees their ranks.
        status, x = [1, 1, 0, 1, 1], [0, 0.5, 3, 2, 0]
        small = np.array([0, 1, 2, 3, 50], np.float64)
        epoch = small + 1700000000
        self.assertEqual(len(set(epoch.astype(np.float32))), 1)
        for time in (small, epoch):
            data = vornak.Data(time, status, x)
            self.assertEqual(data.groups, 4)
            self.assertAlmostEqual(data.score(), -0.975, places=6)
        self.assertEqual(fields(vornak.fit(small, status, x)),
                         fields(vornak.fit(epoch, status, x)))

    def test_the_routines_agree_with_score(self):
        # The routines on the data ordered and centred as the model library
        # does it (the sample's times are exact in float32).
        time, status, x = sample()
        data = vornak.Data(time, status, x)
        order = np.lexsort((1 - status, time))
        centred = (x - data.x_mean)[order].astype(np.float32)
        s = status[order].astype(np.int32)
        istart, nevent, _ = vornak.initcx(time[order].astype(np.float32), s)
        sxe = vornak.calcsx(centred, istart, s)
        got = vornak.calcsc(0.05, 2.0, centred, sxe, istart, nevent)[0]
        self.assertEqual(data.score(0.05, 2.0), got)


T, S, X = [1.0, 2.0, 3.0], [1, 0, 1], [0.5, 1.5, 2.5]
NAN = float("nan")


def bad_data():
    """(what, time, status, x, keywords, exception, message fragment)."""
    return [
        ("infinite time", [1, float("inf"), 3], S, X, {}, ValueError,
         "time: row 2 is inf: times must be finite"),
        ("infinite x", T, S, [0, -float("inf"), 1], {}, ValueError,
         "x: row 2 is -inf"),
        ("x past float32", T, S, [0, 1e39, 1], {}, ValueError,
         "x: row 2 is 1e+39: beyond the float32 range"),
        ("status 2", T, [1, 2, 0], X, {}, ValueError,
         "status: row 2 is 2: it must be 1 (event) or 0 (censored)"),
        ("status 2 and no 1", T, [0, 2, 0], X, {}, ValueError,
         "status: row 2 is 2: no status is 1: the statuses look coded 1/2, "
         "with 2 for an event; make 2 the event code (event=2)"),
        ("status 3 with event 2", T, [2, 3, 0], X, {"event": 2}, ValueError,
         "status: row 2 is 3: it must be 2 (event) or 0 or 1"),
        ("status 0.5", T, [1, 0.5, 0], X, {}, ValueError,
         "status: row 2 is 0.5: a status code must be an integer"),
        ("no events", T, [0, 0, 0], X, {}, ValueError, "no events"),
        ("missing time", [1, NAN, 3], S, X, {}, ValueError,
         'time: row 2 is missing; pass missing="omit"'),
        ("missing status", T, [1, None, 1], X, {}, ValueError,
         "status: row 2 is missing"),
        ("missing x", T, S, [0, 1, None], {}, ValueError, "x: row 3 is missing"),
        ("all missing", [NAN, NAN], [1, 1], [0, 1], {"missing": "omit"},
         ValueError, "all 2 rows have a missing value"),
        ("empty", [], [], [], {}, ValueError, "n is 0"),
        ("ragged", T, S[:2], X, {}, ValueError, "equal lengths"),
        ("2-D x", T, S, [X], {}, ValueError, "x must be 1-D"),
        ("text time", ["1", "2", "3"], S, X, {}, TypeError,
         "time must be numeric"),
        ("negative lam", T, S, X, {"lam": -1.0}, ValueError,
         "lam is -1: the penalty weight must be finite and >= 0"),
        ("NaN lam", T, S, X, {"lam": NAN}, ValueError, "lam is NaN"),
        ("lam beyond float32", T, S, X, {"lam": 1e39}, ValueError,
         "the penalty weight must be finite and >= 0, and at most "
         "float32's largest value"),
        ("text lam", T, S, X, {"lam": "1"}, TypeError, "lam must be"),
        ("boolean event", T, S, X, {"event": True}, TypeError, "event must"),
        ("unknown missing", T, S, X, {"missing": "drop"}, ValueError,
         "missing = 'drop'"),
    ]


class Checks(unittest.TestCase):

    def test_bad_data_is_refused_naming_argument_and_index(self):
        for what, time, status, x, keywords, error, fragment in bad_data():
            for function in (vornak.score, vornak.fit):
                with self.subTest(what, function=function.__name__):
                    with self.assertRaises(error) as raised:
                        function(time, status, x, **keywords)
                    self.assertIn(fragment, str(raised.exception))


class Missing(unittest.TestCase):

    def test_omit_drops_the_rows_and_fits_the_rest(self):
        time, status, x = sample()
        holes = (time.copy(), status.astype(np.float64), x.copy())
        drop = [0, 7, 8, 40, 68]
        for k, i in enumerate(drop):
            holes[k % 3][i] = np.nan
        keep = np.setdiff1d(np.arange(len(time)), drop)
        with self.assertRaisesRegex(ValueError, r"time: row 1 is missing"):
            vornak.fit(*holes)
        got = vornak.fit(*holes, missing="omit")
        want = vornak.fit(time[keep], status[keep], x[keep])
        self.assertEqual(got.dropped, 5)
        self.assertEqual(list(got.dropped_rows), drop)
        self.assertEqual((got.n, got.events), (want.n, want.events))
        self.assertEqual(fields(got), fields(want))


class StatusCodes(unittest.TestCase):

    def test_event_code_and_booleans_give_the_zero_one_fit(self):
        time, status, x = sample()
        want = fields(vornak.fit(time, status, x))
        self.assertEqual(fields(vornak.fit(time, status + 1, x, event=2)),
                         want)
        self.assertEqual(fields(vornak.fit(time, status == 1, x)), want)
        # Code 0 for events, 1 for censoring.
        self.assertEqual(fields(vornak.fit(time, 1 - status, x, event=0)),
                         want)


class Result(unittest.TestCase):

    def test_attributes_float_repr_summary_and_shared_names(self):
        result = vornak.fit(*sample())
        self.assertEqual(float(result), result.coef)
        self.assertEqual(np.float32(result.coef), result.coef)
        self.assertEqual(result.status, "ok")
        self.assertEqual((result.n, result.events, result.dropped),
                         (69, 45, 0))
        self.assertTrue(repr(result).startswith(
            "FitResult(status='ok', coef=0.0545191579, se=0.0225"))
        summary = result.summary("age")
        # A fit by column name carries the column's name.
        named = vornak.fit("time", "status", "age", data=dict(zip(
            ("time", "status", "age"), sample())))
        self.assertEqual((named.name, result.name), ("age", "x"))
        self.assertEqual(named.summary(), summary)
        for text in ("coef    exp(coef)     se(coef)", "\nage     0.0545192",
                     "likelihood ratio test  6.64668 on 1 df",
                     "score test             5.77566 on 1 df",
                     "n 69, events 45, rows dropped 0"):
            self.assertIn(text, summary)
        shared = result.as_dict()
        names = []  # the library's, the tests' members nested
        for name, _, _ in library_record("fit"):
            outer = name.split(".")[0]
            if outer not in names:
                names.append(outer)
        self.assertEqual(list(shared), names + ["groups", "x_mean"])
        self.assertEqual(shared["lr_test"]["df"], 1)
        self.assertIsNone(vornak.fit(*sample(), lam=40).as_dict()["se"])


class Layout(unittest.TestCase):

    def test_records_have_the_librarys_layout(self):
        import vornak._native
        for name in ("fit", "screen_row", "km_step"):
            table = library_record(name)
            dtype = vornak._native.record(name).dtype
            self.assertEqual(dtype.itemsize, table.size, name)
            self.assertEqual(
                [(n, dtype.fields[n][1], dtype.fields[n][0].itemsize)
                 for n in dtype.names], list(table), name)


class PenalisedEstimate(unittest.TestCase):

    def test_zero_exactly_when_lam_reaches_the_score_at_zero(self):
        for time, status, x in (sample(), synthetic(4, 200, 8, 0.5)):
            data = vornak.Data(time, status, x)
            at_zero = np.float32(data.lambda_max)
            self.assertEqual(at_zero, abs(data.score()))
            side = np.sign(data.score())
            for lam in (at_zero, np.nextafter(at_zero, np.float32(np.inf)),
                        10 * at_zero):
                result = data.fit(float(lam))
                self.assertEqual(float(result), 0)
                self.assertTrue(result.zero)
            below = np.nextafter(at_zero, np.float32(0))
            got = float(data.fit(float(below)))
            self.assertEqual(np.sign(got), side)
            self.assertLess(abs(got), 1e-5 * abs(float(data.fit())))

    def test_the_estimate_is_where_the_penalised_score_changes_sign(self):
        data = vornak.Data(*sample())
        for lam in (0.0, 3.0, 40.0):
            got = np.float32(data.fit(lam).coef)
            self.assertGreater(got, 0)
            down = np.nextafter(got, np.float32(0))
            up = np.nextafter(got, np.float32(np.inf))
            here = data.score(float(got), lam)
            below, above = (data.score(float(b), lam) for b in (down, up))
            # (down, got) or (got, up) is the pair where the sign changes.
            self.assertTrue((below > 0 >= here and abs(here) <= abs(below))
                            or (here > 0 >= above and abs(here) < abs(above)))

    def test_path_gives_the_single_fits(self):
        data = vornak.Data(*synthetic(6, 500, 40, 0.2))
        lams = [0.0, 0.2 * data.lambda_max, 0.8 * data.lambda_max,
                2 * data.lambda_max]
        for result, lam in zip(data.path(lams), lams):
            self.assertEqual(fields(result), fields(data.fit(lam)))


class WithoutEstimate(unittest.TestCase):

    def test_monotone_likelihood_is_a_result_with_a_warning(self):
        # The earliest death always has the largest covariate (or, mirrored,
        # the smallest): the score keeps its sign for every beta.
        for sign, towards in ((1, "+infinity"), (-1, "-infinity")):
            x = [sign * v for v in (4.0, 3.0, 2.0, 1.0)]
            with self.assertWarns(vornak.MonotoneLikelihoodWarning) as warned:
                result = vornak.fit([1, 2, 3, 4], [1, 1, 1, 1], x)
            self.assertIn("coef goes to " + towards, str(warned.warning))
            self.assertEqual(result.status, "monotone")
            self.assertEqual(result.direction, sign)
            for value in (result.coef, result.se, result.p, result.loglik,
                          result.lr_test.statistic):
                self.assertTrue(math.isnan(value))
            self.assertFalse(math.isnan(result.score_test.statistic))
            self.assertIn("no finite estimate", result.summary())
            # A penalty above the score's limit gives a finite root.
            with warnings.catch_warnings():
                warnings.simplefilter("error")
                finite = vornak.fit([1, 2, 3, 4], [1, 1, 1, 1], x, 0.5)
            self.assertEqual(np.sign(finite.coef), sign)

    def test_a_covariate_float32_cannot_fit_is_an_error_not_a_result(self):
        # Units of 1e-48 put the estimate beyond float32; a tiny penalty on
        # a separated covariate puts the root where exp(beta x) overflows.
        time, status, age = sample()
        with self.assertRaisesRegex(ValueError, "below float32's precision"):
            vornak.fit(time, status, np.asarray(age, np.float64) * 1e-48)
        with self.assertRaisesRegex(ValueError, "x spans more than float32"):
            vornak.fit([1, 2, 3, 4], [1, 1, 1, 0],
                       [10.02, 10.01, 10.0, -10], 1e-30)
        screen = vornak.screen(time, status, np.column_stack(
            [age, np.asarray(age, np.float64) * 1e-48]))
        self.assertEqual(list(screen["status"]), ["ok", "precision"])

    def test_a_constant_covariate_has_no_variation(self):
        time, status, _ = sample()
        result = vornak.fit(time, status, [0.1] * len(time))
        self.assertEqual(result.status, "no_variation")
        self.assertEqual(float(result), 0)
        self.assertTrue(math.isnan(result.se))


if __name__ == "__main__":
    unittest.main()
