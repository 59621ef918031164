"""Finding the library: VORNAK_LIBRARY first, then beside the module, the
build tree and the install locations, and a clear error naming where it
looked."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from reference import ROOT

PACKAGE = ROOT / "python" / "vornak"
REPORT = ("import vornak\n"
          "try:\n"
          "    print(vornak.library_path())\n"
          "except vornak.LibraryNotFoundError as error:\n"
          "    print('not found:', error)\n")


MODEL_REPORT = REPORT.replace("library_path()", "model_library_path()")


def where(package_parent, script=REPORT, **environment):
    """What a fresh interpreter reports, with the package imported from
    package_parent and VORNAK_LIBRARY and the loader paths as given."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("VORNAK_LIBRARY", "VORNAK_MODEL_LIBRARY",
                        "LD_LIBRARY_PATH", "DYLD_LIBRARY_PATH")}
    env.update(environment, PYTHONPATH=str(package_parent))
    done = subprocess.run([sys.executable, "-c", script], env=env,
                          cwd=package_parent, capture_output=True, text=True,
                          check=True)
    return done.stdout.strip()


class Lookup(unittest.TestCase):

    def test_the_variable_comes_first_and_must_name_a_library(self):
        missing = "/nonexistent/libVornak.so"
        self.assertEqual(where(PACKAGE.parent, VORNAK_LIBRARY=missing),
                         f"not found: VORNAK_LIBRARY={missing!r}: no such "
                         f"file")
        not_a_library = ROOT / "data" / "stanford-heart.csv"
        report = where(PACKAGE.parent, VORNAK_LIBRARY=str(not_a_library))
        self.assertTrue(report.startswith("not found: VORNAK_LIBRARY names "
                                          "a file that does not load"),
                        report)
        built = os.environ.get("VORNAK_LIBRARY")
        if built:
            built = os.path.abspath(built)
            self.assertEqual(where(PACKAGE.parent, VORNAK_LIBRARY=built),
                             built)

    def test_the_variable_then_beside_the_module_then_the_build_tree(self):
        built = os.environ.get("VORNAK_LIBRARY")
        if not built:
            self.skipTest("VORNAK_LIBRARY names no built library to copy")
        from vornak._library import _file_names
        name = _file_names("Vornak")[-1]
        with tempfile.TemporaryDirectory() as elsewhere:
            tree = Path(elsewhere)
            package = tree / "python" / "vornak"
            shutil.copytree(PACKAGE, package,
                            ignore=shutil.ignore_patterns("__pycache__"))
            beside, in_build, chosen = (package / name, tree / "build" / name,
                                        tree / "chosen" / name)
            for copy in (beside, in_build, chosen):
                copy.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy(built, copy)
            self.assertEqual(where(package.parent, VORNAK_LIBRARY=str(chosen)),
                             str(chosen))
            self.assertEqual(where(package.parent), str(beside))
            beside.unlink()
            self.assertEqual(where(package.parent), str(in_build))

    def test_the_build_tree_is_found_without_the_variable(self):
        import vornak
        build = [p for p in vornak.candidates()
                 if p.parent == ROOT / "build" and p.is_file()]
        if not build:
            self.skipTest(f"no library built in {ROOT / 'build'}")
        self.assertEqual(where(PACKAGE.parent), str(build[0]))

    def test_the_model_library_is_found_the_same_way(self):
        missing = "/nonexistent/libVornakModel.so"
        built = os.environ.get("VORNAK_LIBRARY")
        extra = {"VORNAK_LIBRARY": os.path.abspath(built)} if built else {}
        self.assertEqual(
            where(PACKAGE.parent, MODEL_REPORT,
                  VORNAK_MODEL_LIBRARY=missing, **extra),
            f"not found: VORNAK_MODEL_LIBRARY={missing!r}: no such file")
        model = os.environ.get("VORNAK_MODEL_LIBRARY")
        if model:
            model = os.path.abspath(model)
            self.assertEqual(where(PACKAGE.parent, MODEL_REPORT,
                                   VORNAK_MODEL_LIBRARY=model, **extra),
                             model)
        import vornak
        self.assertIn(ROOT / "build" / "model" / "libVornakModel.so",
                      vornak.candidates("VornakModel"))

    def test_not_found_lists_where_it_looked(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            # A tree of the same layout without a build.
            copy = Path(elsewhere) / "python"
            shutil.copytree(PACKAGE, copy / "vornak",
                            ignore=shutil.ignore_patterns("__pycache__"))
            report = where(copy)
            if not report.startswith("not found:"):
                self.skipTest(f"a Vornak library is installed: {report}")
            self.assertIn("set VORNAK_LIBRARY", report)
            self.assertIn(str(Path(elsewhere) / "build"), report)
            self.assertIn("/usr/local/lib", report)


if __name__ == "__main__":
    unittest.main()
