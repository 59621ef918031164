"""The thin wrappers: the routines' results through ctypes, and the checks
that keep the library from being handed the wrong memory."""

import importlib
import unittest

importlib.import_module("reference")  # puts this tree's package on the path
import numpy as np

import vornak

# Times 1, 2, 2, 3; indicators 1, 1, 1, 0; covariate 1, 2, 3, 4.
TIME = np.array([1, 2, 2, 3], np.float32)
STATUS = np.array([1, 1, 1, 0], np.int32)
X = np.array([1, 2, 3, 4], np.float32)
ISTART = np.array([1, 2], np.int32)
NEVENT = np.array([1, 2], np.int32)
SXE = np.array([1, 5], np.float32)


def assert_bits(test, got, want, dtype):
    want = np.asarray(want, dtype)
    test.assertEqual(got.dtype, want.dtype)
    test.assertEqual(got.tobytes(), want.tobytes())


class Results(unittest.TestCase):

    def test_walkthrough(self):
        istart, nevent, gtime = vornak.initcx(TIME, STATUS)
        assert_bits(self, istart, [1, 2], np.int32)
        assert_bits(self, nevent, [1, 2], np.int32)
        assert_bits(self, gtime, [1, 2], np.float32)
        assert_bits(self, vornak.calcdd(istart, STATUS), [1, 2], np.int32)
        assert_bits(self, vornak.calcsx(X, istart, STATUS), [1, 5],
                    np.float32)
        score, s1, s0 = vornak.calcsc(0.0, 7.0, X, SXE, istart, nevent)
        self.assertIsInstance(score, np.float32)
        self.assertEqual(score, -2.5)
        assert_bits(self, s1, [10, 9], np.float32)
        assert_bits(self, s0, [4, 3], np.float32)
        for beta, lam, want, want_s0 in [
                (0.5, 0.5, -4.22489, [16.23775, 14.58903]),
                (-0.5, 0.5, -0.7751102, [1.332876, 0.7263449])]:
            score, _, s0 = vornak.calcsc(beta, lam, X, SXE, istart, nevent)
            np.testing.assert_allclose(score, want, rtol=1e-6)
            np.testing.assert_allclose(s0, want_s0, rtol=1e-6)

    def test_explicit_counts_use_a_prefix(self):
        # n = 3 drops the censored observation; ngroup = 1 the second group.
        score, s1, s0 = vornak.calcsc(0.0, 0.0, X, SXE, ISTART, NEVENT, n=3,
                                      ngroup=1)
        self.assertEqual((score, len(s0)), (1 - 6 / 3, 1))
        assert_bits(self, s1, [6], np.float32)
        assert_bits(self, vornak.calcsx(X, ISTART, STATUS, n=3), [1, 5],
                    np.float32)
        assert_bits(self, vornak.calcdd(ISTART, STATUS, ngroup=1), [3],
                    np.int32)

    def test_no_event_gives_no_group(self):
        for time, status in [(TIME, np.zeros(4, np.int32)),
                             (TIME[:0], STATUS[:0])]:
            istart, nevent, gtime = vornak.initcx(time, status)
            self.assertEqual((len(istart), len(nevent), len(gtime)),
                             (0, 0, 0))


def wrong_calls():
    """(what, call, exception, fragment of the message)."""
    f64, i64 = X.astype(np.float64), STATUS.astype(np.int64)
    strided = np.repeat(X, 2)[::2]
    swapped = X.astype(">f4")
    return [
        ("float64 time", lambda: vornak.initcx(f64, STATUS), TypeError,
         "float32"),
        ("int64 status", lambda: vornak.initcx(TIME, i64), TypeError,
         "int32"),
        ("list", lambda: vornak.initcx(list(TIME), STATUS), TypeError,
         "numpy array"),
        ("swapped bytes", lambda: vornak.calcsx(swapped, ISTART, STATUS),
         TypeError, ">f4"),
        ("float32 nevent",
         lambda: vornak.calcsc(0, 0, X, SXE, ISTART, SXE), TypeError,
         "nevent"),
        ("float32 istart", lambda: vornak.calcdd(SXE, STATUS), TypeError,
         "istart"),
        ("strided x", lambda: vornak.calcsx(strided, ISTART, STATUS),
         ValueError, "contiguous"),
        ("2-D time", lambda: vornak.initcx(TIME.reshape(2, 2), STATUS),
         ValueError, "1-D"),
        ("short status", lambda: vornak.initcx(TIME, STATUS[:3]),
         ValueError, "n = 4"),
        ("n past x", lambda: vornak.calcsc(0, 0, X, SXE, ISTART, NEVENT, n=5),
         ValueError, "0..4"),
        ("negative n", lambda: vornak.calcsx(X, ISTART, STATUS, n=-1),
         ValueError, "0..4"),
        ("n beyond int32",
         lambda: vornak.calcsx(X, ISTART, STATUS, n=2**31), ValueError,
         "int32"),
        ("float n", lambda: vornak.calcdd(ISTART, STATUS, n=4.0), TypeError,
         "integer"),
        ("ngroup past istart",
         lambda: vornak.calcdd(ISTART, STATUS, ngroup=3), ValueError,
         "ngroup = 3"),
        ("short sxe", lambda: vornak.calcsc(0, 0, X, SXE[:1], ISTART, NEVENT),
         ValueError, "sxe"),
        ("short nevent",
         lambda: vornak.calcsc(0, 0, X, SXE, ISTART, NEVENT[:1]), ValueError,
         "nevent"),
        ("istart 0, calcdd",
         lambda: vornak.calcdd(np.array([0, 2], np.int32), STATUS),
         ValueError, "istart[0] = 0"),
        ("istart 0, calcsx",
         lambda: vornak.calcsx(X, np.array([0, 2], np.int32), STATUS),
         ValueError, "istart[0] = 0"),
        ("istart 0, calcsc (would read x[-1])",
         lambda: vornak.calcsc(0.5, 0, X, SXE, np.array([0, 2], np.int32),
                               NEVENT), ValueError, "istart[0] = 0"),
        ("negative start of an empty range",
         lambda: vornak.calcdd(np.array([-5, -5, 1], np.int32), STATUS),
         ValueError, "istart[0] = -5"),
        ("range past n",
         lambda: vornak.calcdd(np.array([1, 9], np.int32), STATUS),
         ValueError, "istart[1] = 9: group starts must lie in 1..5"),
        ("risk set past n + 1",
         lambda: vornak.calcsc(0, 0, X, SXE, np.array([1, 6], np.int32),
                               NEVENT), ValueError, "istart[1] = 6"),
        ("start past a shortened n",
         lambda: vornak.calcsx(X, np.array([1, 4], np.int32), STATUS, n=2),
         ValueError, "istart[1] = 4"),
        ("risk set before 1",
         lambda: vornak.calcsc(0, 0, X, SXE, np.array([1, -3], np.int32),
                               NEVENT), ValueError, "istart[1] = -3"),
        ("smallest int32 start",
         lambda: vornak.calcsc(0, 0, X, SXE,
                               np.array([1, -2**31], np.int32), NEVENT),
         ValueError, "istart[1] = -2147483648"),
        ("string beta",
         lambda: vornak.calcsc("1", 0, X, SXE, ISTART, NEVENT), TypeError,
         "beta"),
    ]


class Checks(unittest.TestCase):

    def test_wrong_arguments_are_refused(self):
        for what, call, error, fragment in wrong_calls():
            with self.subTest(what):
                with self.assertRaises(error) as raised:
                    call()
                self.assertIn(fragment, str(raised.exception))

    def test_empty_groups_past_n_are_allowed(self):
        # A last group starting past n, and an empty range, read nothing.
        istart = np.array([1, 1, 5], np.int32)
        assert_bits(self, vornak.calcdd(istart, STATUS), [0, 3, 0], np.int32)
        score, s1, s0 = vornak.calcsc(0, 0, X, np.zeros(3, np.float32),
                                      istart, np.ones(3, np.int32))
        self.assertTrue(np.isnan(score))
        assert_bits(self, s0, [4, 4, 0], np.float32)


if __name__ == "__main__":
    unittest.main()
