"""Vornak from Python: Cox models of one covariate (Breslow ties, L1
penalty) through the model library VornakModel, and the four float32
routines of the Vornak library beneath it, over ctypes and numpy.

fit(), path(), score() and Data take raw data in any order; the model
library checks, orders and centres it, solves for the estimate on the
library's float32 score and computes float64 statistics. initcx(),
calcdd(), calcsx() and calcsc() are the routines themselves, for arrays
already ordered by time; they check types, layout and lengths but not the
data.

The libraries are found through the environment variables VORNAK_LIBRARY
and VORNAK_MODEL_LIBRARY (paths), then the build tree this package sits
in, then the usual install locations and the system loader's search.
"""

from ._library import (LibraryNotFoundError, candidates, library,
                       library_path, model_library, model_library_path)
from ._model import (NA_STATUS, Data, FitResult, MonotoneLikelihoodWarning,
                     TestResult, fit, path, score)
from ._wrappers import calcdd, calcsc, calcsx, initcx

__all__ = ["fit", "path", "score", "Data", "FitResult", "TestResult",
           "MonotoneLikelihoodWarning", "NA_STATUS", "initcx", "calcdd",
           "calcsx", "calcsc", "LibraryNotFoundError", "library",
           "library_path", "model_library", "model_library_path",
           "candidates"]
