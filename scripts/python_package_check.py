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
    return [f"lib{name}.so.{VERSION.split('.')[0]}"
            for name in ("Vornak", "VornakModel")]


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
    want["screen"] = want["fit"]
    got = {"score": vornak.score(time, status, age),
           "fit": vornak.fit(time, status, age),
           "fit at lam 40": vornak.fit(time, status, age, lam=40.0),
           "fit at lam 150": vornak.fit(time, status, age, lam=150.0)}
    for what, value in got.items():
        if np.float32(float(value)) != want[what]:
            fail(f"{what}: {float(value)!r}, not {want[what]!r}")
    # The same from a table by column names, and the screen of the one
    # covariate: its row is that fit.
    tables = [{"time": time, "status": status, "age": age}]
    try:
        import pandas
        tables.append(pandas.DataFrame(tables[0]))
    except ImportError:  # an optional extra
        pass
    for data in tables:
        kind = type(data).__name__
        by_name = {"score": vornak.score("time", "status", "age", data=data),
                   "fit": vornak.fit("time", "status", "age", data=data)}
        table = vornak.screen("time", "status", data=data)
        if kind == "DataFrame":
            table = {"x": list(table.index), **table.to_dict("list")}
        by_name["screen"] = table["coef"][0]  # the row is fit()'s
        for what, value in by_name.items():
            if np.float32(float(value)) != want[what]:
                fail(f"{what} of a {kind} by column names: {float(value)!r}")
        if list(table["x"]) != ["age"] or table["status"][0] != "ok":
            fail(f"screen of a {kind}: columns {list(table['x'])}, status "
                 f"{table['status'][0]}, not ['age'] and ok")
    for path in (Path(vornak.library_path()),
                 Path(vornak.model_library_path())):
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
                 "Provides-Extra: dask",
                 "Requires-Dist: distributed ; extra == 'dask'"]:
        if line not in metadata.splitlines():
            fail(f"METADATA lacks {line!r}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--wheel"]:
        check_wheel(Path(sys.argv[2]))
    else:
        check_installed()
