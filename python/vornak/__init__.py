"""Vornak from Python: the float32 score of the Cox partial likelihood for one
covariate (Breslow ties, L1 penalty) and its penalised estimate, through the
four routines of the Vornak shared library, over ctypes and numpy.

score() and fit() take raw data in any order. initcx(), calcdd(), calcsx()
and calcsc() are the routines themselves, for arrays already ordered by
time; they check types, layout and lengths but not the data.

The libraries are found through their environment variables
(VORNAK_LIBRARY, VORNAK_MODEL_LIBRARY: paths), then beside this module (where
pip installs them), the build tree this package sits in, the usual install
locations and the system loader's search; library_path() and
model_library_path() tell which files were loaded.
"""

from pathlib import Path as _Path

from ._library import (LibraryNotFoundError, candidates, library,
                       library_path, model_library, model_library_path)
from ._api import fit, score
from ._wrappers import calcdd, calcsc, calcsx, initcx

__all__ = ["score", "fit", "initcx", "calcdd", "calcsx", "calcsc",
           "LibraryNotFoundError", "library", "library_path",
           "model_library", "model_library_path", "candidates"]


def _version():
    """VERSION, copied into the package when it is built, else the
    repository's."""
    here = _Path(__file__).resolve().parent
    for path in (here / "VERSION", here.parent.parent / "VERSION"):
        if path.is_file():
            return path.read_text().strip()
    return "unknown"


__version__ = _version()
