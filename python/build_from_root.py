"""The build backend of python/: runs each hook of the setuptools backend at
the repository root, where the package is defined (../pyproject.toml)."""

import functools
import os
from pathlib import Path

from setuptools import build_meta

ROOT = Path(__file__).resolve().parent.parent


def _at_root(hook):
    @functools.wraps(hook)
    def run(*args, **kwargs):
        # Directory arguments are relative to python/: resolve them first.
        args = [os.path.abspath(a) if isinstance(a, str) else a for a in args]
        if kwargs.get("metadata_directory"):
            kwargs["metadata_directory"] = os.path.abspath(
                kwargs["metadata_directory"])
        here = os.getcwd()
        os.chdir(ROOT)
        try:
            return hook(*args, **kwargs)
        finally:
            os.chdir(here)
    return run


for _name in ("get_requires_for_build_wheel", "get_requires_for_build_sdist",
              "get_requires_for_build_editable",
              "prepare_metadata_for_build_wheel",
              "prepare_metadata_for_build_editable", "build_wheel",
              "build_sdist", "build_editable"):
    if hasattr(build_meta, _name):
        globals()[_name] = _at_root(getattr(build_meta, _name))
