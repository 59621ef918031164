"""Finds and loads the Vornak shared library, declaring its four routines,
and the model library VornakModel beside it by the same search."""

import ctypes
import ctypes.util
import functools
import os
import sys
from pathlib import Path

import numpy as np

ENVIRONMENT_VARIABLE = "VORNAK_LIBRARY"
MODEL_ENVIRONMENT_VARIABLE = "VORNAK_MODEL_LIBRARY"


class LibraryNotFoundError(OSError):
    """The Vornak shared library could not be found or loaded."""


def _file_names(stem="Vornak"):
    if sys.platform == "win32":
        return [f"{stem}.dll"]
    if sys.platform == "darwin":
        return [f"lib{stem}.dylib", f"lib{stem}.1.dylib"]
    return [f"lib{stem}.so", f"lib{stem}.so.1"]


def _unique(items):
    return list(dict.fromkeys(items))


def candidates(stem="Vornak"):
    """Files tried, in order, when VORNAK_LIBRARY (VORNAK_MODEL_LIBRARY for
    the stem "VornakModel") is unset: the build tree this package sits in,
    then the usual install locations."""
    root = Path(__file__).resolve().parent.parent.parent
    build = root / "build"
    if stem == "VornakModel":
        build = build / "model"
    # Multi-configuration generators put the library in a per-config folder.
    dirs = [build] + [build / c for c in ("Release", "RelWithDebInfo", "Debug")]
    # The interpreter's own prefixes (a virtual environment, say), with a
    # local install ahead of the system's.
    prefixes = _unique([p for p in (sys.prefix, sys.base_prefix)
                        if p not in ("/usr", "/usr/local")]
                       + ["/usr/local", "/usr"])
    if sys.platform == "win32":
        dirs += [Path(p) / "bin" for p in prefixes]
    else:
        multiarch = getattr(sys.implementation, "_multiarch", None)
        for p in prefixes:
            dirs += [Path(p) / "lib", Path(p) / "lib64"]
            if multiarch:
                dirs.append(Path(p) / "lib" / multiarch)
    return _unique(d / name for d in dirs for name in _file_names(stem))


def _open(spec):
    try:
        return ctypes.CDLL(str(spec))
    except OSError as error:
        raise LibraryNotFoundError(f"{spec}: {error}") from error


def _locate(stem="Vornak", variable=ENVIRONMENT_VARIABLE):
    """Returns the loaded library and the path or name it was loaded from."""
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
    for path in candidates(stem):
        if not path.is_file():
            tried.append(f"{path} (absent)")
            continue
        try:
            return _open(path), str(path)
        except LibraryNotFoundError as error:
            tried.append(str(error))
    # Then the system loader's own search (LD_LIBRARY_PATH, PATH, ldconfig).
    found = ctypes.util.find_library(stem)
    for name in _unique(([found] if found else []) + _file_names(stem)):
        try:
            return _open(name), name
        except LibraryNotFoundError as error:
            tried.append(f"{error} (system search)")
    raise LibraryNotFoundError(
        f"the {stem} shared library was not found; build it (cmake --build "
        f"build) or set {variable} to its path. Tried:\n  "
        + "\n  ".join(tried))


def _array(dtype, writable=False):
    flags = "C_CONTIGUOUS,ALIGNED" + (",WRITEABLE" if writable else "")
    return np.ctypeslib.ndpointer(dtype=dtype, ndim=1, flags=flags)


def _declare(lib):
    """Declares the by-address signatures of the four routines."""
    i32 = ctypes.POINTER(ctypes.c_int32)
    f32 = ctypes.POINTER(ctypes.c_float)
    ints, floats = _array(np.int32), _array(np.float32)
    ints_out, floats_out = _array(np.int32, True), _array(np.float32, True)
    signatures = {
        "initcx_": [i32, floats, i32, ints, ints_out, ints_out, floats_out],
        "calcdd_": [i32, ints_out, i32, ints, ints],
        "calcsx_": [i32, floats, i32, ints, ints, floats_out],
        "calcsc_": [f32, f32, i32, floats, floats, ints, i32, ints,
                    ctypes.c_void_p, f32, floats_out, floats_out],
    }
    for name, argtypes in signatures.items():
        try:
            routine = getattr(lib, name)
        except AttributeError as error:
            raise LibraryNotFoundError(
                f"{lib._name}: does not export {name}") from error
        routine.argtypes = argtypes
        routine.restype = None
    return lib


@functools.lru_cache(maxsize=None)
def _loaded():
    lib, where = _locate()
    return _declare(lib), where


def library():
    """The loaded library, found on first use (see candidates())."""
    return _loaded()[0]


def library_path():
    """The path, or loader name, the library was loaded from."""
    return _loaded()[1]


@functools.lru_cache(maxsize=None)
def _loaded_model():
    library()  # libVornak first, so that the model library binds to it
    return _locate("VornakModel", MODEL_ENVIRONMENT_VARIABLE)


def model_library():
    """The loaded model library VornakModel, found on first use by the same
    search (VORNAK_MODEL_LIBRARY, then candidates("VornakModel"))."""
    return _loaded_model()[0]


def model_library_path():
    """The path, or loader name, the model library was loaded from."""
    return _loaded_model()[1]
