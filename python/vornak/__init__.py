"""Vornak from Python: the float32 score of the Cox partial likelihood for one
covariate (Breslow ties, L1 penalty) and its penalised estimate, through the
four routines of the Vornak shared library, over ctypes and numpy.

score() and fit() take raw data in any order. initcx(), calcdd(), calcsx()
and calcsc() are the routines themselves, for arrays already ordered by
time; they check types, layout and lengths but not the data.

The library is found through the environment variable VORNAK_LIBRARY (a
path), then the build tree this package sits in, then the usual install
locations and the system loader's search.
"""

from ._library import (LibraryNotFoundError, candidates, library,
                       library_path)
from ._model import fit, score
from ._wrappers import calcdd, calcsc, calcsx, initcx

__all__ = ["score", "fit", "initcx", "calcdd", "calcsx", "calcsc",
           "LibraryNotFoundError", "library", "library_path", "candidates"]
