"""Runs the Python tests for CTest: exit 0 when all pass, 1 when one fails,
77 (skipped) with the reason when a module they need is missing."""

import sys
import unittest
from pathlib import Path

SKIPPED = 77

try:
    import numpy  # noqa: F401
except ImportError:
    print("skipped: numpy is missing (Debian: python3-numpy; "
          "scripts/deps.sh installs it)")
    sys.exit(SKIPPED)

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here))
from reference import MISSING  # noqa: E402

suite = unittest.defaultTestLoader.discover(str(here))
result = unittest.TextTestRunner(verbosity=2).run(suite)
if not result.wasSuccessful():
    sys.exit(1)
if MISSING:
    print(f"skipped in part: {MISSING}")
    sys.exit(SKIPPED)
