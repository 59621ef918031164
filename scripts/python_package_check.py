"""Checks for scripts/python_package.sh.

python_package_check.py               the installed package, run from outside
                                      the tree by the interpreter of the
                                      environment it is installed in
python_package_check.py --wheel FILE  the wheel's name, tags and contents
"""

import csv
import sys
import sysconfig
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
VERSION = (ROOT / "VERSION").read_text().strip()


def fail(message):
    sys.exit(f"python_package_check: {message}")


def libraries():
    """The shared libraries the package must carry (as setup.py builds)."""
    names = ["Vornak"] + (["VornakModel"] if (ROOT / "model").is_dir()
                          else [])
    return [f"lib{name}.so.{VERSION.split('.')[0]}" for name in names]


def sample():
    with open(ROOT / "data" / "stanford-heart.csv") as f:
        rows = list(csv.DictReader(f))
    return ([float(r["time"]) for r in rows], [int(r["status"]) for r in rows],
            [float(r["age"]) for r in rows])


def check_installed():
    import numpy as np
    import vornak

    site = Path(sysconfig.get_paths()["platlib"]).resolve()
    package = Path(vornak.__file__).resolve().parent
    if package != site / "vornak":
        fail(f"imported {package}, not the package installed in {site}")
    if vornak.__version__ != VERSION:
        fail(f"version {vornak.__version__}, not {VERSION}")
    if not (package / "py.typed").is_file():
        fail("no py.typed marker")
    time, status, age = sample()
    # The command line's figures for the sample (README), bit for bit.
    want = {"score": np.float32("131.083786"),
            "fit": np.float32("0.0545191579"),
            "fit at lam 40": np.float32("0.0353787914"),
            "fit at lam 150": np.float32(0)}
    got = {"score": vornak.score(time, status, age),
           "fit": vornak.fit(time, status, age),
           "fit at lam 40": vornak.fit(time, status, age, lam=40.0),
           "fit at lam 150": vornak.fit(time, status, age, lam=150.0)}
    for what, value in got.items():
        if np.float32(float(value)) != want[what]:
            fail(f"{what}: {float(value)!r}, not {want[what]!r}")
    try:
        import pandas
    except ImportError:  # an optional extra
        pandas = None
    if pandas is not None:
        frame = pandas.DataFrame({"time": time, "status": status, "age": age})
        by_name = vornak.fit("time", "status", "age", data=frame)
        if float(by_name) != float(got["fit"]):
            fail(f"fit of the DataFrame {float(by_name)!r}, not "
                 f"{float(got['fit'])!r}")
    if hasattr(vornak, "screen"):
        vornak.screen(time, status, np.array(age)[:, None])
    loaded = [Path(vornak.library_path())]
    if "libVornakModel.so.1" in libraries():
        loaded.append(Path(vornak.model_library_path()))
    for path in loaded:
        if path.resolve().parent != package:
            fail(f"loaded {path}, not the library inside {package}")
    # No other copy of a library is mapped, e.g. through a run path.
    maps = Path("/proc/self/maps")
    if maps.is_file():
        for line in maps.read_text().splitlines():
            mapped = line.split(maxsplit=5)[5:]
            if mapped and "Vornak" in mapped[0] and \
                    Path(mapped[0]).parent != package:
                fail(f"{mapped[0]} is loaded too")


def check_wheel(wheel):
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    name = f"vornak-{VERSION}-py3-none-{platform}.whl"
    if wheel.name != name:
        fail(f"wheel {wheel.name}, not {name}")
    info = f"vornak-{VERSION}.dist-info"
    with zipfile.ZipFile(wheel) as z:
        files = set(z.namelist())
        metadata = z.read(f"{info}/METADATA").decode()
        tags = z.read(f"{info}/WHEEL").decode()
    want = {f"vornak/{f}" for f in ["__init__.py", "py.typed", "VERSION"]
            + libraries()}
    if want - files:
        fail(f"the wheel lacks {sorted(want - files)}")
    stray = [f for f in files if not f.startswith(("vornak/", info))]
    if stray:
        fail(f"the wheel holds files outside the package: {sorted(stray)}")
    for line in ["Root-Is-Purelib: false", f"Tag: py3-none-{platform}"]:
        if line not in tags.splitlines():
            fail(f"WHEEL lacks {line!r}")
    for line in ["Requires-Dist: numpy", "Provides-Extra: pandas",
                 "Provides-Extra: dask"]:
        if line not in metadata.splitlines():
            fail(f"METADATA lacks {line!r}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--wheel"]:
        check_wheel(Path(sys.argv[2]))
    else:
        check_installed()
