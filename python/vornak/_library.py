"""Finds and loads the Vornak shared libraries: Vornak (the four routines)
and VornakModel (the host layer over them).

Each library is looked up in this order; the first file that loads wins.

1. Its environment variable (VORNAK_LIBRARY, VORNAK_MODEL_LIBRARY), a path.
   An explicit choice: when it is set, nothing else is tried.
2. Beside this module, where `pip install` puts the libraries.
3. The build tree this package sits in (the repository's build/).
4. The interpreter's prefixes (a virtual environment, say), /usr/local and
   /usr.
5. The system loader's search (LD_LIBRARY_PATH, PATH, ldconfig).

VornakModel calls Vornak's routines: it is loaded after Vornak, and the
system loader then binds it to that same Vornak (by its SONAME).
"""

import ctypes
import ctypes.util
import functools
import os
import sys
from pathlib import Path
from typing import List

import numpy as np

# Each library's environment variable, and its folder in the build tree.
_LIBRARIES = {
    "Vornak": ("VORNAK_LIBRARY", ""),
    "VornakModel": ("VORNAK_MODEL_LIBRARY", "model"),
}
ENVIRONMENT_VARIABLE = _LIBRARIES["Vornak"][0]
MODEL_ENVIRONMENT_VARIABLE = _LIBRARIES["VornakModel"][0]
HERE = Path(__file__).resolve().parent


class LibraryNotFoundError(OSError):
    """A Vornak shared library could not be found or loaded."""


def _spec(name):
    try:
        return _LIBRARIES[name]
    except KeyError:
        raise ValueError(f"no Vornak library {name!r}: one of "
                         f"{', '.join(_LIBRARIES)}") from None


def _file_names(name):
    if sys.platform == "win32":
        return [f"{name}.dll"]
    if sys.platform == "darwin":
        return [f"lib{name}.dylib", f"lib{name}.1.dylib"]
    return [f"lib{name}.so", f"lib{name}.so.1"]


def _unique(items):
    return list(dict.fromkeys(items))


def _build_dirs(name):
    build = HERE.parent.parent / "build"
    dirs = [build / _spec(name)[1], build / "bin"]  # bin/: DLLs on Windows
    # Multi-configuration generators add a folder per configuration.
    return [d / c for d in dirs for c in ("", "Release", "RelWithDebInfo",
                                          "Debug")]


def _install_dirs():
    # The interpreter's own prefixes ahead of the system's.
    prefixes = _unique([p for p in (sys.prefix, sys.base_prefix)
                        if p not in ("/usr", "/usr/local")]
                       + ["/usr/local", "/usr"])
    if sys.platform == "win32":
        return [Path(p) / "bin" for p in prefixes]
    multiarch = getattr(sys.implementation, "_multiarch", None)
    dirs = []
    for p in prefixes:
        dirs += [Path(p) / "lib", Path(p) / "lib64"]
        if multiarch:
            dirs.append(Path(p) / "lib" / multiarch)
    return dirs


def candidates(name: str = "Vornak") -> List[Path]:
    """Files tried, in order, when the library's environment variable is
    unset: beside this module, the build tree, the install locations."""
    dirs = [HERE] + _build_dirs(name) + _install_dirs()
    return _unique(Path(os.path.normpath(d / f))
                   for d in dirs for f in _file_names(name))


def _open(spec):
    try:
        return ctypes.CDLL(str(spec))
    except OSError as error:
        raise LibraryNotFoundError(f"{spec}: {error}") from error


def _locate(name):
    """The library `name`, loaded, and the path or name it came from."""
    variable = _spec(name)[0]
    given = os.environ.get(variable)
    if given:
        if not os.path.isfile(given):
            raise LibraryNotFoundError(f"{variable}={given!r}: no such file")
        try:
            return _open(given), given
        except LibraryNotFoundError as error:
            raise LibraryNotFoundError(
                f"{variable} names a file that does not load: "
                f"{error}") from error
    tried = []
    for path in candidates(name):
        if not path.is_file():
            tried.append(f"{path} (absent)")
            continue
        try:
            return _open(path), str(path)
        except LibraryNotFoundError as error:
            tried.append(str(error))
    found = ctypes.util.find_library(name)
    for file in _unique(([found] if found else []) + _file_names(name)):
        try:
            return _open(file), file
        except LibraryNotFoundError as error:
            tried.append(f"{error} (system search)")
    raise LibraryNotFoundError(
        f"the {name} shared library was not found; install the package "
        f"(pip install .), build it (cmake --build build) or set {variable} "
        f"to its path. Tried:\n  " + "\n  ".join(tried))


def _pointer(dtype, writable=False):
    flags = "C_CONTIGUOUS,ALIGNED" + (",WRITEABLE" if writable else "")
    return np.ctypeslib.ndpointer(dtype=dtype, ndim=1, flags=flags)


def _declare(lib):
    """Declares the by-address signatures of the four routines."""
    i32 = ctypes.POINTER(ctypes.c_int32)
    f32 = ctypes.POINTER(ctypes.c_float)
    ints, floats = _pointer(np.int32), _pointer(np.float32)
    ints_out = _pointer(np.int32, True)
    floats_out = _pointer(np.float32, True)
    signatures = {
        "initcx_": [i32, floats, i32, ints, ints_out, ints_out, floats_out],
        "calcdd_": [i32, ints_out, i32, ints, ints],
        "calcsx_": [i32, floats, i32, ints, ints, floats_out],
        "calcsc_": [f32, f32, i32, floats, floats, ints, i32, ints,
                    ctypes.c_void_p, f32, floats_out, floats_out],
    }
    for routine_name, argtypes in signatures.items():
        try:
            routine = getattr(lib, routine_name)
        except AttributeError as error:
            raise LibraryNotFoundError(
                f"{lib._name}: does not export {routine_name}") from error
        routine.argtypes = argtypes
        routine.restype = None
    return lib


@functools.lru_cache(maxsize=None)
def _load(name):
    """The library `name`, loaded once, and where it came from."""
    if name == "Vornak":
        lib, where = _locate(name)
        return _declare(lib), where
    _load("Vornak")
    return _locate(name)


def library() -> ctypes.CDLL:
    """The Vornak library with its routines declared, found on first use."""
    return _load("Vornak")[0]


def library_path() -> str:
    """The path, or loader name, Vornak was loaded from."""
    return _load("Vornak")[1]


def model_library() -> ctypes.CDLL:
    """The VornakModel library, found on first use (after Vornak)."""
    return _load("VornakModel")[0]


def model_library_path() -> str:
    """The path, or loader name, VornakModel was loaded from."""
    return _load("VornakModel")[1]
