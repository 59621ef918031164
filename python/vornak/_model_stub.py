"""Loads libVornakModel for the summaries until the model library's own
Python binding is on this branch."""

import ctypes
import functools
import os
from pathlib import Path


class _Options(ctypes.Structure):
    _fields_ = [("event", ctypes.c_int32), ("missing", ctypes.c_int32),
                ("threads", ctypes.c_int32)]


@functools.lru_cache(maxsize=None)
def model_library():
    root = Path(__file__).resolve().parent.parent.parent
    path = os.environ.get("VORNAK_MODEL_LIBRARY",
                          str(root / "build" / "model" / "libVornakModel.so"))
    lib = ctypes.CDLL(path)
    lib.vornak_errmsg.restype = ctypes.c_char_p
    return lib


def options(event=1, missing="fail"):
    if missing not in ("fail", "omit"):
        raise ValueError(f"missing={missing!r}: use 'fail' or 'omit'")
    return _Options(int(event), 0 if missing == "fail" else 1, 1)


def check(status):
    if status != 0:
        raise ValueError(model_library().vornak_errmsg().decode())
