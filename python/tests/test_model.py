"""score() and fit() on raw data: ordering, checks, the penalised estimate's
threshold and the case without a finite estimate."""

import unittest

import numpy as np

from reference import sample, synthetic

import vornak


class Ordering(unittest.TestCase):

    def test_shuffled_input_gives_the_ordered_score(self):
        time, status, x = synthetic(3, 300, 20, 0.4)
        order = np.lexsort((1 - status, time))
        ordered = (time[order], status[order], x[order])
        for beta in (-0.7, 0.0, 0.4):
            self.assertEqual(vornak.score(time, status, x, beta),
                             vornak.score(*ordered, beta))

    def test_events_come_before_censored_at_equal_times(self):
        # In this order the event opens a group whose risk set holds the
        # censored observation too: 1 - 1 * (1 + 0) / 2.
        self.assertEqual(vornak.score([1, 1], [0, 1], [0, 1]), 0.5)
        # 1 - (1 + 0 + 5) / 3, then 5 - 5 / 1.
        self.assertEqual(vornak.score([2, 1, 1], [1, 0, 1], [5, 0, 1]), -1.0)

    def test_ties_are_the_float32_times(self):
        # 1 + 1e-9 and 1 are one float32 time, so the event comes first.
        self.assertEqual(vornak.score([1.0, 1 + 1e-9], [0, 1], [0, 1]), 0.5)

    def test_the_wrappers_agree_with_score(self):
        time, status, x = sample()
        order = np.lexsort((1 - status, time))
        t = time[order].astype(np.float32)
        s = status[order].astype(np.int32)
        xs = x[order].astype(np.float32)
        istart, nevent, _ = vornak.initcx(t, s)
        sxe = vornak.calcsx(xs, istart, s)
        got = vornak.calcsc(0.05, 2.0, xs, sxe, istart, nevent)[0]
        self.assertEqual(vornak.score(time, status, x, 0.05, 2.0), got)


def bad_data():
    """(what, time, status, x, keywords, exception, message fragment)."""
    t, s, x = [1.0, 2.0, 3.0], [1, 0, 1], [0.5, 1.5, 2.5]
    return [
        ("NaN time", [1, float("nan"), 3], s, x, {}, ValueError,
         "time[1] is nan"),
        ("infinite x", t, s, [0, float("inf"), 1], {}, ValueError,
         "x[1] is inf"),
        ("x past float32", t, s, [0, 1e39, 1], {}, ValueError,
         "overflows float32"),
        ("status 2", t, [1, 2, 0], x, {}, ValueError, "status[1] is 2"),
        ("status 0.5", t, [1, 0.5, 0], x, {}, ValueError, "status[1]"),
        ("no events", t, [0, 0, 0], x, {}, ValueError, "no events"),
        ("empty", [], [], [], {}, ValueError, "no observations"),
        ("ragged", t, s[:2], x, {}, ValueError, "equal lengths"),
        ("2-D x", t, s, [x], {}, ValueError, "1-D"),
        ("text time", ["1", "2", "3"], s, x, {}, TypeError, "numeric"),
        ("NaN beta", t, s, x, {"beta": float("nan")}, ValueError, "beta"),
        ("negative lam", t, s, x, {"lam": -1.0}, ValueError, "lam"),
        ("text lam", t, s, x, {"lam": "1"}, TypeError, "lam"),
    ]


class Checks(unittest.TestCase):

    def test_bad_data_is_refused_by_score_and_fit(self):
        for what, time, status, x, keywords, error, fragment in bad_data():
            for function in (vornak.score, vornak.fit):
                if function is vornak.fit and "beta" in keywords:
                    continue
                with self.subTest(what, function=function.__name__):
                    with self.assertRaises(error) as raised:
                        function(time, status, x, **keywords)
                    self.assertIn(fragment, str(raised.exception))


class PenalisedEstimate(unittest.TestCase):

    def test_zero_exactly_when_lam_reaches_the_score_at_zero(self):
        for time, status, x in (sample(), synthetic(4, 200, 8, 0.5)):
            at_zero = np.float32(abs(vornak.score(time, status, x)))
            side = np.sign(vornak.score(time, status, x))
            for lam in (at_zero, np.nextafter(at_zero, np.float32(np.inf)),
                        10 * at_zero):
                self.assertEqual(vornak.fit(time, status, x, float(lam)), 0)
            below = np.nextafter(at_zero, np.float32(0))
            got = vornak.fit(time, status, x, float(below))
            self.assertEqual(np.sign(got), side)
            self.assertLess(abs(got), 1e-5 * abs(vornak.fit(time, status, x)))

    def test_the_estimate_is_where_the_penalised_score_changes_sign(self):
        # The covariate has mean 0, so centring leaves it as it is and the
        # score on it is the very function fit() brackets.
        time, status, age = sample()
        x = np.arange(len(time)) - (len(time) - 1) / 2
        for lam in (0.0, 3.0):
            got = np.float32(vornak.fit(time, status, x, lam))
            self.assertNotEqual(got, 0)
            near = vornak.score(time, status, x, float(got), lam)
            sides = {np.sign(vornak.score(time, status, x, float(b), lam))
                     for b in (np.nextafter(got, np.float32(-np.inf)),
                               np.nextafter(got, np.float32(np.inf)))}
            self.assertTrue(near == 0 or -np.sign(near) in sides)

    def test_a_constant_covariate_gives_zero(self):
        time, status, _ = sample()
        self.assertEqual(vornak.fit(time, status, [0.1] * len(time)), 0)

    def test_no_finite_estimate_under_separation(self):
        # The earliest death always has the largest covariate: the score
        # stays positive for every beta.
        time, status, x = [1, 2, 3, 4], [1, 1, 1, 1], [4.0, 3.0, 2.0, 1.0]
        with self.assertRaisesRegex(ValueError, "no finite estimate"):
            vornak.fit(time, status, x)
        # A penalty above the score's limit gives a finite root.
        self.assertGreater(vornak.fit(time, status, x, 0.5), 0)


if __name__ == "__main__":
    unittest.main()
