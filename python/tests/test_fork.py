"""A threaded Data alive across fork(): the child, which has none of the
parent's threads, fits with the parent's bits, frees the data and exits;
so do multiprocessing's forked workers."""

import multiprocessing
import os
import signal
import sys
import time
import unittest

from reference import synthetic

import vornak

# Large enough that each score evaluation is split among the threads.
N = 8000
# A child that has not ended by then hangs; it is killed and the test fails.
PATIENCE = 120


def wait_child(pid):
    """The child's exit code, -signal when a signal ended it, or None when
    it hung (then it is killed)."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


_shared = {}


def _fit_shared(lam):
    return repr(vars(_shared["data"].fit(lam)))


@unittest.skipUnless(hasattr(os, "fork"), "no fork() here")
class Fork(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.columns = synthetic(4, N, N * 100, 0.3)

    def test_child_fits_frees_and_exits(self):
        for threads in (4, 2, None):
            for fit_first in (True, False):
                with self.subTest(threads=threads, fit_first=fit_first):
                    data = vornak.Data(*self.columns, threads=threads)
                    want = repr(vars(data.fit()))
                    sys.stdout.flush()
                    sys.stderr.flush()
                    pid = os.fork()
                    if pid == 0:
                        code = 0
                        try:
                            if fit_first and repr(vars(data.fit())) != want:
                                code = 3
                            del data
                        except BaseException:
                            code = 2
                        os._exit(code)
                    self.assertEqual(wait_child(pid), 0)
                    self.assertEqual(repr(vars(data.fit())), want)

    def test_multiprocessing_fork_workers(self):
        _shared["data"] = vornak.Data(*self.columns, threads=3)
        try:
            lams = [0.0, 0.5, 2.0]
            want = [_fit_shared(lam) for lam in lams]
            context = multiprocessing.get_context("fork")
            with context.Pool(2) as pool:
                got = pool.map_async(_fit_shared, lams).get(PATIENCE)
            self.assertEqual(got, want)
        finally:
            del _shared["data"]


if __name__ == "__main__":
    unittest.main()
