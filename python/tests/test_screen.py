"""screen(): every row is fit() of its column alone, bit for bit, for any
thread count and any layout of X; column statuses; bad input; progress and
cancelling; fit(threads=)."""

import math
import os
import signal
import subprocess
import sys
import unittest
import warnings
from pathlib import Path
from time import sleep

import numpy as np

from reference import MISSING, PHReg, library_record, synthetic

import vornak

try:
    from statsmodels.stats.multitest import multipletests
except ImportError:
    multipletests = None

DOUBLES = ("coef", "exp_coef", "se", "z", "p", "lower95", "upper95",
           "exp_lower95", "exp_upper95", "loglik0", "loglik", "lam", "score",
           "score0", "information", "x_mean")
COUNTS = ("n", "events", "dropped", "groups", "direction", "calls")


def kinds(time, status, x):
    """Columns of every kind: effects, binary, ties, a constant, missing
    values, an infinite one, a separated one, one that hides every event
    when its missing rows go, a large offset."""
    rng = np.random.default_rng(5)
    n = len(time)
    hide = np.where(status == 1, np.nan, x)
    infinite = x.copy()
    infinite[7] = np.inf
    missing = x.copy()
    missing[[2, 9]] = np.nan
    return np.column_stack([
        x, rng.integers(0, 2, n), np.round(x), rng.normal(size=n) - x,
        np.full(n, 2.5), missing, infinite, status.astype(float), hide,
        x + 1e7])


def bits(values):
    return np.asarray(values, np.float64).view(np.uint64)


def same_table(test, a, b):
    test.assertEqual(list(a), list(b))
    for key in a:
        if np.asarray(a[key]).dtype.kind == "f":
            np.testing.assert_array_equal(bits(a[key]), bits(b[key]), key)
        else:
            np.testing.assert_array_equal(a[key], b[key], key)


class ScreenRows(unittest.TestCase):

    def setUp(self):
        self.time, self.status, x = synthetic(2, 400, 30, 0.3)
        self.X = kinds(self.time, self.status, x)

    def test_each_row_is_the_fit_of_its_column_alone(self):
        for missing in ("fail", "omit"):
            for lam in (0.0, 2.0):
                table = vornak.screen(self.time, self.status, self.X, lam,
                                      missing=missing)
                for j in range(self.X.shape[1]):
                    with self.subTest(missing=missing, lam=lam, column=j):
                        self.check_row(table, j, lam, missing)

    def check_row(self, table, j, lam, missing):
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore",
                                      vornak.MonotoneLikelihoodWarning)
                fit = vornak.fit(self.time, self.status, self.X[:, j], lam,
                                 missing=missing)
        except ValueError as error:
            self.assertIn(table["status"][j],
                          ("non_finite", "missing", "no_events"))
            self.assertTrue(math.isnan(table["coef"][j]))
            if table["row"][j] > 0:
                self.assertIn(f"x: row {table['row'][j]} is", str(error))
            return
        want = "dropped" if fit.dropped and fit.status == "ok" else fit.status
        self.assertEqual(table["status"][j], want)
        for name in DOUBLES:
            self.assertEqual(bits(table[name][j]), bits(getattr(fit, name)),
                             name)
        for name in ("score_test", "lr_test"):
            for part in ("statistic", "df", "p"):
                self.assertEqual(bits(table[f"{name}.{part}"][j]),
                                 bits(getattr(getattr(fit, name), part)))
        for name in COUNTS:
            self.assertEqual(table[name][j], getattr(fit, name), name)

    @unittest.skipIf(PHReg is None, MISSING)
    def test_adjusted_p_values_match_multipletests(self):
        """Over the columns with a p (those without are NaN and not
        counted), to 1e-14 relative."""
        noise = np.random.default_rng(8).normal(size=(len(self.time), 30))
        X = np.column_stack([self.X, noise, self.X[:, :1] + noise[:, :3]])
        table = vornak.screen(self.time, self.status, X)
        p = table["p"]
        kept = ~np.isnan(p)
        self.assertEqual((~kept).sum(), 5)  # constant, monotone, 3 unfitted
        for name, theirs in (("p_bonferroni", "bonferroni"),
                             ("p_bh", "fdr_bh")):
            self.assertTrue(np.isnan(table[name][~kept]).all())
            np.testing.assert_allclose(
                table[name][kept], multipletests(p[kept], method=theirs)[1],
                rtol=1e-14, atol=0, err_msg=name)

    def test_a_score_test_screen_has_the_full_screens_bits(self):
        """fit=False: the fields defined without an estimate, each with the
        bits of the full screen's (a monotone column's too), and p adjusted
        over the score tests; threads and float32 change nothing."""
        for missing, lam, threads in (("fail", 0.0, 1), ("omit", 2.0, 3)):
            with self.subTest(missing=missing, lam=lam):
                full = vornak.screen(self.time, self.status, self.X, lam,
                                     missing=missing)
                tests = vornak.screen(self.time, self.status, self.X, lam,
                                      threads, missing=missing, fit=False)
                self.assertEqual(tuple(tests),
                                 vornak._results.score_test_fields())
                self.assertEqual(
                    set(full) - set(tests),
                    {"coef", "exp_coef", "se", "z", "p", "lower95",
                     "upper95", "exp_lower95", "exp_upper95", "loglik",
                     "lr_test.statistic", "lr_test.df", "lr_test.p",
                     "score", "information", "direction", "calls"})
                full["status"][full["status"] == "monotone"] = "ok"
                for name in tests:
                    if name in ("p_bonferroni", "p_bh"):
                        want = vornak.p_adjust(full["score_test.p"],
                                               name[2:])
                    else:
                        want = full[name]
                    if want.dtype.kind == "f":
                        want, got = bits(want), bits(tests[name])
                    else:
                        got = tests[name]
                    np.testing.assert_array_equal(got, want, name)
        single = vornak.screen(self.time, self.status,
                               self.X.astype(np.float32), fit=False)
        fits = vornak.screen(self.time, self.status,
                             self.X.astype(np.float32))
        np.testing.assert_array_equal(bits(single["score0"]),
                                      bits(fits["score0"]))
        with self.assertRaisesRegex(TypeError, "fit must be True or False"):
            vornak.screen(self.time, self.status, self.X, fit="no")

    def test_fields_in_order_are_the_librarys(self):
        table = vornak.screen(self.time, self.status, self.X)
        self.assertEqual(list(table),
                         ["x"] + [name for name, _, _ in
                                  library_record("screen_row")])

    def test_statuses(self):
        omit = vornak.screen(self.time, self.status, self.X, missing="omit")
        fail = vornak.screen(self.time, self.status, self.X)
        self.assertEqual(list(fail["status"]),
                         ["ok"] * 4 + ["no_variation", "missing",
                                       "non_finite", "monotone", "missing",
                                       "ok"])
        self.assertEqual(omit["status"][5], "dropped")
        self.assertEqual(omit["dropped"][5], 2)
        self.assertEqual(omit["status"][8], "no_events")
        self.assertEqual(fail["row"][5], 3)
        self.assertEqual(fail["row"][6], 8)
        self.assertEqual(fail["row"][0], 0)

    def test_thread_counts_and_layouts_give_the_same_bits(self):
        want = vornak.screen(self.time, self.status, self.X, threads=1)
        wide = np.full((self.X.shape[0], 2 * self.X.shape[1]), np.nan)
        wide[:, ::2] = self.X
        for threads in (2, 3, 7, 16, None):
            same_table(self, vornak.screen(self.time, self.status, self.X,
                                           threads=threads), want)
        for layout in (np.asfortranarray(self.X), wide[:, ::2],
                       self.X.tolist()):
            same_table(self, vornak.screen(self.time, self.status, layout),
                       want)

    def test_float32_matrix_matches_float32_fits(self):
        X = self.X[:, :4].astype(np.float32)
        table = vornak.screen(self.time, self.status, X)
        for j in range(4):
            self.assertEqual(bits(table["coef"][j]),
                             bits(vornak.fit(self.time, self.status,
                                             X[:, j]).coef))

    def test_dataframe_gives_a_dataframe_indexed_by_the_names(self):
        import pandas as pd
        names = [f"g{j}" for j in range(self.X.shape[1])]
        frame = pd.DataFrame(self.X, columns=names)
        got = vornak.screen(self.time, self.status, frame)
        self.assertIsInstance(got, pd.DataFrame)
        self.assertEqual(list(got.index), names)
        self.assertEqual(got.index.name, "x")
        want = vornak.screen(self.time, self.status, self.X)
        for key in want:
            if key != "x":
                np.testing.assert_array_equal(got[key].to_numpy(), want[key])


class ScreenInput(unittest.TestCase):

    def test_bad_input_raises_and_names_it(self):
        time, status, x = synthetic(4, 50, 10, 0.3)
        X = np.column_stack([x, -x])
        nan_time = time.copy()
        nan_time[3] = np.nan
        nan_status = status.astype(float)
        nan_status[4] = np.nan
        cases = [
            ((time, status, x), ValueError, "matrix"),
            ((time, status, X[:-1]), ValueError, "49 rows"),
            ((time, status, X.astype(str)), TypeError, "numeric"),
            ((time, status, X[:, :0]), ValueError, "p = 0"),
            ((nan_time, status, X), ValueError, "time: row 4 is missing"),
            ((time, nan_status, X), ValueError, "status: row 5 is missing"),
            ((time[:-1], status, X), ValueError, "equal lengths"),
        ]
        for args, error, says in cases:
            with self.subTest(says=says):
                with self.assertRaisesRegex(error, says.replace("[", r"\[")):
                    vornak.screen(*args)
        with self.assertRaisesRegex(ValueError, "threads = -1"):
            vornak.screen(time, status, X, threads=-1)
        with self.assertRaisesRegex(ValueError, "lam is -1"):
            vornak.screen(time, status, X, lam=-1.0)

    def test_unaligned_arrays_give_the_aligned_bits(self):
        """Arrays out of a byte buffer (as unpickled on a Dask worker) may
        start at any address; the library must only see aligned copies."""
        time, status, x = synthetic(4, 120, 15, 0.3)
        X = np.column_stack([x, x * x])

        def unaligned(a):
            raw = np.zeros(a.nbytes + 1, np.uint8)
            order = "F" if a.ndim == 2 and a.flags.f_contiguous else "C"
            out = raw[1:].view(a.dtype).reshape(a.shape, order=order)
            out[...] = a
            self.assertFalse(out.flags.aligned)
            return out

        odd = [unaligned(a) for a in (time, status.astype(np.int32))]
        for layout in (np.asfortranarray(X), np.ascontiguousarray(X)):
            same_table(self, vornak.screen(*odd, unaligned(layout)),
                       vornak.screen(time, status, X))
        got = vornak.fit(odd[0], odd[1], unaligned(x))
        want = vornak.fit(time, status, x)
        self.assertEqual(bits(got.coef), bits(want.coef))
        p = np.linspace(0.01, 0.99, 37)
        np.testing.assert_array_equal(
            bits(vornak.p_adjust(unaligned(p), method="bh")),
            bits(vornak.p_adjust(p, method="bh")))

    def test_progress_counts_up_and_can_cancel(self):
        time, status, x = synthetic(4, 300, 30, 0.3)
        X = np.tile(x[:, None], (1, 50)) + np.arange(50)
        seen = []
        vornak.screen(time, status, X, progress=lambda d, p: seen.append(
            (d, p)))
        self.assertEqual(seen[-1], (50, 50))
        self.assertEqual(seen, sorted(seen))
        with self.assertRaises(KeyboardInterrupt):
            vornak.screen(time, status, X, progress=lambda d, p: True)

        def interrupt(done, total):
            raise KeyboardInterrupt

        with self.assertRaises(KeyboardInterrupt):
            vornak.screen(time, status, X, progress=interrupt)

    def test_ctrl_c_in_a_process_stops_its_screen_cleanly(self):
        # A real SIGINT while the library screens a long matrix (one column
        # seen p times, which costs no memory): a plain KeyboardInterrupt
        # at once, with nothing printed as ignored in the callback.
        child = subprocess.Popen(
            [sys.executable, "-c", INTERRUPTED], stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, env=dict(
                os.environ, PYTHONPATH=os.pathsep.join(
                    [str(Path(vornak.__file__).parents[1]),
                     os.environ.get("PYTHONPATH", "")])))
        try:
            self.assertEqual(child.stdout.readline(), "screening\n")
            sleep(0.2)  # into the library's work, past the callback
            child.send_signal(signal.SIGINT)
            out, err = child.communicate(timeout=120)
        finally:
            child.kill()
            child.wait()
        self.assertEqual(err, "")
        self.assertEqual(child.returncode, 0)
        done, p = map(int, out.split()[1:])
        self.assertTrue(out.startswith("KeyboardInterrupt"), out)
        self.assertLess(done, p)


INTERRUPTED = """
import numpy as np, vornak
rng = np.random.default_rng(1)
n, p = 4000, 100000
seen = []
def progress(done, total):
    if not seen:
        print("screening", flush=True)
    seen.append(done)
X = np.broadcast_to(rng.normal(size=(n, 1)), (n, p))
try:
    vornak.screen(rng.random(n), np.ones(n), X, threads=1, progress=progress)
    print("finished")
except KeyboardInterrupt:
    print("KeyboardInterrupt", seen[-1], p)
"""


class FitThreads(unittest.TestCase):

    def test_one_large_fit_on_many_threads_has_the_bits_of_one(self):
        time, status, x = synthetic(6, 20000, 10**6, 0.3)
        one = vornak.fit(time, status, x, threads=1)
        for threads in (4, None):
            many = vornak.fit(time, status, x, threads=threads)
            for name in DOUBLES:
                self.assertEqual(bits(getattr(many, name)),
                                 bits(getattr(one, name)), name)
        with self.assertRaisesRegex(ValueError, "threads = -2"):
            vornak.fit(time, status, x, threads=-2)

    def test_a_thread_count_too_large_to_mean_anything_is_named(self):
        # n = 8000 is split among threads: a count that was not refused
        # tried to start that many.
        time, status, x = synthetic(6, 8000, 10**6, 0.3)
        X = np.column_stack([x, x[::-1]])
        calls = {"fit": lambda t: vornak.fit(time, status, x, threads=t),
                 "Data": lambda t: vornak.Data(time, status, x, threads=t),
                 "screen": lambda t: vornak.screen(time, status, X,
                                                   threads=t)}
        for threads, says in ((65537, "threads is 65537"),
                              (2**31 - 1, "threads is 2147483647"),
                              (2**40, f"threads = {2**40}")):
            for name, call in calls.items():
                with self.subTest(call=name, threads=threads):
                    with self.assertRaises(ValueError) as caught:
                        call(threads)
                    self.assertIn(says, str(caught.exception))
                    self.assertNotIn("options.", str(caught.exception))
        one = vornak.fit(time, status, x, threads=1)
        self.assertEqual(bits(vornak.fit(time, status, x, threads=65536).coef),
                         bits(one.coef))


if __name__ == "__main__":
    unittest.main()
