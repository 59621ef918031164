"""Vornak from Python: Cox models of one covariate (Breslow ties, L1
penalty) through the model library VornakModel, and the four float32
routines of the Vornak library beneath it, over ctypes and numpy.

fit(), path(), score(), screen() and Data take raw data in any order, as
arrays or as column names of data= (a pandas DataFrame, say); the model
library checks, orders and centres it, solves for the estimate on the
library's float32 score and computes float64 statistics. initcx(),
calcdd(), calcsx() and calcsc() are the routines themselves, for arrays
already ordered by time; they check types, layout and lengths but not the
data.

The libraries are found through their environment variables
(VORNAK_LIBRARY, VORNAK_MODEL_LIBRARY: paths), then beside this module (where
pip installs them), the build tree this package sits in, the usual install
locations and the system loader's search; library_path() and
model_library_path() tell which files were loaded.
"""

from pathlib import Path as _Path

from ._api import Data, fit, path, score, screen
from ._library import (LibraryNotFoundError, candidates, library,
                       library_path, model_library, model_library_path)
from ._native import NA_STATUS
from ._results import FitResult, MonotoneLikelihoodWarning, TestResult
from ._summaries import inflation, km, p_adjust
from ._wrappers import calcdd, calcsc, calcsx, initcx

__all__ = ["fit", "path", "score", "screen", "Data", "FitResult",
           "TestResult", "MonotoneLikelihoodWarning", "NA_STATUS", "p_adjust",
           "inflation", "km", "initcx", "calcdd", "calcsx", "calcsc",
           "LibraryNotFoundError", "library",
           "library_path", "model_library", "model_library_path",
           "candidates"]


def _version():
    """VERSION, copied into the package when it is built, else the
    repository's."""
    here = _Path(__file__).resolve().parent
    for file in (here / "VERSION", here.parent.parent / "VERSION"):
        if file.is_file():
            return file.read_text().strip()
    return "unknown"


__version__ = _version()
