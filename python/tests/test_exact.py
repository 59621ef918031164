"""The library's bits on the cases of exact_oracle.py, which derives them
apart from the library's code, and the cases' strength: each reordering the
contract rules out changes the oracle's bits on at least one case."""

import importlib
import unittest

importlib.import_module("reference")  # puts this tree's package on the path
import numpy as np

import exact_oracle as oracle
import vornak


def bits(values):
    return np.asarray(values, np.float32).view(np.uint32).tolist()


class LibraryMatchesTheOracle(unittest.TestCase):

    def test_covariate_sums(self):
        for x, istart, status in oracle.SX_CASES:
            got = vornak.calcsx(np.array(x, np.float32),
                                np.array(istart, np.int32),
                                np.array(status, np.int32))
            self.assertEqual(bits(got), bits(oracle.calcsx(x, istart, status)))

    def test_risk_sums_and_score(self):
        for beta, lam, x, sxe, istart, nevent in oracle.SC_CASES:
            score, s1, s0 = vornak.calcsc(
                float(beta), float(lam), np.array(x, np.float32),
                np.array(sxe, np.float32), np.array(istart, np.int32),
                np.array(nevent, np.int32))
            want = oracle.calcsc(beta, lam, x, sxe, istart, nevent)
            self.assertEqual(bits([score]), bits([want[0]]))
            self.assertEqual(bits(s1), bits(want[1]))
            self.assertEqual(bits(s0), bits(want[2]))


class EveryReorderingChangesTheBits(unittest.TestCase):

    def test_covariate_sums(self):
        for variant in oracle.CALCSX_VARIANTS:
            with self.subTest(variant):
                self.assertTrue(any(
                    bits(oracle.calcsx(x, i, s)) !=
                    bits(oracle.calcsx(x, i, s, variant))
                    for x, i, s in oracle.SX_CASES))

    def test_risk_sums_and_score(self):
        variants = ([("risk", v) for v in oracle.RISK_VARIANTS] +
                    [("score", v) for v in oracle.SCORE_VARIANTS])
        for part, variant in variants:
            with self.subTest(variant):
                changed = False
                for case in oracle.SC_CASES:
                    want = oracle.calcsc(*case)
                    got = oracle.calcsc(*case, **{part: variant})
                    changed |= any(bits(np.atleast_1d(a)) !=
                                   bits(np.atleast_1d(b))
                                   for a, b in zip(want, got))
                self.assertTrue(changed)


if __name__ == "__main__":
    unittest.main()
