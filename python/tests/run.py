"""Runs the Python tests for CTest: exit 0 when all pass, 1 when one fails,
77 (skipped) with the reason when a module they need is missing. The work
runs under the main guard: worker processes (the Dask tests') import this
module again and must not rerun the suite."""

import importlib.util
import sys
import unittest
from pathlib import Path

SKIPPED = 77


def main():
    if importlib.util.find_spec("numpy") is None:
        print("skipped: numpy is missing (Debian: python3-numpy; "
              "scripts/deps.sh installs it)")
        return SKIPPED
    here = Path(__file__).resolve().parent
    sys.path.insert(0, str(here))
    from reference import MISSING

    suite = unittest.defaultTestLoader.discover(str(here))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if MISSING:
        print(f"skipped in part: {MISSING}")
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
