"""The build step of the Python package (metadata in pyproject.toml): CMake
builds the shared libraries and they go inside the package, beside its
modules, where the loader looks first. The wheel is tagged for this platform
and any Python 3, since the package reaches the libraries through ctypes.

Needs cmake and a C++17 compiler. VORNAK_CMAKE_ARGS adds arguments to the
CMake configuration (a toolchain file, say); CMAKE_BUILD_PARALLEL_LEVEL sets
the build's jobs (default: one per CPU).
"""

import os
import shlex
import shutil
import sys
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

ROOT = Path(__file__).resolve().parent
# The CMake targets whose shared libraries the package carries.
LIBRARIES = ["Vornak", "VornakModel"]
VERSION = (ROOT / "VERSION").read_text().strip()


def library_file(target):
    """The file name the loader opens: the SONAME on ELF systems."""
    major = VERSION.split(".")[0]
    if sys.platform == "win32":
        return f"{target}.dll"
    if sys.platform == "darwin":
        return f"lib{target}.{major}.dylib"
    return f"lib{target}.so.{major}"


class BuildWithLibraries(build_py):
    """The modules, then CMake's build of LIBRARIES into the package."""

    def run(self):
        super().run()
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("building vornak needs cmake and a C++17 "
                               "compiler (Debian: cmake g++)")
        tree = Path(self.get_finalized_command("build").build_temp) / "cmake"
        origin = "@loader_path" if sys.platform == "darwin" else "$ORIGIN"
        self.spawn([cmake, "-S", str(ROOT), "-B", str(tree),
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DVORNAK_BUILD_TESTS=OFF", "-DVORNAK_BUILD_CLI=OFF",
                    "-DVORNAK_BUILD_EXAMPLES=OFF",
                    # Each library finds the others beside itself, never in
                    # this build tree.
                    "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON",
                    f"-DCMAKE_INSTALL_RPATH={origin}"]
                   + shlex.split(os.environ.get("VORNAK_CMAKE_ARGS", "")))
        jobs = ([] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL")
                else ["--parallel", str(os.cpu_count() or 1)])
        self.spawn([cmake, "--build", str(tree), "--config", "Release",
                    *jobs, "--target", *LIBRARIES])
        package = Path(self.build_lib) / "vornak"
        shutil.copyfile(ROOT / "VERSION", package / "VERSION")
        for target in LIBRARIES:
            name = library_file(target)
            built = list(tree.rglob(name))
            if len(built) != 1:
                raise RuntimeError(f"expected one {name} in {tree}, found "
                                   f"{len(built)}")
            shutil.copy(built[0], package / name)  # the file, not a link


class NativeDistribution(Distribution):
    """Holds native code, so it installs into platlib and its wheel is
    tagged for the platform."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """Tagged for this platform but any Python 3: no extension module."""

    def get_tag(self):
        return "py3", "none", super().get_tag()[2]


setup(version=VERSION,
      package_dir={"": "python"},
      packages=["vornak"],
      package_data={"vornak": ["py.typed"]},
      distclass=NativeDistribution,
      cmdclass={"build_py": BuildWithLibraries, "bdist_wheel": PlatformWheel},
      # Beside CMake's build/, not in it.
      options={"build": {"build_base": "build-python"}})
