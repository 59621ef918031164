"""vornak.dask.screen() on a local cluster of two worker processes: the
local screen's bits for a numpy array, a Dask array and a DataFrame.
Skipped without dask and distributed (Debian: python3-dask,
python3-distributed)."""

import logging
import os
import signal
import threading
import unittest
import warnings
from time import sleep

import numpy as np

from reference import synthetic

import vornak

try:
    import dask.array as da
    import distributed
    import pandas as pd
    import vornak.dask
except ImportError as error:  # reported by the skip
    distributed = None
    MISSING = f"{error.name} is missing"


def bits(values):
    return np.asarray(values, np.float64).view(np.uint64)


class Cluster(unittest.TestCase):
    """A local cluster of two worker processes for the class's tests."""

    @classmethod
    def setUpClass(cls):
        # Workers are new processes: they find the package and the
        # libraries as this process does.
        root = os.path.dirname(os.path.dirname(vornak.__file__))
        os.environ["PYTHONPATH"] = os.pathsep.join(
            [root, os.environ.get("PYTHONPATH", "")])
        cls.cluster = distributed.LocalCluster(
            n_workers=2, threads_per_worker=2, processes=True,
            dashboard_address=None)
        cls.client = distributed.Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def same(self, got, want):
        self.assertEqual(list(got), list(want))
        for key in want:
            a, b = np.asarray(got[key]), np.asarray(want[key])
            if a.dtype.kind == "f":
                np.testing.assert_array_equal(bits(a), bits(b), key)
            else:
                np.testing.assert_array_equal(a, b, key)


@unittest.skipIf(distributed is None, "dask/distributed missing")
class DaskScreen(Cluster):

    def setUp(self):
        self.time, self.status, x = synthetic(8, 500, 40, 0.3)
        rng = np.random.default_rng(3)
        self.X = rng.normal(size=(500, 37)) + x[:, None]
        self.X[4, 5] = np.nan
        self.X[:, 6] = 1.0
        self.want = vornak.screen(self.time, self.status, self.X,
                                  missing="omit")

    def test_numpy_and_dask_arrays_give_the_local_bits(self):
        persisted = self.client.persist(da.from_array(self.X,
                                                      chunks=(500, 10)))
        for X, blocks in ((self.X, None), (self.X, 5),
                          (da.from_array(self.X, chunks=(100, 8)), 6),
                          (da.from_array(self.X, chunks=(100, 8)), None),
                          (persisted, None)):  # its own blocks
            with self.subTest(type=type(X).__name__, blocks=blocks):
                got = vornak.dask.screen(self.time, self.status, X,
                                         client=self.client,
                                         missing="omit",
                                         block_columns=blocks)
                self.same(got, self.want)

    def test_a_score_test_screen_gives_the_local_bits(self):
        want = vornak.screen(self.time, self.status, self.X, missing="omit",
                             fit=False)
        got = vornak.dask.screen(self.time, self.status, self.X,
                                 client=self.client, missing="omit",
                                 block_columns=5, fit=False)
        self.same(got, want)

    def test_a_stratified_screen_gives_the_local_bits(self):
        strata = np.array(["b", "a", "c"])[np.arange(500) % 3]
        want = vornak.screen(self.time, self.status, self.X, missing="omit",
                             strata=strata)
        for X in (self.X, da.from_array(self.X, chunks=(100, 8))):
            with self.subTest(type=type(X).__name__):
                got = vornak.dask.screen(self.time, self.status, X,
                                         client=self.client, missing="omit",
                                         block_columns=6, strata=strata)
                self.same(got, want)
        self.assertTrue((np.asarray(want["strata"]) == 3).all())

    def test_dataframe_and_the_current_client(self):
        names = [f"c{j}" for j in range(self.X.shape[1])]
        frame = pd.DataFrame(self.X, columns=names)
        local = vornak.screen(self.time, self.status, frame, missing="omit")
        got = vornak.dask.screen(self.time, self.status, frame,
                                 missing="omit")  # the current client
        self.assertEqual(list(got.index), names)
        self.same({k: got[k] for k in got}, {k: local[k] for k in local})

    def test_large_blocks_travel_outside_the_task_graph(self):
        rng = np.random.default_rng(4)
        X = rng.normal(size=(len(self.time), 2400))  # blocks of 2.4 MB
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = vornak.dask.screen(self.time, self.status, X,
                                     client=self.client, block_columns=600)
        self.assertEqual([str(w.message) for w in caught
                          if "Large object" in str(w.message)], [])
        self.same(got, vornak.screen(self.time, self.status, X))

    def test_bad_input_fails_before_any_work(self):
        with self.assertRaisesRegex(ValueError, "499 rows"):
            vornak.dask.screen(self.time, self.status, self.X[:-1],
                               client=self.client)
        with self.assertRaisesRegex(ValueError, "block_columns = 0"):
            vornak.dask.screen(self.time, self.status, self.X,
                               client=self.client, block_columns=0)


@unittest.skipIf(distributed is None, "dask/distributed missing")
class DaskWorkersKilled(Cluster):
    """On a cluster of its own: the workers it kills leave addresses
    behind that other tests' clients would wait on."""

    def test_killing_every_worker_mid_screen_gives_the_same_bits(self):
        rng = np.random.default_rng(5)
        time, status, _ = synthetic(9, 5000, 60, 0.3)
        X = rng.normal(size=(5000, 1000))  # about a second of work a core
        want = vornak.screen(time, status, X)
        out = {}

        def run():
            try:
                out["got"] = vornak.dask.screen(
                    time, status, X, client=self.client, block_columns=25)
            except BaseException as error:
                out["error"] = error

        quiet = logging.getLogger("distributed")  # the deaths it reports
        level = quiet.level
        quiet.setLevel(logging.CRITICAL)
        self.addCleanup(quiet.setLevel, level)
        screening = threading.Thread(target=run)
        screening.start()
        while screening.is_alive() and \
                not any(self.client.processing().values()):
            sleep(0.01)
        self.assertTrue(screening.is_alive(), "the screen ended too soon")
        for pid in self.client.run(os.getpid).values():
            os.kill(pid, signal.SIGKILL)  # the nannies start them again
        screening.join()
        self.assertNotIn("error", out)
        self.same(out["got"], want)


if __name__ == "__main__":
    unittest.main()
